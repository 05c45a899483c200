/*
 * Tests ErrorReporter, which turns error codes into ErrorValue pairs of number and description and
 * decides from script and automatic-query state whether a message may be shown. It writes each
 * reported error to the error log through EventLogs and marks the script run as failed. A fixture
 * makes a temporary folder, points the error log into it and records shown messages instead of
 * opening dialogs. Tests change EngineErrorState and T_Script fields between calls, and the
 * reporter's next call reflects them.
 */
#include "session/error_reporting.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "common/message_box.h"
#include "config/script_state.h"
#include "session/event_logs.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// One recorded message: text, kind and caption as passed to show.
struct Shown {
  std::string text;
  MessageKind kind;
  std::string caption;
};

class RecordingPresenter : public MessagePresenter {
 public:
  // Records the message and answers Close; the width and alignment arguments are ignored.
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int,
                     MessageAlignment) override {
    shown.push_back({text, kind, caption});
    return MessageResult::Close;
  }
  std::vector<Shown> shown;
};

class ErrorReportingTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX suffix inside pattern's own buffer, so pattern then names the new
  // folder. A null return stops the test before the error log is pointed anywhere.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "error_reporting_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    LogSettings settings;
    settings.v_LogErros = true;
    settings.v_ArqErros = (dir / "Erros.log").string();
    logs.setSettings(settings);
  }
  // Deletes the folder and every log written in it.
  void TearDown() override { fs::remove_all(dir); }

  // Error log lines without their date prefix.
  std::vector<std::string> logged() const {
    std::ifstream in(dir / "Erros.log", std::ios::binary);
    std::vector<std::string> lines;
    // Each line carries a 20-character date prefix. Because getline strips only "\n", the "\r"
    // stays at the end, so substr(20, size - 21) keeps only the text. For example, a 26-character
    // line yields 5 characters. The file is read as binary, so text stays in the log's own bytes.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20, line.size() - 21));
    return lines;
  }
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (const auto& s : presenter.shown) texts.push_back(s.text);
    return texts;
  }

  fs::path dir;
  T_Script script;
  EngineErrorState state;
  RecordingPresenter presenter;
  // Configured names are used as paths unchanged.
  EventLogs logs{script, [](const std::string& name) { return fs::path(name); }};
  // The presenter comes through a callback, so every shown message lands in the fixture's
  // recorder.
  ErrorReporter reporter{state, script, logs, [this]() -> MessagePresenter& { return presenter; }};
};

using Lines = std::vector<std::string>;

TEST_F(ErrorReportingTest, ClientFailureGetsTheTableText) {
  // Looking up a code shows and logs nothing. The unknown code 300 gets a description that begins
  // with its number.
  EXPECT_EQ(reporter.p_Erro(ErrorCode::Cancelled), (ErrorValue{4, "Operação Cancelada"}));
  EXPECT_EQ(reporter.p_Erro(static_cast<ErrorCode>(300)).v_Descricao,
            "300 - Codigo de erro desconhecido (ou versão módulo cliente desatualizada)");
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(logged().empty());
}

TEST_F(ErrorReportingTest, BrokenExchangeTurnsAnyFailureIntoACommunicationError) {
  // With v_ErroComm set, p_Erro ignores the code it was given and returns 65 with the TCP text
  // appended. That description is also logged.
  state.v_ErroComm = true;
  state.v_MsgErroTcp = "Conexão reinicializada pelo servidor";
  EXPECT_EQ(reporter.p_Erro(ErrorCode::Cancelled),
            (ErrorValue{65, "Erro de comunicação Conexão reinicializada pelo servidor"}));
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(logged(), Lines{"Erro de comunica\xE7\xE3o Conex\xE3o reinicializada pelo servidor"});
}

TEST_F(ErrorReportingTest, AdditionalTextIsCutShownWhenAskedAndAlwaysLogged) {
  const ErrorValue quiet =
      reporter.p_ErroAdicional(ErrorCode::InvalidDataReceived, false, "Tamanho Info pacote: 20000");
  EXPECT_EQ(quiet, (ErrorValue{66, "Erro - Dados Inválidos Recebidos Tamanho Info pacote: 20000"}));
  EXPECT_TRUE(presenter.shown.empty());

  // 400 characters of extra text push the description past 255, so it is cut to 255. It is shown
  // as a warning titled "Atenção", and both calls are logged, which makes two lines.
  const ErrorValue loud = reporter.p_ErroAdicional(ErrorCode::ProtocolDataSend, true, std::string(400, 'x'));
  EXPECT_EQ(loud.v_Descricao.size(), 255u);
  EXPECT_EQ(loud.v_Descricao.rfind("Erro no envio dos dados do protocolo x", 0), 0u);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, loud.v_Descricao);
  EXPECT_EQ(presenter.shown[0].kind, MessageKind::Warning);
  EXPECT_EQ(presenter.shown[0].caption, "Atenção");
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(ErrorReportingTest, ReportShowsLogsAndMarksTheRun) {
  state.v_TipoErroScript = 2;
  // Shown text is "number - description (extra)", and the parentheses are left out when extra is
  // empty. The second call is not asked to show and is only logged. v_UltMsgErro keeps the first
  // report's text, and the run takes error type 2 from the state.
  reporter.p_TrataErroEx({13, "Erro Destinatário Não Existe"}, "FULANO", true);
  reporter.p_TrataErroEx({4, "Operação Cancelada"}, "", false);
  EXPECT_EQ(shownTexts(), Lines{"13 - Erro Destinatário Não Existe (FULANO)"});
  EXPECT_EQ(logged(), (Lines{"13 - Erro Destinat\xE1rio N\xE3o Existe (FULANO)",
                             "4 - Opera\xE7\xE3o Cancelada"}));
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_EQ(script.v_TipoErroScript, 2);
  EXPECT_EQ(script.v_UltMsgErro, "13 - Erro Destinatário Não Existe (FULANO)");
}

TEST_F(ErrorReportingTest, MessagesFollowTheInteractionRule) {
  const struct {
    bool scriptActive, scriptInteracts, automaticQuery, askedToShow, shown;
  } cases[] = {
      {false, false, false, true, true},   // no script: the user is there
      {false, false, false, false, false}, // caller asked for no message
      {true, true, false, true, true},     // interactive script
      {true, false, false, true, false},   // unattended script
      {false, false, true, true, false},   // automatic inbox query
      {true, true, true, true, false},
  };
  // A message appears only when asked and f_PodeMostrar holds: no script or an interacting script,
  // and no automatic query. The last row is an interactive script during an automatic query, so it
  // shows nothing.
  for (const auto& c : cases) {
    presenter.shown.clear();
    script.v_Ativo = c.scriptActive;
    script.Execucao().v_Interagir = c.scriptInteracts;
    state.v_ConsultandoAut = c.automaticQuery;
    const std::size_t before = logged().size();
    reporter.p_TrataErroEx({5, "Arquivo Não Encontrado"}, "", c.askedToShow);
    EXPECT_EQ(presenter.shown.size(), c.shown ? 1u : 0u)
        << c.scriptActive << c.scriptInteracts << c.automaticQuery << c.askedToShow;
    EXPECT_EQ(logged().size(), before + 1);  // logged whatever the rule says
    EXPECT_EQ(reporter.f_PodeMostrar(),
              (!c.scriptActive || c.scriptInteracts) && !c.automaticQuery);
  }
}

TEST_F(ErrorReportingTest, EmptyQueryIsReportedWithTheCallersText) {
  // For code 20 the caller's text replaces the description; any other code keeps its own.
  reporter.p_TrataErroConsulta({20, "Não há dados para a consulta"}, "Nenhum recibo disponível");
  reporter.p_TrataErroConsulta({15, "Erro Acesso Tabela Arquivos"}, "Nenhum recibo disponível");
  EXPECT_EQ(shownTexts(), (Lines{"20 - Nenhum recibo disponível",
                                 "15 - Erro Acesso Tabela Arquivos"}));
}

TEST_F(ErrorReportingTest, CodesTheCallerAcceptsAreNotErrors) {
  const ErrorCodeSet emptyList{20};
  // A code in the accepted set returns false and touches nothing: no message, no log line, no
  // script mark. Any other code is reported and returns true.
  EXPECT_FALSE(reporter.f_TrataErro(emptyList, {20, "Não há dados para a consulta"}));
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(logged().empty());
  EXPECT_FALSE(script.v_ErroScript);

  EXPECT_TRUE(reporter.f_TrataErro(emptyList, {12, "Erro na Pesquisa - Parâmetros Inválidos"}));
  // 276 would be 20 if the set wrapped at a byte.
  const ErrorCodeSet wide{20, 276};
  // The reporter always puts the code in front, even when the description already begins with it.
  EXPECT_TRUE(reporter.f_TrataErro(wide, {276, "276 - Codigo"}));
  EXPECT_EQ(shownTexts(), (Lines{"12 - Erro na Pesquisa - Parâmetros Inválidos",
                                 "276 - 276 - Codigo"}));
  EXPECT_EQ(logged().size(), 2u);
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_EQ(script.v_UltMsgErro, "12 - Erro na Pesquisa - Parâmetros Inválidos");
}

TEST_F(ErrorReportingTest, LogWriteFailuresAreShownOnlyWhenTheUserMayBeTold) {
  // A folder with the log file's name makes the write fail with EISDIR.
  fs::create_directories(dir / "pasta.log");
  // This EventLogs sends its warnings through p_Mostra, so a log write failure obeys the same rule
  // for showing messages.
  const EventLogs failing(script, [](const std::string& name) { return fs::path(name); },
                          [this](const std::string& text) { reporter.p_Mostra(text); });
  state.v_ConsultandoAut = true;
  failing.p_Log(dir / "pasta.log", "x");
  EXPECT_TRUE(presenter.shown.empty());
  state.v_ConsultandoAut = false;
  failing.p_Log(dir / "pasta.log", "x");
  EXPECT_EQ(shownTexts(), Lines{std::to_string(EISDIR) + " - Erro gravando log " +
                                (dir / "pasta.log").string()});
}

}  // namespace
}  // namespace velmar
