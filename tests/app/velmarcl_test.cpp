// Runs the windowed client (offscreen) against a real exchange server, with
// the configuration the server prints for a user: it logs on from the
// command line's identification, and a plain second start of the same
// configuration hands over to the first instance and ends.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/exchange_server.h"
#include "../support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmar::test::ExchangeServer;
using velmar::test::TempFolder;

// A started program, killed when the object goes if still running.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input) {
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
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
  }
  ~Program() {
    if (v_Pid > 0 && !v_Done) {
      ::kill(v_Pid, SIGKILL);
      ::waitpid(v_Pid, nullptr, 0);
    }
  }
  // The exit status once it ended within `limitMs`; -1 while it runs.
  int wait(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!v_Done) {
      int status = 0;
      if (::waitpid(v_Pid, &status, WNOHANG) == v_Pid) {
        v_Done = true;
        v_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v_Status;
  }
  bool started() const { return v_Pid > 0; }

 private:
  pid_t v_Pid = -1;
  bool v_Done = false;
  int v_Status = -1;
};

struct Client {
  explicit Client(const ExchangeServer& server) {
    fs::create_directories(home.path() / "run");
    fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The configuration the server prints for ANA.
    const std::string command = ExchangeServer::program().string() + " --data '" + server.dataDir().string() +
                                "' client-config DEMO ANA --server 127.0.0.1:" + std::to_string(server.port()) + " > '" +
                                config.string() + "'";
    configured = std::system(command.c_str()) == 0 && fs::file_size(config) > 0;
  }
  std::vector<std::string> env() const {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
            "XDG_DATA_HOME=" + (home.path() / "share").string(),
            "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
            "XDG_RUNTIME_DIR=" + (home.path() / "run").string()};
  }
  std::string program() const { return std::string(VELMAR_BUILD_DIR) + "/src/app/velmarcl"; }

  TempFolder home;
  fs::path config = home.path() / "ana.ini";
  bool configured = false;
};

TEST(Velmarcl, LogsOnFromTheCommandLineWithTheConfigurationTheServerPrints) {
  ExchangeServer server;
  Client client(server);
  ASSERT_TRUE(client.configured);
  Program wrong({client.program(), "/C:" + client.config.string(), "/ID:ANA,,DEMO", "--exit-when-logged-on"},
                client.env(), "not-the-password\n");
  // A refused logon leaves the logon dialog open: the program does not end.
  EXPECT_EQ(wrong.wait(3000), -1);
  Program right({client.program(), "/C:" + client.config.string(), "/ID:ANA,,DEMO", "--exit-when-logged-on"},
                client.env(), std::string(ExchangeServer::kAdminPassword) + "\n");
  EXPECT_EQ(right.wait(30000), 0);
}

TEST(Velmarcl, APlainSecondStartHandsOverToTheFirstAndEnds) {
  ExchangeServer server;
  Client client(server);
  ASSERT_TRUE(client.configured);
  // The first instance waits in its logon dialog.
  Program first({client.program(), "/C:" + client.config.string()}, client.env(), "");
  ASSERT_TRUE(first.started());
  const fs::path sockets = client.home.path() / "run" / "velmarcl";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!fs::exists(sockets) || fs::is_empty(sockets)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(fs::is_empty(sockets)) << "the first instance never listened";

  Program second({client.program(), "/C:" + client.config.string()}, client.env(), "");
  EXPECT_EQ(second.wait(20000), 0);
  EXPECT_EQ(first.wait(500), -1) << "the first instance goes on";
}

}  // namespace
