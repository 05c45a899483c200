/*
 * Tests EventLogs, which writes dated one-line entries to the event, error and transfer logs named
 * by LogSettings or by the running script. The fixture gives it three callbacks. One resolver
 * replaces a leading "<Logs>" with the temporary folder and turns "\" into "/". A sink collects
 * warning texts, and a fixed clock makes every line's prefix predictable. Tests call setSettings
 * again after each change to cfg.
 */
#include "session/event_logs.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "config/script_state.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

using test::readFile;

class EventLogsTest : public ::testing::Test {
 protected:
  // Configured names use the "<Logs>" macro and "\" separators, as stored.
  EventLogs makeLogs() {
    // Each call builds a new EventLogs over the fixture's script, folder and warnings.
    return EventLogs(
        script,
        [this](const std::string& name) {
          std::string path = name;
          // substr(6) drops the six characters of "<Logs>" but keeps the following "\", which the
          // next line turns into a separator.
          if (path.rfind("<Logs>", 0) == 0) path = dir.string() + path.substr(6);
          std::replace(path.begin(), path.end(), '\\', '/');
          return fs::path(path);
        },
        [this](const std::string& text) { warnings.push_back(text); },
        [] { return CivilTime{2024, 3, 5, 7, 8, 9, 0}; });
  }

  // Members start in declaration order, so folder exists before dir reads its path.
  const test::TempFolder folder;
  const fs::path dir = folder.path();
  T_Script script;
  LogSettings cfg;
  std::vector<std::string> warnings;
};

// Header placed at the top of a newly created transfer log.
const std::string kHeader =
    "DATA       HORARIO  USUARIO_DE_ORIGEM        USUARIO_DE_DESTINO       "
    "DATA_DE_ENTRADA     NOME_DO_ARQUIVO\r\n";

TEST_F(EventLogsTest, LineIsDatedWindows1252OnOneLine) {
  const EventLogs logs = makeLogs();
  const fs::path file = dir / "a.log";
  // A tab becomes "|" and each "\r" or "\n" becomes "|", so the text stays on one line. With true,
  // "DATA       HORARIO  " takes the place of the date and is just as wide.
  logs.p_Log(file, "Conexão\tfechada\r\npelo servidor");
  logs.p_Log(file, "cabeçalho", true);
  EXPECT_EQ(readFile(file),
            "05/03/2024 07:08:09 Conex\xE3o|fechada||pelo servidor\r\n"
            "DATA       HORARIO  cabe\xE7" "alho\r\n");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(EventLogsTest, AppendsWithoutTruncatingAndCreatesTheFolder) {
  const EventLogs logs = makeLogs();
  // Two missing folder levels are created by the first write, and the second write appends.
  const fs::path file = dir / "novo" / "pasta" / "x.log";
  logs.p_Log(file, "um");
  logs.p_Log(file, "dois");
  EXPECT_EQ(readFile(file), "05/03/2024 07:08:09 um\r\n05/03/2024 07:08:09 dois\r\n");
}

TEST_F(EventLogsTest, ConcurrentWritersNeverSplitALine) {
  const EventLogs logs = makeLogs();
  const fs::path file = dir / "c.log";
  const std::string a(700, 'a'), b(700, 'b');
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) logs.p_Log(file, text);
  };
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  std::istringstream in(readFile(file));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // getline strips only "\n", so the expected lines end in "\r".
    EXPECT_TRUE(line == "05/03/2024 07:08:09 " + a + "\r" ||
                line == "05/03/2024 07:08:09 " + b + "\r");
  }
  EXPECT_EQ(count, 400);
}

TEST_F(EventLogsTest, EventsLogFollowsItsSwitchUnlessObligatory) {
  EventLogs logs = makeLogs();
  cfg.v_ArqEventos = "<Logs>\\Eventos.log";
  logs.setSettings(cfg);
  // With the switch off, p_LogEventos writes nothing, yet p_LogEventosObrigatorios still writes to
  // the same file.
  logs.p_LogEventos("ignorado");
  EXPECT_FALSE(fs::exists(dir / "Eventos.log"));
  logs.p_LogEventosObrigatorios("sempre");
  cfg.v_LogEventos = true;
  logs.setSettings(cfg);
  logs.p_LogEventos("ligado");
  EXPECT_EQ(readFile(dir / "Eventos.log"),
            "05/03/2024 07:08:09 sempre\r\n05/03/2024 07:08:09 ligado\r\n");
}

TEST_F(EventLogsTest, ScriptErrorLogReplacesTheConfiguredOneEvenWhenOff) {
  EventLogs logs = makeLogs();
  cfg.v_ArqErros = "<Logs>\\Erros.log";
  logs.setSettings(cfg);
  logs.p_LogErros("desligado");
  EXPECT_FALSE(fs::exists(dir / "Erros.log"));

  cfg.v_LogErros = true;
  logs.setSettings(cfg);
  logs.p_LogErros("configurado");
  // Once the script names an error log, lines go only to it and no longer to the configured file.
  // This continues after the switch is turned off.
  script.Execucao().v_ArqLogErros = "<Logs>\\script\\erros.txt";
  logs.p_LogErros("do script");
  EXPECT_EQ(readFile(dir / "Erros.log"), "05/03/2024 07:08:09 configurado\r\n");
  EXPECT_EQ(readFile(dir / "script" / "erros.txt"), "05/03/2024 07:08:09 do script\r\n");

  cfg.v_LogErros = false;
  logs.setSettings(cfg);
  logs.p_LogErros("ainda do script");
  EXPECT_EQ(readFile(dir / "script" / "erros.txt"),
            "05/03/2024 07:08:09 do script\r\n05/03/2024 07:08:09 ainda do script\r\n");
}

TEST_F(EventLogsTest, TransferLogsGetAHeaderOnlyWhenNew) {
  EventLogs logs = makeLogs();
  cfg.v_GeraLogTx = true;
  cfg.v_ArqLogTx = "<Logs>\\LogTx.log";
  cfg.v_GeraLogRx = true;
  cfg.v_ArqLogRx = "<Logs>\\LogRx.log";
  logs.setSettings(cfg);
  {
    // The existing receive log keeps its content and gets no header. The new transmit log gets the
    // header once, before its first line.
    std::ofstream existing(dir / "LogRx.log", std::ios::binary);
    existing << "antiga\r\n";
  }
  logs.p_LogTransmissao("linha 1");
  logs.p_LogTransmissao("linha 2");
  logs.p_LogRecepcao("recebido");
  EXPECT_EQ(readFile(dir / "LogTx.log"), kHeader + "05/03/2024 07:08:09 linha 1\r\n" +
                                         "05/03/2024 07:08:09 linha 2\r\n");
  EXPECT_EQ(readFile(dir / "LogRx.log"), "antiga\r\n05/03/2024 07:08:09 recebido\r\n");
  // The header's columns stand over a record line's fields.
  EXPECT_EQ(kHeader.find("USUARIO_DE_DESTINO"), 20u + 25u);
  EXPECT_EQ(kHeader.find("NOME_DO_ARQUIVO"), 20u + 25u + 25u + 20u);
  // A record: sender and destination in 25 columns each (a longer code is
  // cut), the entry date-time, the file name.
  const TDateTime entrada = *encodeDateTime({2024, 3, 5, 7, 8, 9});
  const std::string linha = transferLogLine("ANA", std::string(30, 'D'), entrada, "/rx/a.txt");
  // "ANA" is padded with 22 spaces to 25 columns, and the 30 'D's are cut to 25. The entry date is
  // followed by one space, then the file name.
  EXPECT_EQ(linha, "ANA" + std::string(22, ' ') + std::string(25, 'D') + "05/03/2024 07:08:09 /rx/a.txt");
}

TEST_F(EventLogsTest, ScriptTransferLogsAreWrittenInAddition) {
  EventLogs logs = makeLogs();
  script.CaixaSaida().v_ArqLogTransmissao = "<Logs>\\script_tx.log";
  script.CaixaEntrada().v_ArqLogRecepcao = "<Logs>\\LogRx.log";
  cfg.v_ArqLogTx = "<Logs>\\LogTx.log";
  cfg.v_GeraLogRx = true;
  cfg.v_ArqLogRx = "<Logs>\\LogRx.log";
  logs.setSettings(cfg);
  logs.p_LogTransmissao("enviado");
  logs.p_LogRecepcao("recebido");
  EXPECT_EQ(readFile(dir / "script_tx.log"), kHeader + "05/03/2024 07:08:09 enviado\r\n");
  // The configured transmit log stays unwritten while v_GeraLogTx is off, while the script's log
  // is still written.
  EXPECT_FALSE(fs::exists(dir / "LogTx.log"));
  // The script naming the configured file itself gets each line once.
  EXPECT_EQ(readFile(dir / "LogRx.log"), kHeader + "05/03/2024 07:08:09 recebido\r\n");

  cfg.v_GeraLogTx = true;
  logs.setSettings(cfg);
  logs.p_LogTransmissao("de novo");
  EXPECT_EQ(readFile(dir / "script_tx.log"), kHeader + "05/03/2024 07:08:09 enviado\r\n" +
                                             "05/03/2024 07:08:09 de novo\r\n");
  EXPECT_EQ(readFile(dir / "LogTx.log"), kHeader + "05/03/2024 07:08:09 de novo\r\n");
}

TEST_F(EventLogsTest, FailuresAreReportedNeverThrown) {
  EventLogs logs = makeLogs();
  fs::create_directories(dir / "pasta.log");
  // The failure goes to the warning sink as "errno - Erro gravando log path" and nothing is
  // thrown.
  logs.p_Log(dir / "pasta.log", "x");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], std::to_string(EISDIR) + " - Erro gravando log " +
                             (dir / "pasta.log").string());

  // When the resolver throws, the warning names the configured name as it was stored.
  EventLogs throwing(
      script, [](const std::string&) -> fs::path { throw std::runtime_error("macro"); },
      [this](const std::string& text) { warnings.push_back(text); });
  cfg.v_LogErros = true;
  cfg.v_ArqErros = "<Logs>\\Erros.log";
  throwing.setSettings(cfg);
  EXPECT_NO_THROW(throwing.p_LogErros("x"));
  EXPECT_EQ(warnings.back(), "Exceção gravando log <Logs>\\Erros.log");

  // Even a warning sink that throws must not let p_Log throw.
  EventLogs silent(script, [](const std::string& s) { return fs::path(s); },
                   [](const std::string&) { throw std::runtime_error("aviso"); });
  EXPECT_NO_THROW(silent.p_Log(dir / "pasta.log", "x"));
}

// Every switch is on but every name is empty, so nothing is created and no warning is given.
TEST_F(EventLogsTest, EmptyFileNamesWriteNothing) {
  EventLogs logs = makeLogs();
  cfg.v_LogEventos = true;
  cfg.v_LogErros = true;
  cfg.v_GeraLogTx = true;
  cfg.v_GeraLogRx = true;
  logs.setSettings(cfg);
  logs.p_LogEventos("x");
  logs.p_LogErros("x");
  logs.p_LogTransmissao("x");
  logs.p_LogRecepcao("x");
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace velmar
