#pragma once
// Reading a history file for its window: any history file of an earlier
// version is converted first; then lines whose "Data do envio" lies more
// calendar days before today than the configured retention are purged. The
// purged lines go, as they were, to a purge file "<ddmmyyyy>_<hhmmss>.LHS"
// (".LHE") made in the purge folder under the first free name (never
// opening an existing file or a link); the history file is rewritten with
// its two header lines and the kept lines, through a file in its own folder
// that is flushed to disk and renamed over it, all under the history's lock
// so an append from another instance waits and then goes to the new file.
// A purged line whose file lies directly in the data folder's "Mensagens"
// takes that file with it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/history_file.h"

namespace velmar {

// "_MENSAGEM_*.RTF" (without regard to case, folder ignored).
bool isMessageFile(std::string_view path);

// The last component of a name taken from a history line, fit to join a
// folder: empty when it is empty, "." or "..".
std::string historySafeName(std::string_view name);

// The protocol data file of a received line: the first that exists of
// "<path without extension>.<extension of name>.PTD" and "<path without
// extension><extension of name>.PTD" (the name's extension left out when it
// has none), the file name coming from `name` as one safe component in the
// folder of `path`. Empty when neither exists.
std::string historyProtocolFile(std::string_view path, std::string_view name);

struct HistoryReadOptions {
  bool messagesOnly = false;  // the message windows: only message files' lines
  bool activeWindow = true;   // status texts only for the active window
  TDateTime now = 0;          // today and the purge file's name; 0: the clock
};

struct HistoryReading {
  bool fileFound = false;      // a compatible history file was read
  // The shown rows: 14 fields each (quotes removed), in file order.
  std::vector<std::vector<std::string>> rows;
  std::size_t purged = 0;
  std::string purgeFile;       // the purge file kept, when lines were purged
  std::vector<std::string> deletedFiles;  // message files deleted with their lines
};

// Converts the legacy file, then reads, purges and rewrites the history of
// `kind` as described above; reports through `reporter` with the texts of
// the history windows.
HistoryReading p_RecuperaHistorico(HistoryKind kind, const HistorySettings& settings,
                                   const HistoryReadOptions& options, const HistoryReporter& reporter);

}  // namespace velmar
