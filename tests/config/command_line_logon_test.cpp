// Logging on from the command line: how "/ID:" splits, that a typed password
// is blanked in the argument memory, that an empty one is read from a pipe
// on standard input, and that "Nova Janela" hands the password to a real
// child process on its standard input and never among its arguments.

#include "config/command_line_logon.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "../support/temp_folder.h"
#include "common/program_launch.h"

namespace velmar {
namespace {

// Input case is ignored and every part comes back upper-cased, including non-ASCII letters. User
// and password end at commas. The context follows a space or a second comma and may itself contain
// spaces. Surrounding quotes are stripped first.
TEST(CommandLineLogon, IdentificationSplitsIntoUserPasswordAndContext) {
  struct Case {
    const char* valor;
    IdentificacaoParametro esperado;
  } cases[] = {
      {"joao,senha matriz", {"JOAO", "SENHA", "MATRIZ"}},
      {"joao,senha,matriz", {"JOAO", "SENHA", "MATRIZ"}},
      {"\"joao,senha matriz\"", {"JOAO", "SENHA", "MATRIZ"}},
      {"joao,,matriz", {"JOAO", "", "MATRIZ"}},
      {"joao,senha", {"JOAO", "SENHA", ""}},
      {"joão", {"JOÃO", "", ""}},
      {"joao,s,x y", {"JOAO", "S", "X Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valor);
    const IdentificacaoParametro id = f_SeparaIdentificacao(c.valor);
    EXPECT_EQ(id.usuario, c.esperado.usuario);
    EXPECT_EQ(id.senha, c.esperado.senha);
    EXPECT_EQ(id.contexto, c.esperado.contexto);
  }
}

// Arguments in writable memory, as a process gets them.
struct Argv {
  // The pointers come from the strings' own buffers, so args must never be resized after
  // construction. The trailing null matches what a process receives, and argc leaves it out.
  explicit Argv(std::vector<std::string> a) : args(std::move(a)) {
    for (auto& s : args) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(args.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> args;
  std::vector<char*> ptrs;
};

class Pipe {
 public:
  // Closing the write end after the content lets a reader see end of input once the content is
  // consumed.
  explicit Pipe(const std::string& content) {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    if (::write(fds_[1], content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      throw std::runtime_error("write");
    ::close(fds_[1]);
  }
  ~Pipe() { ::close(fds_[0]); }
  int fd() const { return fds_[0]; }
  // Makes a single read of up to 256 bytes, which is enough to show what the code under test left
  // in the pipe.
  std::string rest() const {
    char buf[256];
    const ssize_t n = ::read(fds_[0], buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

 private:
  int fds_[2];
};

TEST(CommandLineLogon, ATypedPasswordIsBlankedAndAnEmptyOneComesFromThePipe) {
  {
    // /id: and /sa: match without regard to case. Each password is overwritten in place with one
    // '*' per character ("Segredo" becomes seven stars), while quotes and the rest of the argument
    // stay.
    Argv a({"velmarcl", "/id:\"joao,Segredo matriz\"", "/sa:outra"});
    Pipe in("from-pipe\n");
    T_Script script;
    p_LeIdentificacaoParametros(a.argc(), a.argv(), script, in.fd());
    EXPECT_TRUE(script.v_IdParam);
    EXPECT_TRUE(script.Identificacao().v_Ativa);
    EXPECT_EQ(script.Identificacao().v_Usuario, "JOAO");
    EXPECT_EQ(script.Identificacao().v_Senha, "SEGREDO");
    EXPECT_EQ(script.Identificacao().v_Contexto, "MATRIZ");
    EXPECT_EQ(script.Identificacao().v_SenhaAlternativa, "OUTRA");
    EXPECT_STREQ(a.argv()[1], "/id:\"joao,******* matriz\"");
    EXPECT_STREQ(a.argv()[2], "/sa:*****");
    EXPECT_EQ(in.rest(), "from-pipe\n");  // a typed password leaves the input alone
  }
  {
    Argv a({"velmarcl", "/ID:joao,,matriz"});
    // An empty password between the commas makes the code read one line from the pipe. The CRLF is
    // dropped, case is kept unlike a typed password, and the second line stays unread.
    Pipe in("Mixed Case pw\r\nnext line\n");
    T_Script script;
    p_LeIdentificacaoParametros(a.argc(), a.argv(), script, in.fd());
    EXPECT_EQ(script.Identificacao().v_Senha, "Mixed Case pw");
    EXPECT_EQ(script.Identificacao().v_Contexto, "MATRIZ");
    EXPECT_EQ(in.rest(), "next line\n");  // one line only
  }
  {
    // Standard input that is no pipe (a terminal, a file) is not read.
    test::TempFolder dir;
    const std::string file = dir.write("input", "not a password\n");
    const int fd = ::open(file.c_str(), O_RDONLY);
    Argv a({"velmarcl", "/ID:joao"});
    T_Script script;
    // The descriptor is a regular file, so it is left unread and the password stays empty.
    p_LeIdentificacaoParametros(a.argc(), a.argv(), script, fd);
    EXPECT_EQ(script.Identificacao().v_Usuario, "JOAO");
    EXPECT_EQ(script.Identificacao().v_Senha, "");
    ::close(fd);
  }
  {
    Argv a({"velmarcl", "/CFG:x.ini"});
    T_Script script;
    // With no /ID argument, standard input is never needed, so -1 is passed as the descriptor.
    p_LeIdentificacaoParametros(a.argc(), a.argv(), script, -1);
    EXPECT_FALSE(script.v_IdParam);
    EXPECT_FALSE(script.Identificacao().v_Ativa);
  }
}

// Only /CFG-style file options and /CHAVES count as a plain start. Any identification, script
// option, bare script file or /C configuration switch does not.
TEST(CommandLineLogon, OnlyAPlainStartHandsOverToARunningInstance) {
  struct Case {
    std::vector<std::string> args;
    bool plain;
  } cases[] = {
      {{}, true},
      {{"/CFG:Filial.ini"}, true},
      {{"/c:/home/ana/x.ini", "/CHAVES"}, true},
      {{"/ID:joao,,matriz"}, false},
      {{"/id:joao"}, false},
      {{"/Script:/tmp/a.scr"}, false},
      {{"rodada.scr"}, false},
      {{"/C"}, false},
      {{"/C=3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(f_PartidaSimples(c.args), c.plain);
  }
}

TEST(CommandLineLogon, NewInstanceArgumentsCarryNoPassword) {
  // The password is dropped and user and context are joined as /ID:user,,context. The empty middle
  // makes the new instance read the password from standard input. Empty fields produce no argument
  // at all.
  EXPECT_EQ(f_ArgumentosNovaInstancia({"/opt/velmarcl", "JOAO", "pw", "MATRIZ", "/home/ana/Filial.ini"}),
            (std::vector<std::string>{"/opt/velmarcl", "/ID:JOAO,,MATRIZ", "/CFG:/home/ana/Filial.ini"}));
  EXPECT_EQ(f_ArgumentosNovaInstancia({"/opt/velmarcl", "", "", "", ""}), std::vector<std::string>{"/opt/velmarcl"});
  // Without a program named, this program's own executable.
  const auto own = f_ArgumentosNovaInstancia({"", "", "", "", ""});
  ASSERT_EQ(own.size(), 1u);
  // The test binary is named config_tests, so an empty program name resolves to the running
  // executable.
  EXPECT_TRUE(own[0].ends_with("/config_tests")) << own[0];
}

// Runs the logon probe and reads its report through a FIFO: the report is
// complete when the probe closes it.
class LogonProbe : public ::testing::Test {
 protected:
  test::TempFolder dir;
  std::string fifo = dir.path("report");

  // The FIFO is opened non-blocking before the probe starts, because a blocking open for reading
  // would wait for a writer. O_CLOEXEC keeps the descriptor out of the child.
  void SetUp() override {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("VELMAR_PROBE_REPORT", fifo.c_str(), 1);
    reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    ::close(reader_);
    ::unsetenv("VELMAR_PROBE_REPORT");
  }

  // Reads until the probe closes its end or timeoutMs runs out. With a non-blocking FIFO, a read
  // of 0 before any data may just mean no writer has opened yet. End of report is therefore taken
  // only after data was seen or poll reported a hangup. Lines are key=value, and a later duplicate
  // overwrites an earlier one.
  std::map<std::string, std::string> report(int timeoutMs = 10000) {
    std::string text;
    bool writerSeen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{reader_, POLLIN, 0};
      // Timeouts and errors loop back so the remaining time is recomputed.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(reader_, buf, sizeof buf);
      if (n > 0) {
        writerSeen = true;
        text.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 && (writerSeen || (p.revents & POLLHUP))) {
        break;
      }
    }
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
  }

  int reader_ = -1;
};

TEST_F(LogonProbe, NewWindowPassesThePasswordOnStandardInputOnly) {
  const std::string password = "s3cr3t Pass";
  // Neither the before nor the after command line the probe reports may hold the password, which
  // reaches the probe only through its standard input.
  ASSERT_EQ(p_AtivaVelmarCl({LOGON_PROBE, "JOAO", password, "MATRIZ", "/home/ana/Filial.ini"}), 0);
  auto r = report();
  EXPECT_EQ(r["user"], "JOAO");
  EXPECT_EQ(r["password"], password);
  EXPECT_EQ(r["context"], "MATRIZ");
  EXPECT_EQ(r["idparam"], "1");
  EXPECT_NE(r["before"].find("/ID:JOAO,,MATRIZ /CFG:/home/ana/Filial.ini"), std::string::npos) << r["before"];
  EXPECT_EQ(r["before"].find("s3cr3t"), std::string::npos) << r["before"];
  EXPECT_EQ(r["after"].find("s3cr3t"), std::string::npos) << r["after"];
}

TEST_F(LogonProbe, APasswordTypedOnTheCommandLineLeavesItsProcessCommandLine) {
  // Here the password is typed on the command line, so it shows in before. after must show it
  // blanked with seven stars, and the piped text is ignored.
  ASSERT_EQ(f_ExecutaComEntrada({LOGON_PROBE, "/ID:joao,segredo matriz"}, "ignored\n"), 0);
  auto r = report();
  EXPECT_EQ(r["password"], "SEGREDO");
  EXPECT_NE(r["before"].find("segredo"), std::string::npos) << r["before"];
  EXPECT_EQ(r["after"].find("segredo"), std::string::npos) << r["after"];
  EXPECT_NE(r["after"].find("/ID:joao,******* matriz"), std::string::npos) << r["after"];
}

TEST_F(LogonProbe, AProgramThatCannotStartIsReported) {
  // The path lies in the empty temp folder and does not exist, so the launch must report a nonzero
  // result.
  EXPECT_NE(p_AtivaVelmarCl({dir.path("missing"), "JOAO", "pw", "MATRIZ", ""}), 0);
}

}  // namespace
}  // namespace velmar
