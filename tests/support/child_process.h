#pragma once
// A program started by a test or a benchmark: its argument vector, variables
// added to this process's environment, and `input` written to its standard
// input (a pipe, closed after it); its output goes nowhere. Killed when the
// object goes, should it still run.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmar::test {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const std::string& input = {}) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) all.push_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&v_Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) v_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (v_Pid > 0 && !input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
  }
  ~ChildProcess() {
    if (v_Pid > 0 && !v_Done) {
      ::kill(v_Pid, SIGKILL);
      ::waitpid(v_Pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return v_Pid > 0; }
  // The exit status (128 + the signal for a killed one) once it ended
  // within `limitMs` (negative: no limit); -1 while it runs or when it never
  // started.
  int wait(int limitMs = -1) {
    if (v_Pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!v_Done) {
      int status = 0;
      if (::waitpid(v_Pid, &status, limitMs < 0 ? 0 : WNOHANG) == v_Pid) {
        v_Done = true;
        v_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (limitMs >= 0 && std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v_Status;
  }

 private:
  pid_t v_Pid = -1;
  bool v_Done = false;
  int v_Status = -1;
};

}  // namespace velmar::test
