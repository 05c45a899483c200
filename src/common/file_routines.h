#pragma once
// File and folder operations. Every name may use "\" or "/" as separator.
// None of them throws: queries answer -1 (or false), operations return 0 or
// the errno of the first failure (or false).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmar {

// True when the name denotes an existing entry (links followed) and holds
// neither "?" nor "*".
bool f_ArquivoExiste(const std::string& name);
// Size of the first entry matching the name ("*" and "?" allowed in its last
// component; matches taken in name order; a folder counts 0), -1 when none.
std::int64_t f_TamanhoArquivo(const std::string& name);
// Modification time of the first match as a 32-bit DOS date-time (local
// time), -1 when none.
std::int64_t f_DataArquivo(const std::string& name);

// Windows-style wildcard match of one name: "*" any run, "?" one character,
// and "*.*" everything. Case-sensitive, as names on this system are.
bool correspondeMascara(std::string_view name, std::string_view pattern);

// For an existing name.ext, the first name(1).ext, name(2).ext, ... that is
// free (no entry, not even a dangling link); the name itself when free.
std::string f_NomeUnico(const std::string& name);
// Moves an existing entry to its f_NomeUnico name without ever replacing
// another file; true when there was nothing to move or the move succeeded.
bool f_RenomeiaExistente(const std::string& name);

// Copies a file over `to`, keeping its permissions and modification time.
// The copy is written beside `to` and renamed over it, so a failed copy
// leaves an existing `to` untouched. 0 or errno.
int f_CopiaArquivo(const std::string& from, const std::string& to);
// Renames; when that fails (another file system, ...), copies with fsync and
// then deletes the source. False only when the copy fails.
bool f_MoveArquivo(const std::string& from, const std::string& to);
// Copies every file matching `pattern` from the folder tree `from` into the
// same places under `to`, creating folders as needed; links to folders are
// not entered. Returns the first error (0 when none) but copies what it can.
int f_CopiaPasta(const std::string& from, const std::string& to, std::string_view pattern = "*");

// When set, f_ApagaPasta deletes system files too; off by default. On this
// platform system files are device nodes, sockets and FIFOs.
extern std::atomic<bool> v_ApagaArquivosSistema;
// Deletes a folder tree: entries (links are removed, never followed) and
// subfolders, then the folder. Read-only folders are made writable first.
// Refuses (EINVAL) an empty name and (EPERM) the root; a name that is itself
// a link gives ENOTDIR. Returns the first error, 0 when all went.
int f_ApagaPasta(const std::string& folder);
// Creates a folder with its missing parents. 0 (also when it exists) or errno.
int f_CriaPasta(const std::string& folder);

// The per-user temporary folder ($XDG_CACHE_HOME/Velmarion/tmp, mode 0700,
// created when missing), with a trailing "/".
std::string f_PastaTemporaria();
// The folder of the running program, with a trailing "/".
std::string f_PastaPrograma();

}  // namespace velmar
