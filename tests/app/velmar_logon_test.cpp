// Runs velmar-logon against a real exchange server whose station
// identification fails in several ways: each refusal names its cause.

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
#include "wire/error_table.h"

namespace fs = std::filesystem;

namespace {

using velmar::test::ExchangeServer;

struct Saida {
  int status = -1;
  std::string out, err;
};

// velmar-logon BRUNO DEMO against 127.0.0.1:port, the password on standard
// input, with its folders in `dir`.
Saida logon(const fs::path& dir, int port, const std::string& senha) {
  // Writes the password with a newline to stdin.txt, runs velmar-logon from the build tree with
  // HOME and the XDG folders under dir, and returns its status and both outputs; the status is -1
  // when it did not exit normally.
  fs::create_directories(dir);
  std::ofstream(dir / "stdin.txt") << senha << "\n";
  const std::string cmd = "cd '" + dir.string() + "' && env HOME='" + dir.string() + "' XDG_CONFIG_HOME='" +
                          dir.string() + "/config' XDG_DATA_HOME='" + dir.string() + "/data' XDG_CACHE_HOME='" +
                          dir.string() + "/cache' '" + VELMAR_BUILD_DIR + "/src/app/velmar-logon' --server 127.0.0.1 --port " +
                          std::to_string(port) + " BRUNO DEMO <stdin.txt >stdout.txt 2>stderr.txt";
  const int status = std::system(cmd.c_str());
  auto read = [&](const char* nome) {
    std::ifstream f(dir / nome, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.txt"), read("stderr.txt")};
}

TEST(VelmarLogon, ARefusalNamesItsCause) {
  // One folder per process id, reused by every case and removed at the end.
  const fs::path dir = fs::temp_directory_path() / ("velmar-logon-test-" + std::to_string(::getpid()));
  const std::string conexao = "velmar-logon: logon refused: 1 - " + velmar::errorText(1);
  // Each server fault makes velmar-logon report code 1 with the cause in parentheses; the
  // oversized packet case also gives its size, 16385. A wrong password with no fault reports code
  // 11 directly.
  struct Caso {
    std::vector<std::string> falha;
    std::string senha;
    std::string erro;
  } casos[] = {
      {{"--fault-corrupt", "2053"}, ExchangeServer::kUserPassword, conexao + " (" + velmar::errorText(66) + ")\n"},
      {{"--fault-oversized", "2053"},
       ExchangeServer::kUserPassword,
       conexao + " (" + velmar::errorText(66) + " Tamanho Info pacote: 16385)\n"},
      {{"--fault-error", "2053=104"},
       ExchangeServer::kUserPassword,
       conexao + " (Já existem muitas conexões no servidor. Por favor, tente novamente mais tarde)\n"},
      {{"--fault-close", "2053"}, ExchangeServer::kUserPassword, conexao + " (" + velmar::errorText(2) + ")\n"},
      {{}, "errada", "velmar-logon: logon refused: 11 - " + velmar::errorText(11) + "\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.erro);
    std::vector<std::string> args;
    // A fault goes to the server as --test-faults followed by its option and value; the last case
    // runs it without faults.
    if (!c.falha.empty()) args = {"--test-faults", c.falha[0], c.falha[1]};
    ExchangeServer server({.serveArgs = args});
    const Saida s = logon(dir, server.port(), c.senha);
    // Every refusal exits 1 with exactly the expected line on standard error and nothing on
    // standard output.
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, c.erro);
    EXPECT_EQ(s.out, "");
  }
  // With no fault and the right password the logon succeeds, and its output starts with the server
  // program's name.
  ExchangeServer server;
  const Saida s = logon(dir, server.port(), ExchangeServer::kUserPassword);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.rfind("Programa do servidor: VelmarServidor\n", 0), 0u) << s.out;
  fs::remove_all(dir);
}

}  // namespace
