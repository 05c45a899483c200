#pragma once
// The work folder (v_DirTmpRx expanded) that every running instance of the
// client shares, and its clean-up when an instance closes.
//
// Each instance holds a shared lock on a lock file inside the folder for its
// whole life. The clean-up runs only when that lock can be turned into an
// exclusive one at once, that is when no other instance is running; the
// other instances' files are never touched. The locks are open-file-
// description record locks: turning a shared lock into an exclusive one
// either succeeds at once or leaves the shared lock in place (a flock
// conversion would drop it first and could lose it).
//
// Nothing here follows a symbolic link: the folder is opened once without
// following a link in its last component, and everything below is reached
// through that descriptor without following links; a link found inside is
// removed as a link, never entered.

#include <chrono>
#include <functional>
#include <string>

namespace velmar {

class WorkFolderLock {
 public:
  // The lock file's name inside the work folder.
  static constexpr const char* c_ArquivoTrava = ".velmarcl.lock";

  // Opens the folder (made, mode 0700, when missing) and takes the shared
  // lock, waiting while another instance cleans it. An empty name, the root
  // folder, a link or a failure leaves the object without a lock (held()
  // false): such a folder is never cleaned.
  explicit WorkFolderLock(const std::string& folder);
  ~WorkFolderLock();
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  bool held() const { return lockFd_ >= 0; }
  // The folder as given, with a trailing "/".
  const std::string& folder() const { return folder_; }
  // The open folder (for use with the *at calls), -1 when not held.
  int folderFd() const { return folderFd_; }

  // Turns the shared lock into an exclusive one without waiting. False when
  // another instance holds the folder: the shared lock is kept.
  bool tryExclusive();
  // Back to a shared lock after tryExclusive.
  void releaseExclusive();

 private:
  std::string folder_;
  int folderFd_ = -1;
  int lockFd_ = -1;
};

// Cleans the work folder when this instance is the only one holding it:
// every file of its subfolders "Consultas" and "Apagados"; the files named
// "~*.*" in the folder itself; every entry of its subfolder "Rx" (files, and
// folders with their content) modified more than `manterDias` days before
// `agora`. A removal that fails goes to `logErro` as
// "<code> - Erro ao tentar remover <folder><name>". False, touching
// nothing, when the lock is not held or another instance holds the folder.
bool p_LimpaPastaTrabalho(WorkFolderLock& trava, int manterDias, const std::function<void(const std::string&)>& logErro,
                          std::chrono::system_clock::time_point agora = std::chrono::system_clock::now());

}  // namespace velmar
