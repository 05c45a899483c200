#include "common/program_launch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "common/path_names.h"

extern char** environ;

namespace velmar {
namespace {

// `input`, when not -1, becomes the child's standard input.
int spawn(const std::vector<std::string>& argv, const std::string& workingFolder, pid_t& pid, int input = -1) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  std::vector<std::string> args = argv;
  const bool isPath = args[0].find_first_of("/\\") != std::string::npos;
  if (isPath) args[0] = localPath(args[0]).string();
  std::vector<char*> raw;
  raw.reserve(args.size() + 1);
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int e = ::posix_spawn_file_actions_init(&actions); e != 0) return e;
  int error = input >= 0 ? ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) : 0;
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string folder;
  if (error == 0 && !workingFolder.empty()) {
    folder = localPath(workingFolder).string();
    error = ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  posix_spawnattr_t attr;
  if (error == 0) error = ::posix_spawnattr_init(&attr);
  if (error == 0) {
    // The child starts with default signal handling and an empty mask,
    // whatever this process changed for itself.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    error = isPath ? ::posix_spawn(&pid, raw[0], &actions, &attr, raw.data(), environ)
                   : ::posix_spawnp(&pid, raw[0], &actions, &attr, raw.data(), environ);
    ::posix_spawnattr_destroy(&attr);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

bool readableWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return r > 0;
}

}  // namespace

int f_ExecutaPrograma(const std::vector<std::string>& argv, const std::string& workingFolder) {
  pid_t pid = 0;
  if (int e = spawn(argv, workingFolder, pid); e != 0) return e;
  // A child nobody waits for would stay a zombie until this program ends.
  std::thread([pid] { reap(pid); }).detach();
  return 0;
}

int f_ExecutaComEntrada(const std::vector<std::string>& argv, const std::string& entrada,
                        const std::string& workingFolder) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  // The input goes into the pipe before the child exists: while this end
  // still holds the read side, writing can neither block nor raise SIGPIPE,
  // whenever the child reads or ends. What does not fit the pipe's buffer at
  // once is refused.
  ssize_t n;
  while ((n = ::write(fds[1], entrada.data(), entrada.size())) < 0 && errno == EINTR) {
  }
  ::close(fds[1]);
  if (n != static_cast<ssize_t>(entrada.size())) {
    ::close(fds[0]);
    return n < 0 ? errno : EMSGSIZE;
  }
  // The child reads in blocking mode.
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
  pid_t pid = 0;
  const int e = spawn(argv, workingFolder, pid, fds[0]);
  ::close(fds[0]);
  if (e != 0) return e;
  std::thread([pid] { reap(pid); }).detach();
  return 0;
}

int f_ExecutaEEspera(const std::vector<std::string>& argv, const std::string& workingFolder,
                     const EventPump& pump, int* exitCode) {
  const int done = ::eventfd(0, EFD_CLOEXEC);
  if (done < 0) return errno;
  pid_t pid = 0;
  if (int e = spawn(argv, workingFolder, pid); e != 0) {
    ::close(done);
    return e;
  }
  // A thread blocked in waitpid signals the end through the eventfd, so the
  // wait below wakes when the child ends instead of polling for it.
  int status = 0;
  std::thread waiter([pid, done, &status] {
    status = reap(pid);
    const std::uint64_t one = 1;
    while (::write(done, &one, sizeof one) < 0 && errno == EINTR) {
    }
  });
  if (waitReadable(done, -1, pump) == WaitOutcome::Quitting) {
    // The child is not reaped before the waiter says so, so its pid is still ours.
    ::kill(pid, SIGTERM);
    if (!readableWithin(done, 2000)) ::kill(pid, SIGKILL);
  }
  waiter.join();
  ::close(done);
  if (exitCode != nullptr) *exitCode = status;
  return 0;
}

int f_AbreDocumento(const std::string& document, const std::vector<std::string>& parameters,
                    const std::string& workingFolder) {
  if (document.empty()) return EINVAL;
  if (!parameters.empty()) {
    std::vector<std::string> argv{document};
    argv.insert(argv.end(), parameters.begin(), parameters.end());
    return f_ExecutaPrograma(argv, workingFolder);
  }
  const bool isUrl = document.find("://") != std::string::npos || document.starts_with("mailto:");
  // An absolute path also keeps a name such as "-x" from reading as an option.
  std::error_code ec;
  const std::string target = isUrl ? document : std::filesystem::absolute(localPath(document), ec).string();
  return f_ExecutaPrograma({"xdg-open", target}, workingFolder);
}

}  // namespace velmar
