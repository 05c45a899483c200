#pragma once
// A real SOCKS4 proxy for the tests: Debian's dante-server (danted), with a
// configuration written into a fresh temporary folder, listening on a free
// 127.0.0.1 port and allowing CONNECT from loopback to anywhere (so
// 127.0.0.1 destinations work). danted answers SOCKS4 but refuses SOCKS4a
// requests (code 91). Run as root it serves as user "nobody"; otherwise as
// the current user. Started in its own process group, stopped (with the
// children it forks) when the object goes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loopback_ports.h"
#include "poll_until.h"
#include "temp_folder.h"

extern char** environ;

namespace velmar::test {

class DanteServer {
 public:
  // Starts the proxy; error() says why when it is not running.
  DanteServer() {
    // A port found free can be taken before danted binds it: try a few.
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) start();
  }
  ~DanteServer() { stop(); }
  DanteServer(const DanteServer&) = delete;
  DanteServer& operator=(const DanteServer&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }
  // What danted wrote (start-up problems, refused requests).
  std::string log() const { return readFile(folder_ / "danted.log"); }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    if (!reaped(5000)) {
      ::kill(-pid_, SIGKILL);
      reaped(5000);
    }
    pid_ = -1;
  }

 private:
  bool reaped(int withinMs) {
    return pollUntil([this] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; }, withinMs, 20);
  }

  void start() {
    port_ = closedPort();
    const std::string conf = (folder_ / "danted.conf").string();
    {
      std::ofstream out(conf);
      out << "logoutput: " << (folder_ / "danted.log").string() << "\n"
          << "internal: 127.0.0.1 port = " << port_ << "\n"
          << "external: 127.0.0.1\n"
          << "clientmethod: none\n"
          << "socksmethod: none\n";
      if (::geteuid() == 0) out << "user.privileged: root\nuser.unprivileged: nobody\n";
      out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
          << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
    }
    const std::string pidFile = (folder_ / "danted.pid").string();
    const std::string program = std::filesystem::exists("/usr/sbin/danted") ? "/usr/sbin/danted" : "danted";
    std::vector<std::string> args = {program, "-f", conf, "-p", pidFile, "-N", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = (folder_ / "danted.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      error_ = "cannot start danted (is dante-server installed?)";
      return;
    }
    pid_ = pid;
    bool ended = false;
    if (pollUntil([&] { return (ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_) || listensOn(port_); }, 10000,
                  20)) {
      if (ended) {
        pid_ = -1;
        error_ = "danted ended at start: " + readFile(output) + log();
      } else {
        error_.clear();
      }
      return;
    }
    stop();
    error_ = "danted did not listen within 10 s";
  }

  TempFolder folder_;
  std::string error_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velmar::test
