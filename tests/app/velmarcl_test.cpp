// Runs the windowed client (offscreen) against a real exchange server, with
// the configuration the server prints for a user: it logs on from the
// command line's identification, and a plain second start of the same
// configuration hands over to the first instance and ends.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/child_process.h"
#include "../support/command_output.h"
#include "../support/exchange_server.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using velmar::test::ChildProcess;
using velmar::test::ExchangeServer;
using velmar::test::TempFolder;

struct Client {
  explicit Client(const ExchangeServer& server) {
    fs::create_directories(home.path() / "run");
    fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The configuration the server prints for ANA.
    const std::string command = ExchangeServer::program().string() + " --data '" + server.dataDir().string() +
                                "' client-config DEMO ANA --server 127.0.0.1:" + std::to_string(server.port()) + " > '" +
                                config.string() + "'";
    configured = velmar::test::runCommand(command).status == 0 && fs::file_size(config) > 0;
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
  ChildProcess wrong({client.program(), "/C:" + client.config.string(), "/ID:ANA,,DEMO", "--exit-when-logged-on"},
                client.env(), "not-the-password\n");
  // A refused logon leaves the logon dialog open: the program does not end.
  EXPECT_EQ(wrong.wait(3000), -1);
  ChildProcess right({client.program(), "/C:" + client.config.string(), "/ID:ANA,,DEMO", "--exit-when-logged-on"},
                client.env(), std::string(ExchangeServer::kAdminPassword) + "\n");
  EXPECT_EQ(right.wait(30000), 0);
}

TEST(Velmarcl, APlainSecondStartHandsOverToTheFirstAndEnds) {
  ExchangeServer server;
  Client client(server);
  ASSERT_TRUE(client.configured);
  // The first instance waits in its logon dialog.
  ChildProcess first({client.program(), "/C:" + client.config.string()}, client.env(), "");
  ASSERT_TRUE(first.started());
  const fs::path sockets = client.home.path() / "run" / "velmarcl";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!fs::exists(sockets) || fs::is_empty(sockets)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(fs::is_empty(sockets)) << "the first instance never listened";

  ChildProcess second({client.program(), "/C:" + client.config.string()}, client.env(), "");
  EXPECT_EQ(second.wait(20000), 0);
  EXPECT_EQ(first.wait(500), -1) << "the first instance goes on";
}

}  // namespace
