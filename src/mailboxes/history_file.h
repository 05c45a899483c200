#pragma once
// The history files: one text line per file sent (outgoing history) or
// received (incoming history), readable by a spreadsheet. A file starts with
// its header "Velmarion:HistoricoSaidas:<separator>" (or
// "Velmarion:HistoricoEntradas:...") and the column titles; then one line of
// 14 fields per file, joined by the separator, in Windows-1252 with CR LF.
//
// Fields holding the separator or a double quote are put in double quotes
// with their quotes doubled, and CR or LF inside a field become blanks, so a
// CSV reader gets every field back; names, subjects, paths, folders and
// receipts are always quoted. Dates are "dd/mm/yyyy hh:mm:ss" (the date alone
// at exactly midnight), never in the locale's form.
//
// Every change of a history file is made under an advisory lock (flock) on
// the file itself: an append writes its line with one O_APPEND write, and a
// writer that locked a file another instance has meanwhile replaced (a purge
// rewrite, a rename aside) lets it go and locks the new one, so no line lands
// in a file that left its name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/history_model.h"
#include "mailboxes/incoming_history.h"
#include "mailboxes/outgoing_history.h"

namespace velmar {

using HistoryKind = HistoryModel::Kind;

inline constexpr std::size_t c_QtdCamposHistorico = 14;

// "Velmarion:HistoricoSaidas" / "Velmarion:HistoricoEntradas".
std::string_view historyIdentifier(HistoryKind kind);
// The header line (without its line end) for `separator`.
std::string historyHeader(HistoryKind kind, char separator);
// The column titles joined by `separator`, in Windows-1252 (no line end).
std::string historyTitlesLine(HistoryKind kind, char separator);

// The header split at its first two ":" only: identifier (the first two
// parts joined again) and the rest (which may itself hold ":").
struct HistoryHeader {
  std::string identifier;
  std::string rest;
  bool hasRest = false;  // the line had a second ":"
};
HistoryHeader parseHistoryHeader(std::string_view line);

// A date-time as the files hold it: "dd/mm/yyyy hh:mm:ss", or "dd/mm/yyyy"
// when the time is exactly midnight; nothing when the value is no date.
std::optional<std::string> historyDateText(TDateTime value);
// "dd/mm/yyyy", "dd/mm/yyyy hh:mm" or "dd/mm/yyyy hh:mm:ss"; nothing else.
std::optional<TDateTime> parseHistoryDate(std::string_view text);

// One field as written: Windows-1252 (characters without a byte become
// "?"), CR and LF blanked, quoted when `alwaysQuoted` or when it holds the
// separator or a double quote (its quotes then doubled).
std::string historyField(std::string_view utf8, char separator, bool alwaysQuoted);

// The fields of one data line (Windows-1252 bytes, no line end), decoded to
// UTF-8. A field starting with a double quote runs to the closing quote that
// is followed by the separator or the end ("" inside is one quote); a quote
// followed by anything else is kept as it stands, so lines whose quoted
// fields were never escaped still read.
std::vector<std::string> splitHistoryLine(std::string_view line, char separator);

// The data lines (Windows-1252, no line end) of a record. Dates of 0 become
// `now`; a date that is no date is written "(data arq)" (outgoing) or left
// empty (incoming). The incoming "Data do envio" is the server's: 0 stays
// empty rather than becoming now.
std::string outgoingHistoryLine(const T_RegHistSaida& reg, char separator, TDateTime now);
std::string incomingHistoryLine(const T_RegHistEntrada& reg, char separator, TDateTime now);

// The first free name aside a history file for `path` ("dir/name.ext"):
// "dir/name(n).ext" for n = 1, 2, ... (just "dir/name(n)" without extension).
std::string historyAsideName(const std::string& path, int n);

// Where the history files are and what they are written with.
struct HistorySettings {
  std::string outgoingFile;   // v_NomeArqHistSai expanded
  std::string incomingFile;   // v_NomeArqHistEnt expanded
  char separator = ';';       // v_Sepcsv's first character, ";" when empty
  std::string purgeFolder;    // v_DirExpurgo expanded
  std::int32_t outgoingDays = 0;  // v_NumDiasHistSai
  std::int32_t incomingDays = 0;  // v_NumDiasHistEnt
  std::string messagesFolder;     // "<LocalData>/Mensagens": purged lines' files here are deleted
  std::string legacyFolder;       // where "VelmarCl.LHS" / "VelmarCl.LHE" of earlier versions lie
  std::string receiptsFolder;     // v_DirRecibos expanded
  std::string receivedFolder;     // "<LocalData>/Dados/Recebidos" (protocol backups)

  const std::string& file(HistoryKind kind) const {
    return kind == HistoryKind::Outgoing ? outgoingFile : incomingFile;
  }
  std::int32_t days(HistoryKind kind) const {
    return kind == HistoryKind::Outgoing ? outgoingDays : incomingDays;
  }
};

// The separator written: v_Sepcsv's first character, ";" when it is empty
// or cannot separate (a quote, CR, LF, or a byte outside ASCII).
char historySeparator(std::string_view v_Sepcsv);

class ConfiguracaoCliente;
// The settings of the configuration as it is now, names expanded.
HistorySettings historySettings(const ConfiguracaoCliente& config);

// What the history routines report and where.
struct HistoryReporter {
  std::function<void(const std::string&)> status;    // status panel 3 (headless: nothing)
  std::function<void(const std::string&)> logError;  // the error log
  std::function<void()> beep;
  // Renames without replacing an existing target; 0 or -1 with errno. The
  // real call when unset (tests make it fail).
  std::function<int(const std::string& from, const std::string& to)> renameNoReplace;

  void p_Status(const std::string& text) const;
  void p_LogErros(const std::string& text) const;
  void p_Beep() const;
};

// Renames an incompatible history file aside to its first free numbered
// name; the name used, or nothing (errno set) when the rename failed.
std::optional<std::string> renameHistoryAside(const std::string& path, const HistoryReporter& reporter);

// Appends lines (Windows-1252, each without line end) to a history file in
// one write under the file's lock: the file and its folder are made with the
// header when missing; a file whose identifier or separator differs from
// `kind` and `separator` is renamed aside first (status, log, beep as the
// writers report it). On a failed write the file is cut back to its size
// before it. Returns 0, or the error's code (errno; 999 for an unexpected
// failure), having reported it; -1 when an incompatible file could not be
// renamed aside (logged; nothing written).
int appendHistoryLines(HistoryKind kind, const std::string& path, char separator,
                       const std::vector<std::string>& lines, const HistoryReporter& reporter);

// The writers the outbox, the inbox, single-file transfers and the command
// line hand their records to. Settings are read at each call, so a changed
// configuration applies to the next line.
class HistoryFiles : public OutgoingHistoryWriter, public IncomingHistoryWriter {
 public:
  using Settings = std::function<HistorySettings()>;
  using Clock = std::function<TDateTime()>;
  HistoryFiles(Settings settings, HistoryReporter reporter, Clock clock = {});

  bool f_GravaHistoricoSaida(const T_RegHistSaida& v_Reg) override;
  bool f_GravaHistoricoEntrada(const T_RegHistEntrada& v_Reg) override;

  HistorySettings settings() const { return v_Settings(); }
  const HistoryReporter& reporter() const { return v_Reporter; }
  TDateTime now() const;

 private:
  Settings v_Settings;
  HistoryReporter v_Reporter;
  Clock v_Clock;
};

}  // namespace velmar
