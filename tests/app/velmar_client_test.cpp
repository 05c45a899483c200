// Runs the velmar program as a script would, against a real exchange server,
// with its configuration, data and cache folders in a temporary folder.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/exchange_server.h"
#include "../support/loopback_ports.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using velmar::test::ExchangeServer;

struct Saida {
  int status = -1;
  std::string out, err;
};

std::string aspas(const std::string& s) {
  std::string r = "'";
  for (const char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

class VelmarProgram : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir / "home"); }

  // Runs velmar with `args` in the test folder; `entrada` is its standard
  // input (the password), also readable on descriptor 3.
  Saida run(const std::vector<std::string>& args, const std::string& entrada = {}) {
    write("stdin.txt", entrada);
    const fs::path home = dir / "home";
    std::string cmd = "cd " + aspas(dir.string()) + " && env HOME=" + aspas(home.string()) +
                      " XDG_CONFIG_HOME=" + aspas((home / "config").string()) +
                      " XDG_DATA_HOME=" + aspas((home / "data").string()) +
                      " XDG_CACHE_HOME=" + aspas((home / "cache").string()) + " " +
                      aspas(std::string(VELMAR_BUILD_DIR) + "/src/app/velmar");
    for (const std::string& a : args) cmd += " " + aspas(a);
    cmd += " <stdin.txt 3<stdin.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.txt"), read("stderr.txt")};
  }
  // As `user` of the demo context on the test's server.
  Saida como(const char* user, std::vector<std::string> args, const std::string& senha) {
    std::vector<std::string> todos = {"--server", "127.0.0.1", "--port", std::to_string(porta),
                                      "--context", ExchangeServer::kContext, "--user", user};
    todos.insert(todos.end(), args.begin(), args.end());
    return run(todos, senha + "\n");
  }
  Saida ana(std::vector<std::string> args) { return como("ANA", std::move(args), ExchangeServer::kAdminPassword); }
  Saida bruno(std::vector<std::string> args) { return como("BRUNO", std::move(args), ExchangeServer::kUserPassword); }

  std::string read(const fs::path& name) {
    std::ifstream f(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void write(const fs::path& name, const std::string& bytes) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  const velmar::test::TempFolder folder;
  const fs::path dir = folder.path();
  int porta = 0;
};

std::string bytes(std::size_t n, unsigned semente) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(semente = semente * 1103515245u + 12345u);
  return s;
}

TEST_F(VelmarProgram, SendsListsAndReceivesAndSaysWhenNothingWaits) {
  ExchangeServer server;
  porta = server.port();

  Saida s = bruno({"list"});
  EXPECT_EQ(s.status, 1) << s.err;
  EXPECT_EQ(s.out, "no file waiting\n");
  EXPECT_EQ(bruno({"--quiet", "receive"}).status, 1);

  const std::string a = bytes(200000, 1), b = "relatório\n";
  write("envio/a.bin", a);
  write("envio/b.txt", b);
  // The password on descriptor 3 this time.
  s = run({"--server", "127.0.0.1", "--port", std::to_string(porta), "--context", "DEMO", "--user", "ANA",
           "--password-fd", "3", "send", "--subject", "Fechamento", "BRUNO", "envio/a.bin", "envio/b.txt"},
          std::string(ExchangeServer::kAdminPassword) + "\n");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "sent " + (dir / "envio/a.bin").string() + " to BRUNO\n" + "sent " +
                       (dir / "envio/b.txt").string() + " to BRUNO\n");

  s = bruno({"list"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("a.bin / Fechamento"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("b.txt / Fechamento"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("ANA"), std::string::npos) << s.out;

  s = bruno({"receive", "--into", "rx"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(read("rx/a.bin") == a);
  EXPECT_EQ(read("rx/b.txt"), b);
  EXPECT_NE(s.out.find("received " + (dir / "rx/a.bin").string()), std::string::npos) << s.out;
  EXPECT_EQ(bruno({"list"}).status, 1);
  EXPECT_EQ(bruno({"receive"}).status, 1);
  // --all lists what was received before too.
  EXPECT_EQ(bruno({"list", "--all"}).status, 0);

  // Without --into: the reception folder of the configuration, under the
  // user's data folder.
  write("envio/c.txt", "terceiro\n");
  ASSERT_EQ(ana({"--quiet", "send", "BRUNO", "envio/c.txt"}).status, 0);
  s = bruno({"--quiet", "receive"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(read("home/data/Velmarion/Recebidos/c.txt"), "terceiro\n");
}

TEST_F(VelmarProgram, EachFailureHasItsStatus) {
  ExchangeServer server;
  porta = server.port();
  write("arquivo.txt", "conteúdo\n");

  // 3: the logon is refused, or nobody listens.
  Saida s = como("BRUNO", {"list"}, "senha-errada");
  EXPECT_EQ(s.status, 3) << s.err;
  EXPECT_NE(s.err.find("logon refused"), std::string::npos) << s.err;
  porta = velmar::test::closedPort();
  EXPECT_EQ(bruno({"list"}).status, 3);
  porta = server.port();

  // 4: the server refuses the only addressee, or one of several (the others
  // get the file).
  s = ana({"send", "NINGUEM", "arquivo.txt"});
  EXPECT_EQ(s.status, 4) << s.err;
  EXPECT_EQ(s.out, "");
  s = ana({"send", "BRUNO;NINGUEM", "arquivo.txt"});
  EXPECT_EQ(s.status, 4) << s.err;
  EXPECT_EQ(s.out, "sent " + (dir / "arquivo.txt").string() + " to BRUNO\n");
  EXPECT_NE(s.err.find("not sent to NINGUEM: 13 - "), std::string::npos) << s.err;
  EXPECT_EQ(bruno({"list"}).status, 0);

  // 5: a reception folder that cannot be made (the file stays waiting), a
  // local file that is not there (the other files still go).
  s = bruno({"receive", "--into", "arquivo.txt/sub"});
  EXPECT_EQ(s.status, 5) << s.err;
  EXPECT_EQ(bruno({"list"}).status, 0);
  write("outro.txt", "x");
  s = ana({"send", "BRUNO", "falta.txt", "outro.txt"});
  EXPECT_EQ(s.status, 5) << s.err;
  EXPECT_NE(s.err.find("falta.txt"), std::string::npos) << s.err;
  EXPECT_EQ(s.out, "sent " + (dir / "outro.txt").string() + " to BRUNO\n");
}

TEST_F(VelmarProgram, BadUsageIsStatusTwoAndHelpIsZero) {
  const std::vector<std::string> servidor = {"--server", "127.0.0.1", "--port", "1", "--user", "ANA"};
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
  } casos[] = {
      {"no command", servidor},
      {"unknown command", {"--server", "127.0.0.1", "fetch"}},
      {"unknown option", {"--server", "127.0.0.1", "--colour", "list"}},
      {"missing value", {"--server", "127.0.0.1", "send", "BRUNO", "a.txt", "--subject"}},
      {"port without server", {"--port", "7000", "list"}},
      {"server with a configuration file", {"--server", "127.0.0.1", "--config", "x.ini", "list"}},
      {"non-numeric number", {"--server", "127.0.0.1", "receive", "12a"}},
      {"send without a file", {"--server", "127.0.0.1", "send", "BRUNO"}},
      {"bad rule", {"--server", "127.0.0.1", "receive", "--existing", "sometimes"}},
      {"bad descriptor", {"--server", "127.0.0.1", "--password-fd", "x", "list"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida s = run(c.args, "pw\n");
    EXPECT_EQ(s.status, 2) << s.err;
    EXPECT_EQ(s.err.rfind("velmar: ", 0), 0u) << s.err;
    EXPECT_NE(s.err.find("usage:"), std::string::npos);
    EXPECT_EQ(s.out, "");
  }
  const Saida ajuda = run({"list", "--help"});
  EXPECT_EQ(ajuda.status, 0);
  EXPECT_EQ(ajuda.out.rfind("usage:", 0), 0u) << ajuda.out;
  EXPECT_NE(ajuda.out.find("Exit status: 0 done"), std::string::npos);
  EXPECT_EQ(ajuda.err, "");
}

}  // namespace
