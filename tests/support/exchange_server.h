#pragma once
// A real exchange server process for tests: a fresh data directory with the
// demo context (users ANA, an administrator, and BRUNO, both with known
// passwords), `velmar-server serve` started on a free loopback port, and the
// process stopped and the directory removed on destruction.
//
//   velmar::test::ExchangeServer server;                       // plain server
//   velmar::test::ExchangeServer server({.serveArgs = {"--test-faults", "--fault-close", "2005/1"}});
//   velmar::test::ExchangeServer server({.setup = {{{"set-right", "DEMO", "BRUNO", "BloqAlteraSenha", "Sim"}}}});
//   connect to 127.0.0.1:server.port()
//
// Failures to start throw std::runtime_error carrying the server's log.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "poll_until.h"
#include "temp_folder.h"

extern char** environ;

namespace velmar::test {

class ExchangeServer {
 public:
  static constexpr const char* kContext = "DEMO";
  static constexpr const char* kAdmin = "ANA";  // administrator
  static constexpr const char* kAdminPassword = "ana-senha1";
  static constexpr const char* kUser = "BRUNO";
  static constexpr const char* kUserPassword = "bruno-pw";

  // An administration command run against the data directory after the demo
  // context is made and before the server starts; `input` is its standard
  // input (passwords, one per line).
  struct AdminCommand {
    std::vector<std::string> args = {};
    std::string input = {};
  };

  struct Options {
    std::vector<AdminCommand> setup = {};      // e.g. {{"set-right", "DEMO", "BRUNO", "BloqAlteraSenha", "Sim"}}
    std::vector<std::string> serveArgs = {};  // extra options of `serve` (fault hooks)
    bool start = true;                   // false: only prepare the data directory (call start() later)
  };

  static std::filesystem::path program() {
    return std::filesystem::path(VELMAR_BUILD_DIR) / "server" / "velmar-server";
  }

  ExchangeServer() : ExchangeServer(Options{}) {}
  explicit ExchangeServer(Options options)
      : v_Options(std::move(options)), v_DataDir(v_Root / "data"), v_LogFile(v_Root / "server.log") {
    try {
      const std::string demoInput = std::string(kAdminPassword) + "\n" + kUserPassword + "\n";
      if (admin({"demo", "--passwords-from-stdin"}, demoInput) != 0)
        throw std::runtime_error("demo failed: " + log());
      for (const AdminCommand& c : v_Options.setup)
        if (admin(c.args, c.input) != 0) throw std::runtime_error("setup command failed: " + log());
      if (v_Options.start) start();
    } catch (...) {
      stop();
      throw;
    }
  }

  ~ExchangeServer() { stop(); }
  ExchangeServer(const ExchangeServer&) = delete;
  ExchangeServer& operator=(const ExchangeServer&) = delete;

  // Runs `velmar-server --data DIR <args>`, its output appended to the log.
  // Returns its exit status.
  int admin(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> argv = {program().string(), "--data", v_DataDir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int inPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(argv, inPipe[0], -1);
    ::close(inPipe[0]);
    writeAll(inPipe[1], input);
    ::close(inPipe[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Starts `serve` on a free port and waits until it listens.
  void start() {
    if (v_Pid > 0) return;
    std::vector<std::string> argv = {program().string(), "--data", v_DataDir.string(), "serve",
                                     "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), v_Options.serveArgs.begin(), v_Options.serveArgs.end());
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    v_Pid = spawn(argv, -1, outPipe[1]);
    ::close(outPipe[1]);
    v_StdOut = outPipe[0];

    // The first line says where it listens.
    const std::string prefix = "listening on 127.0.0.1:";
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{v_StdOut, POLLIN, 0};
      char buf[256];
      ssize_t n = 0;
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 ||
          (n = ::read(v_StdOut, buf, sizeof buf)) <= 0) {
        stop();
        throw std::runtime_error("the exchange server did not start: " + log());
      }
      line.append(buf, static_cast<std::size_t>(n));
    }
    const auto at = line.find(prefix);
    if (at == std::string::npos) {
      stop();
      throw std::runtime_error("unexpected first line of the exchange server: " + line);
    }
    v_Port = std::stoi(line.substr(at + prefix.size()));
  }

  // Stops the server (SIGTERM, then SIGKILL after 10 s); returns its exit status.
  int stop() {
    int result = -1;
    if (v_Pid > 0) {
      ::kill(v_Pid, SIGTERM);
      int status = 0;
      if (!pollUntil([&] { return ::waitpid(v_Pid, &status, WNOHANG) != 0; }, 10000, 5)) {
        ::kill(v_Pid, SIGKILL);
        ::waitpid(v_Pid, &status, 0);
      }
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      v_Pid = -1;
    }
    if (v_StdOut >= 0) ::close(v_StdOut);
    v_StdOut = -1;
    return result;
  }

  bool running() const { return v_Pid > 0 && ::kill(v_Pid, 0) == 0; }
  int port() const { return v_Port; }
  std::string portText() const { return std::to_string(v_Port); }
  pid_t pid() const { return v_Pid; }
  const std::filesystem::path& dataDir() const { return v_DataDir; }

  // Everything the server and the administration commands wrote to their
  // standard error so far.
  std::string log() const { return readFile(v_LogFile); }

  // Waits until the log holds `text` (the server logs asynchronously to the
  // test's actions); false after `timeout`.
  bool waitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const {
    return pollUntil([&] { return log().find(text) != std::string::npos; }, static_cast<int>(timeout.count()));
  }

 private:
  // stdin from `in` (or /dev/null), stdout to `out` (or the log), stderr to the log.
  pid_t spawn(const std::vector<std::string>& args, int in, int out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
      posix_spawn_file_actions_adddup2(&actions, in, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string logPath = v_LogFile.string();
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0)
      posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
      posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
  }

  static void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  Options v_Options;
  TempFolder v_Root;
  std::filesystem::path v_DataDir;
  std::filesystem::path v_LogFile;
  pid_t v_Pid = -1;
  int v_StdOut = -1;
  int v_Port = 0;
};

}  // namespace velmar::test
