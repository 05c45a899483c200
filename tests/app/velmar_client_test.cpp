// Runs the velmar program as a script would, against a real exchange server,
// with its configuration, data and cache folders in a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "../support/exchange_server.h"
#include "../support/loopback_ports.h"
#include "../support/python_csv.h"
#include "../support/temp_folder.h"
#include "wire/error_table.h"

namespace fs = std::filesystem;

namespace {

using velmar::test::ExchangeServer;

// Exit status and captured standard output and error of one run; status stays -1 when the program
// did not exit normally.
struct Saida {
  int status = -1;
  std::string out, err;
};

// Wraps s in single quotes for the shell and turns each embedded quote into the four characters
// '\'' (close, escaped quote, reopen); for example it's becomes 'it'\''s'.
std::string aspas(const std::string& s) {
  std::string r = "'";
  for (const char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Each test gets a fresh temporary folder, and velmar runs inside it with HOME and the XDG folders
// under dir/home, so configuration, data and history files land where the tests read them; porta
// must be set from the test's server before run, como, ana or bruno are used.
class VelmarProgram : public ::testing::Test {
 protected:
  // home is created up front because run and inicia point HOME at it but never create it.
  void SetUp() override { fs::create_directories(dir / "home"); }

  // Runs velmar with `args` in the test folder; `entrada` is its standard
  // input (the password), also readable on descriptor 3.
  Saida run(const std::vector<std::string>& args, const std::string& entrada = {}) {
    // The input goes through a file so the shell can open it twice: once as standard input and
    // once as descriptor 3, for --password-fd 3.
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
    // The outputs are read back from their files once system returns; the status is -1 when the
    // shell did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.txt"), read("stderr.txt")};
  }
  // Starts velmar with `args` as `run` does, without waiting for it, with
  // its temporary folder (TMPDIR) in `tmp`.
  pid_t inicia(const std::vector<std::string>& args, const std::string& entrada, const fs::path& tmp) {
    write("stdin.txt", entrada);
    fs::create_directories(tmp);
    const fs::path home = dir / "home";
    // Unlike run, the child gets only these five variables and nothing else from the test's
    // environment; execve needs no PATH because argv[0] is a full path.
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(), "TMPDIR=" + tmp.string()};
    std::vector<std::string> todos = {std::string(VELMAR_BUILD_DIR) + "/src/app/velmar"};
    todos.insert(todos.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : todos) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string in = (dir / "stdin.txt").string(), out = (dir / "stdout.txt").string(),
                      err = (dir / "stderr.txt").string(), cwd = dir.string();
    // Between fork and execve the child only changes folder, opens and dups descriptors, and calls
    // _exit on any failure, so it never returns into the test code; status 127 marks such a setup
    // failure.
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      const int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Unlike run, no descriptor 3 is set up here, so the password reaches velmar only on
      // standard input.
      if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    // The parent gets the child's pid, or -1 when fork failed, which callers catch with ASSERT_GT.
    return pid;
  }
  // Waits at most 20 s for `pid`; its wait status, or -1 (then it is killed).
  static int espera(pid_t pid) {
    int status = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 10 ms: with WNOHANG, waitpid returns 0 while the child is still running. Past
    // the limit the child gets SIGKILL and is reaped with a blocking waitpid before returning -1.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limite) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
  }
  // The connection options alone, for runs through inicia whose cases add --user and the command
  // themselves.
  std::vector<std::string> servidor() const {
    return {"--server", "127.0.0.1", "--port", std::to_string(porta), "--context", ExchangeServer::kContext};
  }

  // As `user` of the demo context on the test's server.
  Saida como(const char* user, std::vector<std::string> args, const std::string& senha) {
    std::vector<std::string> todos = {"--server", "127.0.0.1", "--port", std::to_string(porta),
                                      "--context", ExchangeServer::kContext, "--user", user};
    todos.insert(todos.end(), args.begin(), args.end());
    return run(todos, senha + "\n");
  }
  // ANA logs on with the administrator password and BRUNO with the user password, each sent with a
  // trailing newline.
  Saida ana(std::vector<std::string> args) { return como("ANA", std::move(args), ExchangeServer::kAdminPassword); }
  Saida bruno(std::vector<std::string> args) { return como("BRUNO", std::move(args), ExchangeServer::kUserPassword); }

  // Reads a file under dir whole; a missing file gives an empty string.
  std::string read(const fs::path& name) {
    std::ifstream f(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // Creates missing parent folders first, so names such as envio/a.bin work.
  void write(const fs::path& name, const std::string& bytes) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  const velmar::test::TempFolder folder;
  const fs::path dir = folder.path();
  // The exchange server's port; 0 until a test sets it from its server.
  int porta = 0;
};

// Deterministic pseudo-random bytes from a linear congruential step: each byte is the low 8 bits
// of the next state, with unsigned wrap-around, so the same seed always gives the same content.
std::string bytes(std::size_t n, unsigned semente) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(semente = semente * 1103515245u + 12345u);
  return s;
}

// An empty mailbox makes both list and receive end with status 1, and list says so.
TEST_F(VelmarProgram, SendsListsAndReceivesAndSaysWhenNothingWaits) {
  ExchangeServer server;
  porta = server.port();

  Saida s = bruno({"list"});
  EXPECT_EQ(s.status, 1) << s.err;
  EXPECT_EQ(s.out, "no file waiting\n");
  EXPECT_EQ(bruno({"--quiet", "receive"}).status, 1);

  // 200000 pseudo-random bytes make a large binary transfer, and b.txt carries a non-ASCII letter.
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
  // EXPECT_TRUE on a comparison keeps a failure from printing 200000 bytes.
  EXPECT_TRUE(read("rx/a.bin") == a);
  EXPECT_EQ(read("rx/b.txt"), b);
  EXPECT_NE(s.out.find("received " + (dir / "rx/a.bin").string()), std::string::npos) << s.out;
  // Once received, nothing waits any more: list and receive give 1 again.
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
  // With --quiet nothing is printed, and the file lands in Velmarion/Recebidos under
  // XDG_DATA_HOME.
  EXPECT_EQ(read("home/data/Velmarion/Recebidos/c.txt"), "terceiro\n");
}

// The sending and the reception land in the user's history files, as
// Python's csv module reads them (with the separator their header names).
TEST_F(VelmarProgram, SentAndReceivedFilesLandInTheHistories) {
  ExchangeServer server;
  porta = server.port();
  write("envio/h.txt", "histórico\n");
  // The subject holds the separator and double quotes so the CSV quoting is exercised; the file
  // goes to two addressees.
  Saida s = ana({"--quiet", "send", "--subject", "Com; separador e \"aspas\"", "BRUNO;EQUIPE", "envio/h.txt"});
  ASSERT_EQ(s.status, 0) << s.err;
  s = bruno({"--quiet", "receive", "--into", "rx"});
  ASSERT_EQ(s.status, 0) << s.err;

  const fs::path pasta = dir / "home/data/Velmarion/Historicos";
  struct Caso {
    const char* arquivo;
    const char* identificador;
    std::vector<std::pair<std::size_t, std::string>> campos;
  };
  // Expected values for some columns of each history's data row; 11 is the size of "histórico\n"
  // in bytes, since ó takes two bytes in UTF-8.
  const Caso casos[] = {
      {"VelmarCl_LHS.csv", "Velmarion:HistoricoSaidas:",
       {{0, "h.txt"}, {1, "Com; separador e \"aspas\""}, {2, "BRUNO"}, {4, "ANA"}, {5, "11"},
        {7, (dir / "envio/h.txt").string()}}},
      {"VelmarCl_LHE.csv", "Velmarion:HistoricoEntradas:",
       {{0, "h.txt"}, {1, "Com; separador e \"aspas\""}, {3, "BRUNO"}, {4, (dir / "rx/h.txt").string()},
        {5, "11"}, {7, "ANA"}, {9, "BRUNO"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.arquivo);
    const std::string texto = read(pasta / c.arquivo);
    // The first line, up to CRLF, must be the identifier plus exactly one character, and that
    // character is the separator for the rest of the file; a header ending in ';' would make ';'
    // the separator.
    const std::string cabecalho = texto.substr(0, texto.find("\r\n"));
    ASSERT_EQ(cabecalho.rfind(c.identificador, 0), 0u) << cabecalho;
    ASSERT_EQ(cabecalho.size(), std::string(c.identificador).size() + 1) << cabecalho;
    // Python reads the file with that separator as cp1252; it must give exactly three rows, the
    // third with 14 fields holding the values above, with the subject's separator and quotes back
    // intact.
    const auto linhas = velmar::test::readCsvWithPython(pasta / c.arquivo, cabecalho.back(), "cp1252");
    ASSERT_EQ(linhas.size(), 3u);
    ASSERT_EQ(linhas[2].size(), 14u);
    for (const auto& [coluna, valor] : c.campos) EXPECT_EQ(linhas[2][coluna], valor) << "column " << coluna;
  }
}

TEST_F(VelmarProgram, EachFailureHasItsStatus) {
  ExchangeServer server;
  porta = server.port();
  write("arquivo.txt", "conteúdo\n");

  // 3: the logon is refused, or nobody listens.
  Saida s = como("BRUNO", {"list"}, "senha-errada");
  EXPECT_EQ(s.status, 3) << s.err;
  EXPECT_NE(s.err.find("logon refused"), std::string::npos) << s.err;
  // A port where nothing listens also gives 3; the real port is restored afterwards.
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
  // The refused addressee is reported on standard error with the code the server returned, 13,
  // while BRUNO's sending is still printed.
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

TEST_F(VelmarProgram, TheFolderGivenWithIntoStandsWhenTheSenderSuggestsOneOutsideTheStations) {
  ExchangeServer server;
  porta = server.port();
  write("fora.txt", "sugerido fora\n");
  write("dentro.txt", "sugerido dentro\n");
  const std::string recebidos = (dir / "home/data/Velmarion/Recebidos").string();
  // /etc lies outside the station's folders, so --into rx wins; <<RECIBO>> names the station's
  // receipts folder, which is taken even though --into was given.
  ASSERT_EQ(ana({"--quiet", "send", "--folder", "/etc", "BRUNO", "fora.txt"}).status, 0);
  ASSERT_EQ(ana({"--quiet", "send", "--folder", "<<RECIBO>>", "BRUNO", "dentro.txt"}).status, 0);
  const Saida s = bruno({"receive", "--into", "rx"});
  ASSERT_EQ(s.status, 0) << s.err;
  // The reception line for a file whose suggested folder was set aside goes on with something in
  // parentheses after the path.
  EXPECT_NE(s.out.find("received " + (dir / "rx/fora.txt").string() + " ("), std::string::npos) << s.out;
  EXPECT_EQ(read("rx/fora.txt"), "sugerido fora\n");
  EXPECT_FALSE(fs::exists(recebidos + "/fora.txt"));
  // A folder of the station's (its receipts folder) is still taken.
  EXPECT_EQ(read("home/data/Velmarion/Recibos/dentro.txt"), "sugerido dentro\n");
  EXPECT_FALSE(fs::exists(dir / "rx/dentro.txt"));
}

TEST_F(VelmarProgram, AFileTheAddresseeAlreadyHasIsNotSentAgainAndItSaysSo) {
  ExchangeServer server;
  porta = server.port();
  write("mesmo.txt", "o mesmo\n");
  const std::string caminho = (dir / "mesmo.txt").string();
  ASSERT_EQ(ana({"send", "BRUNO", "mesmo.txt"}).out, "sent " + caminho + " to BRUNO\n");
  Saida s = ana({"send", "BRUNO", "mesmo.txt"});
  EXPECT_EQ(s.status, 0) << s.err;
  // The second sending to the same addressee exits 0 but sends nothing, and says so on standard
  // output.
  EXPECT_EQ(s.out, "already sent " + caminho + " to BRUNO: the earlier sending stands, nothing was sent\n");
  // A further addressee gets it all the same.
  s = ana({"send", "BRUNO;EQUIPE", "mesmo.txt"});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "already sent " + caminho + " to BRUNO: the earlier sending stands, nothing was sent\n" +
                       "sent " + caminho + " to EQUIPE\n");
  s = bruno({"list"});
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 2) << s.out;  // the title and one file
}

TEST_F(VelmarProgram, ACommunicationErrorAfterTheConnectionIsAFailedTransfer) {
  // The transmission breaks with a communication error (65) after the
  // session was made; the reconnection's logon is refused, so the error
  // stands.
  ExchangeServer server(
      {.serveArgs = {"--test-faults", "--fault-error", "2004=65", "--fault-error", "2002/2=11"}});
  porta = server.port();
  write("arquivo.txt", "x");
  // The communication error stays the run's result: status 4, nothing sent, and one line on
  // standard error with the path, code 65 and the error table's text for it.
  const Saida s = ana({"send", "BRUNO", "arquivo.txt"});
  EXPECT_EQ(s.status, 4) << s.err;
  EXPECT_EQ(s.err, "velmar: " + (dir / "arquivo.txt").string() + ": 65 - " + velmar::errorText(65) + "\n");
  EXPECT_EQ(s.out, "");
}

// Each case starts velmar without waiting, with TMPDIR in dir/tmp, waits until the server's log
// shows velmar is busy, then sends the signal; velmar must end by that same signal, with tmp
// emptied and nothing printed.
TEST_F(VelmarProgram, ASignalEndsTheRunThroughItsCleanUp) {
  struct Caso {
    const char* nome;
    int sinal;
    std::vector<std::string> falha;  // the server's fault that keeps velmar busy
    std::string espera;              // what the server logs once velmar is busy
    std::vector<std::string> args;
  } casos[] = {
      {"SIGTERM while the logon waits", SIGTERM, {"--fault-withhold", "2002"}, "test fault: no answer to",
       {"--user", "BRUNO", "list"}},
      {"SIGINT during an upload", SIGINT, {"--fault-transfer-rate", "20000"}, "receiving ",
       {"--user", "ANA", "send", "BRUNO", "lento.bin"}},
  };
  // 2000000 bytes keep the upload going under the server's limited transfer rate long enough for
  // SIGINT to arrive mid-transfer.
  write("lento.bin", bytes(2000000, 3));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> faults = {"--test-faults"};
    faults.insert(faults.end(), c.falha.begin(), c.falha.end());
    // A new server per case, so each gets only its own fault options.
    ExchangeServer server({.serveArgs = faults});
    porta = server.port();
    std::vector<std::string> args = servidor();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const fs::path tmp = dir / "tmp";
    // c.args[1] follows --user in every case and picks the password that goes with it.
    const pid_t pid = inicia(args, c.args[1] == std::string("ANA") ? "ana-senha1\n" : "bruno-pw\n", tmp);
    ASSERT_GT(pid, 0);
    // Up to 15 s for the log line; on failure the server's log and velmar's standard error are
    // shown.
    ASSERT_TRUE(server.waitForLog(c.espera, std::chrono::seconds(15))) << server.log() << read("stderr.txt");
    // The throwaway configuration is there while the run goes on...
    EXPECT_FALSE(fs::is_empty(tmp));
    ASSERT_EQ(::kill(pid, c.sinal), 0);
    const int status = espera(pid);
    // ...and gone once it ended, by the signal it was sent.
    ASSERT_NE(status, -1) << "velmar did not stop";
    // A plain exit status would not do: the process must report that it was ended by the signal it
    // was sent.
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sinal);
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    EXPECT_EQ(read("stdout.txt"), "");
    // tmp is removed so the next case starts without it.
    fs::remove_all(tmp);
  }
}

TEST_F(VelmarProgram, BadUsageIsStatusTwoAndHelpIsZero) {
  // The same options serve the "no command" case, which must still fail as usage.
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
    // Each case must end with status 2, a message that starts with "velmar: " and contains
    // "usage:" on standard error, and nothing on standard output.
    const Saida s = run(c.args, "pw\n");
    EXPECT_EQ(s.status, 2) << s.err;
    EXPECT_EQ(s.err.rfind("velmar: ", 0), 0u) << s.err;
    EXPECT_NE(s.err.find("usage:"), std::string::npos);
    EXPECT_EQ(s.out, "");
  }
  // --help after a command still prints the usage on standard output, including the exit statuses,
  // and exits 0.
  const Saida ajuda = run({"list", "--help"});
  EXPECT_EQ(ajuda.status, 0);
  EXPECT_EQ(ajuda.out.rfind("usage:", 0), 0u) << ajuda.out;
  EXPECT_NE(ajuda.out.find("Exit status: 0 done"), std::string::npos);
  EXPECT_EQ(ajuda.err, "");
}

}  // namespace
