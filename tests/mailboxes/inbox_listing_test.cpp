// The inbox's query without its window, through a session controller: the
// pages into the model through a private work file, the running count, the
// caption, the initial sort and automatic marks, the empty and error texts
// and when each is shown, the first query with automatic reception, a
// script's filters. Against the real exchange server; hostile pages from a
// scripted peer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../support/controller_fixture.h"
#include "../support/exchange_server.h"
#include "../support/scripted_boxes.h"
#include "../support/scripted_peer.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/inbox_listing.h"
#include "mailboxes/inbox_model.h"
#include "session/cliente_engine.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;

// Records what a window would show, and looks into the queries folder each
// time the count changes (that is, while the query runs).
class RecordingHost : public HeadlessInboxListingHost {
 public:
  // The base call keeps the host's own status text up to date. Each text is then recorded in
  // order, and the queries folder is scanned on every call. Status texts arrive page by page while
  // the query runs, so this is how a work file that is deleted at the end can still be seen. The
  // map is keyed by file name, so seeing the same file on several pages leaves one entry.
  void showStatus(const std::string& text) override {
    HeadlessInboxListingHost::showStatus(text);
    statuses.push_back(text);
    if (!folder.empty() && fs::is_directory(folder))
      for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().filename() != "alheio.$$$") workFiles[e.path().filename().string()] = modeOf(e.path());
  }
  // Keeps only the nine permission bits of st_mode, for example 0600 for owner read and write. If
  // stat fails, the zero-initialised struct makes the result 0.
  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  // Every text passed to showStatus, in arrival order, including the empty texts that clear the
  // status.
  std::vector<std::string> statuses;
  // Empty until Inbox sets it. While it is empty, showStatus scans nothing.
  fs::path folder;
  std::map<std::string, unsigned> workFiles;  // name -> permission bits
};

// A user logged on through a controller, with the inbox's model and query.
struct Inbox {
  // The members are declared in the order s, model, host, listing, so the listing is built after
  // the controller, model and host it takes by reference. A failed logon throws with the session's
  // error log attached. The date flag is set after p_InicializaFormRx, so the value chosen here is
  // the one the queries use.
  Inbox(int port, const char* user, const char* password) : s(port), listing(*s.controller, model, host) {
    if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user + s.errorLog());
    host.folder = fs::path(s.controller->config().f_ExpandeMacros(cfg().v_DirTmpRx)) / c_PastaConsultas;
    listing.p_InicializaFormRx();
    listing.v_Filtros.v_FlagData = fdAsterisco;
  }
  T_RegCfgCliente& cfg() { return s.controller->config().v_RegCfgCliente; }
  T_Script& script() { return s.controller->script(); }
  // Maps a row order, such as the one f_OrdemInicial returns, to the rows' subjects, so an order
  // can be compared as readable text.
  std::vector<std::string> subjects(const std::vector<std::size_t>& order) const {
    std::vector<std::string> r;
    for (std::size_t row : order) r.push_back(model.entry(row).v_Assunto);
    return r;
  }
  ControllerSession s;
  InboxModel model;
  RecordingHost host;
  // Declared last on purpose: moving it above s, model or host would hand the constructor
  // references to objects not yet built.
  InboxListing listing;
};

class InboxListingTest : public ::testing::Test {
 protected:
  // The presenter takes ownership of the boxes. The raw pointer is kept so a test can read the
  // texts shown and queue answers to questions.
  void SetUp() override {
    auto owned = std::make_unique<test::ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // Removing the presenter ends the life of the boxes, so the raw pointer is never used past this
  // test.
  void TearDown() override { setMessagePresenter(nullptr); }
  // Writes the attachment once, beside the server's data folder, then has the server's admin tool
  // deliver `count` copies from the administrator account to the user account. Because the ASSERT
  // sits in a void helper, a failure returns only from this helper; the caller goes on.
  void deliver(int count, const std::string& subject = "Assunto") {
    const fs::path file = server.dataDir().parent_path() / "relatorio.txt";
    if (!fs::exists(file)) std::ofstream(file) << "conteúdo\n";
    ASSERT_EQ(server.admin({"deliver", "DEMO", ExchangeServer::kAdmin, ExchangeServer::kUser, file.string(),
                            "--subject", subject, "--count", std::to_string(count)}),
              0)
        << server.log();
  }
  ExchangeServer server;
  test::ScriptedBoxes* boxes = nullptr;
};

TEST_F(InboxListingTest, EightyFilesArriveInThreePagesThroughAPrivateWorkFile) {
  deliver(80);
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // Marks every loaded not-received row, which is why all 80 rows end up marked.
  bruno.cfg().v_SelecAutomatNaoRx = true;
  // Someone else's file in the queries folder is left alone.
  fs::create_directories(bruno.host.folder);
  // Its name is the one RecordingHost skips, so it never counts as a work file. The test later
  // checks it is still there.
  std::ofstream(bruno.host.folder / "alheio.$$$") << "x";

  ASSERT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Rows) << bruno.s.errorLog();
  ASSERT_EQ(bruno.model.rowCount(), 80u);
  EXPECT_EQ(bruno.listing.v_QtdArquivos, 80u);
  std::set<std::int32_t> isns;
  for (const T_RegItemListaArquivos& e : bruno.model.entries()) isns.insert(e.v_IsnArquivo);
  EXPECT_EQ(isns.size(), 80u);
  // The running count, page by page, then the marks of the loaded list.
  ASSERT_GE(bruno.host.statuses.size(), 5u);  // cleared at creation and at the start of the query
  const std::vector<std::string> counts(bruno.host.statuses.begin() + 2, bruno.host.statuses.begin() + 5);
  EXPECT_EQ(counts, (std::vector<std::string>{"35 arquivos...", "70 arquivos...", "80 arquivos..."}));
  // The final status puts the marked count next to the total. Here both are 80.
  EXPECT_EQ(bruno.host.v_Status, "80 Arquivos Selecionados (Total de arquivos: 80)");
  EXPECT_EQ(bruno.model.marks().v_QtdMarcados(), 80u);
  EXPECT_EQ(bruno.host.v_Caption, "Arquivos disponíveis para 'BRUNO'");
  EXPECT_FALSE(bruno.host.v_Querying);
  EXPECT_FALSE(bruno.listing.v_Recebendo);
  EXPECT_TRUE(bruno.listing.messages().empty());
  // One work file was seen while the pages arrived, readable by its owner
  // alone; afterwards only the other file is left.
  ASSERT_EQ(bruno.host.workFiles.size(), 1u);
  // 0600 means read and write for the owner and nothing for anyone else.
  EXPECT_EQ(bruno.host.workFiles.begin()->second, 0600u);
  EXPECT_TRUE(bruno.host.workFiles.begin()->first.ends_with(".$$$"));
  // After the query only the foreign file is left: the work file was deleted and the other file
  // was not touched.
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(bruno.host.folder))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"alheio.$$$"});
}

TEST_F(InboxListingTest, WithoutAWorkFolderThePagesGoStraightIntoTheList) {
  deliver(3);
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // A plain file where the work folder should be.
  const fs::path tmp = bruno.host.folder.parent_path();
  fs::create_directories(tmp);
  std::ofstream(bruno.host.folder) << "not a folder";
  ASSERT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Rows);
  EXPECT_EQ(bruno.model.rowCount(), 3u);
  ASSERT_EQ(bruno.listing.messages().size(), 1u);
  // The failure is recorded once and shown once, and the query result stays Rows.
  EXPECT_EQ(bruno.listing.messages()[0].v_Texto, "Erro ao tentar criar pasta de trabalho para consultas");
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Erro ao tentar criar pasta de trabalho para consultas"});
}

TEST_F(InboxListingTest, AnEmptyQueryIsShownOrOnlyRecorded) {
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // Each case sets whether a script is active, whether an empty result counts as an error and
  // whether the script may interact. It also gives the expected outcome: whether the message is
  // shown and whether the script error flag gets set.
  struct Case {
    const char* name;
    bool script, emptyIsError, interact;
    bool shown, scriptError;
  } cases[] = {
      {"no script", false, false, true, true, false},
      {"a script that does not mind", true, false, true, false, false},
      {"a script that counts it as an error", true, true, true, true, true},
      {"the same without interaction", true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The boxes and the error flag carry over from the previous case, so both are reset before
    // each case.
    boxes->shown.clear();
    bruno.script().v_Ativo = c.script;
    bruno.script().v_ErroScript = false;
    bruno.script().Execucao().v_Interagir = c.interact;
    bruno.listing.v_ErroConsultaVazia = c.emptyIsError;
    ASSERT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Empty) << bruno.s.errorLog();
    ASSERT_EQ(bruno.listing.messages().size(), 1u);
    EXPECT_EQ(bruno.listing.messages()[0].v_Texto,
              "Nenhum arquivo disponível na caixa de entrada que atenda aos parâmetros de consulta");
    EXPECT_EQ(bruno.listing.messages()[0].v_Mostrada, c.shown);
    EXPECT_EQ(boxes->shown.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(bruno.script().v_ErroScript, c.scriptError);
  }
  bruno.script().v_Ativo = false;
}

TEST_F(InboxListingTest, AnErrorIsShownOnlyOnceTheWindowWasActivated) {
  deliver(2);
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // Playing another user's role: the question first; No sends nothing.
  bruno.listing.v_Filtros.v_UsuarioLogon = ExchangeServer::kAdmin;
  EXPECT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Cancelled);
  // The role tab is brought forward once, before the question.
  EXPECT_EQ(bruno.host.v_RoleTabShown, 1);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0], "Confirma que nesta transação você fará o papel do usuário \"ANA\"?");
  EXPECT_FALSE(bruno.host.v_Querying);

  // Yes: the server refuses a role to a user who is no administrator.
  for (bool activated : {false, true}) {
    SCOPED_TRACE(activated);
    bruno.s.presenter.shown.clear();
    // Each pass queues one yes for the role confirmation, so that the request is actually sent.
    boxes->answers.push_back(true);
    bruno.listing.v_JahAbriu = activated;
    EXPECT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Failed);
    ASSERT_TRUE(bruno.listing.lastError());
    EXPECT_EQ(bruno.listing.lastError()->v_CodErro, 57);
    ASSERT_EQ(bruno.listing.messages().size(), 1u);
    EXPECT_EQ(bruno.listing.messages()[0].v_Mostrada, activated);
    EXPECT_EQ(bruno.s.presenter.shown.size(), activated ? 1u : 0u);
    EXPECT_EQ(bruno.model.rowCount(), 0u);
  }
  // Blank: reset to oneself, and the files come.
  bruno.listing.v_Filtros.v_UsuarioLogon = " ";
  EXPECT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Rows);
  EXPECT_EQ(bruno.listing.v_Filtros.v_UsuarioLogon, "BRUNO");
}

TEST_F(InboxListingTest, AnIntervalEndingBeforeItsStartIsNotSent) {
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  bruno.listing.v_Filtros.v_FlagData = fdEntre;
  // TDateTime counts days, so the end date is one day before the start. The query is cancelled
  // before any request is made.
  bruno.listing.v_Filtros.v_DataRefFinal = bruno.listing.v_Filtros.v_DataRef - 1;
  EXPECT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Cancelled);
  EXPECT_EQ(boxes->shown, std::vector<std::string>{c_MsgIntervaloInvalido});
  // The invalid-interval box is shown and the end date field gets focus once.
  EXPECT_EQ(bruno.host.v_EndDateFocused, 1);
  EXPECT_FALSE(bruno.host.v_Querying);
}

TEST_F(InboxListingTest, FirstQuerySortsMarksAndReceivesAutomatically) {
  deliver(1, "beta");
  deliver(1, "Charlie");
  deliver(1, "alfa");
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // Only the first sort level is used; -1 switches off the other two. Order 1 on that level means
  // descending.
  bruno.cfg().v_ColunaClassificar = {InboxModel::Subject, -1, -1};
  bruno.cfg().v_OrdemClassificar = {1, 0, 0};
  bruno.cfg().v_FlagDataAut = fdAsterisco;
  int received = 0;
  // Counts how many times the marked rows would be received.
  bruno.listing.v_ReceberMarcados = [&] { ++received; };
  struct Case {
    const char* name;
    bool rxAut, marks, automaticRun;
    int receptions;
  } cases[] = {
      {"automatic reception of the marked rows", true, true, false, 1},
      {"not inside an automatic query run", true, true, true, 0},
      {"nothing marked", true, false, false, 0},
      {"not configured", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received = 0;
    bruno.cfg().v_RxAut = c.rxAut;
    bruno.cfg().v_SelecAutomatNaoRx = c.marks;
    // Reset before each case, so that the check below proves the first query itself sets the
    // not-received status.
    bruno.listing.v_Filtros.v_Status = rxQualquer;
    ASSERT_EQ(bruno.listing.p_ExecutaPrimeiraConsulta(rxNaoRecebido, c.automaticRun), QueryOutcome::Rows);
    EXPECT_EQ(bruno.listing.v_Filtros.v_Status, rxNaoRecebido);
    EXPECT_EQ(received, c.receptions);
    EXPECT_EQ(bruno.model.marks().v_QtdMarcados(), c.marks ? 3u : 0u);
  }
  // The host was given one sort level: subject, descending.
  EXPECT_EQ(bruno.host.v_SortLevels, (std::vector<std::pair<std::size_t, bool>>{{InboxModel::Subject, true}}));
  // Sorting descending without regard to case puts charlie, then beta, then alfa.
  EXPECT_EQ(bruno.subjects(f_OrdemInicial(bruno.model, bruno.cfg())),
            (std::vector<std::string>{"Charlie", "beta", "alfa"}));
}

TEST_F(InboxListingTest, AScriptEntrySetsItsFiltersAndMarksAll) {
  deliver(2, "um");
  Inbox bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const std::string folder = (bruno.s.root / "recebidos").string();
  InboxListing::ScriptFilters entry;
  entry.v_StatusRx = rxQualquer;
  entry.v_RefArquivo = "*.txt";
  entry.v_Origem = ExchangeServer::kAdmin;
  entry.v_FlagData = fdMenorIgual;
  // With fdMenorIgual and a date one day ahead, both files just delivered fall within the limit.
  entry.v_Data = nowDateTime() + 1;
  entry.v_DiretDnload = folder;
  // A value left from an earlier filter, which applying the script entry must clear.
  bruno.listing.v_Filtros.v_Assunto = "left from before";
  bruno.listing.p_AplicaFiltrosScript(entry);
  EXPECT_EQ(bruno.listing.v_Filtros.v_Assunto, "");
  // The destination becomes the logged-on user and the origin the entry's sender. The download
  // folder gains a trailing slash, both in the configuration and in the filters.
  EXPECT_EQ(bruno.listing.v_Filtros.v_Destino, "BRUNO");
  EXPECT_EQ(bruno.listing.v_Filtros.v_Origem, "ANA");
  EXPECT_FALSE(bruno.listing.v_Filtros.v_UsaHora);
  EXPECT_EQ(bruno.cfg().v_DirPadraoRx, folder + "/");
  EXPECT_EQ(bruno.listing.v_Filtros.v_Diretorio, folder + "/");
  ASSERT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Rows);
  EXPECT_EQ(bruno.model.rowCount(), 2u);
  // Row 1 now shows the removed text, so p_MarcaTodos leaves it unmarked and marks only row 0.
  bruno.model.setStateText(1, c_ArquivoRemovido);
  bruno.listing.p_MarcaTodos();
  EXPECT_EQ(bruno.model.markedRows(), std::vector<std::size_t>{0});

  // No delivered file matches this pattern, so the same entry with it gives an empty result.
  entry.v_RefArquivo = "*.pdf";
  bruno.listing.p_AplicaFiltrosScript(entry);
  EXPECT_EQ(bruno.listing.p_ConsultaArq(), QueryOutcome::Empty);
}

// ---- Hostile pages through the listing ----

TEST_F(InboxListingTest, AHostilePageEndsTheQueryAndLeavesNoWorkFile) {
  // The scripted peer answers every request with the same list reply, whose count field is 36 and
  // whose other fields are left at their defaults.
  test::ScriptedPeer peer([](const test::PedidoRecebido&) -> std::optional<test::RespostaRoteiro> {
    auto page = std::make_unique<T_RespListaArquivos>();
    page->v_Quantidade = 36;
    return test::ScriptedPeer::resposta('0', *page);
  });
  ControllerSession s(peer.port());
  ASSERT_TRUE(s.controller->logon("ANA", "x", "DEMO")) << s.errorLog();
  InboxModel model;
  RecordingHost host;
  InboxListing listing(*s.controller, model, host);
  listing.p_InicializaFormRx();
  // Set as if the window had been opened, so the failure takes the path that shows the message.
  listing.v_JahAbriu = true;
  EXPECT_EQ(listing.p_ConsultaArq(), QueryOutcome::Failed);
  ASSERT_TRUE(listing.lastError());
  // The query stops at this page with code 66 and loads no rows.
  EXPECT_EQ(listing.lastError()->v_CodErro, 66);
  EXPECT_EQ(model.rowCount(), 0u);
  // The queries folder was created for the query, but it is empty now: the work file is removed on
  // failure too.
  const fs::path folder = fs::path(s.controller->config().f_ExpandeMacros(
                              s.controller->config().v_RegCfgCliente.v_DirTmpRx)) /
                          c_PastaConsultas;
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

// ---- Pure rules ----

TEST(InboxInitialSort, LevelsRunFromTheThirdToTheFirst) {
  // Levels are read from the third slot to the first, and a slot holding -1 is skipped. Take
  // columns {3,5,-1} with orders {1,0,0}: the third slot is skipped, then column 5 is added
  // ascending and column 3 descending, giving {5,false} then {3,true}. In the last case column 22
  // is past 21 and is dropped.
  T_RegCfgCliente cfg;
  struct Case {
    std::array<std::int8_t, 3> columns;
    std::array<std::uint8_t, 3> orders;
    std::vector<std::pair<std::size_t, bool>> levels;
  } cases[] = {
      {{-1, -1, -1}, {0, 0, 0}, {}},
      {{3, 5, -1}, {1, 0, 0}, {{5, false}, {3, true}}},
      {{2, 22, 0}, {0, 1, 1}, {{0, true}, {2, false}}},  // past column 21: left out
  };
  for (const Case& c : cases) {
    cfg.v_ColunaClassificar = c.columns;
    cfg.v_OrdemClassificar = c.orders;
    EXPECT_EQ(f_ClassificacaoInicial(cfg), c.levels);
  }
  // The first level is the main key, the next ones break its ties.
  InboxModel m;
  // Rows with sender and size (B,1), (A,2), (B,3), (A,4). Sender ascending, then size descending,
  // gives the A rows 3 and 1 and then the B rows 2 and 0. This confirms the first level is the
  // main key and the second only breaks its ties.
  std::vector<T_RegItemListaArquivos> rows(4);
  const char* senders[] = {"B", "A", "B", "A"};
  const std::uint32_t sizes[] = {1, 2, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) rows[i].v_Origem = senders[i], rows[i].v_Tamanho = sizes[i];
  m.setEntries(rows);
  cfg.v_ColunaClassificar = {InboxModel::Sender, InboxModel::Size, -1};
  cfg.v_OrdemClassificar = {0, 1, 0};
  EXPECT_EQ(f_OrdemInicial(m, cfg), (std::vector<std::size_t>{3, 1, 2, 0}));
}

TEST(InboxModelRows, NotReceivedRowsMarkedAndStateTextsKeptPerRow) {
  std::vector<T_RegItemListaArquivos> rows(3);
  rows[0].v_Status = c_EstadoLiberado;
  rows[1].v_Status = c_EstadoNaoRecebido;
  rows[2].v_Status = c_EstadoRecebido;
  InboxModel m;
  // With the flag, only not-received rows are marked, which here is row 1 alone.
  m.setEntries(rows, true);
  EXPECT_EQ(m.markedRows(), std::vector<std::size_t>{1});
  // A state text replaces what the user-state column shows for that row. The status-code column
  // still shows the entry's own status.
  m.setStateText(2, "*Recebido Ok*");
  EXPECT_EQ(m.cellText(2, InboxModel::UserState), "*Recebido Ok*");
  EXPECT_EQ(m.cellText(1, InboxModel::UserState), "Não Recebido");
  EXPECT_EQ(m.cellText(2, InboxModel::StatusCode), "1");  // the entry itself is kept
  // Loading the entries again without the flag clears the marks and the state texts, so row 2
  // shows its default text once more.
  m.setEntries(rows);
  EXPECT_TRUE(m.markedRows().empty());
  EXPECT_EQ(m.cellText(2, InboxModel::UserState), "(Já Recebido Antes)");
  // Sort kinds: dates 3, 7, 8, 9, 19; numbers 5, 10, 18; texts the rest.
  for (std::size_t c = 0; c < m.columnCount(); ++c) {
    const ColumnKind expected = (c == 3 || c == 7 || c == 8 || c == 9 || c == 19)   ? ColumnKind::Date
                                : (c == 5 || c == 10 || c == 18) ? ColumnKind::Integer
                                                                 : ColumnKind::Text;
    EXPECT_EQ(m.columns()[c].kind, expected) << c;
  }
}

}  // namespace
}  // namespace velmar
