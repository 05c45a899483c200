// The inbox window driven as a user drives it, against the exchange server:
// the first query after the window opens shows the waiting files, Enter on
// the list receives the marked ones; the filter bar's purge button, the
// folder field's leave rule, and the removed rows that never stay marked;
// who received a file, forwarding it to another user, and the clipboard's
// received files.

#include "gui/inbox_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTreeView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "common/event_wait.h"
#include "common/message_box.h"
#include "gui/list_table_model.h"
#include "gui/outbox_properties_dialog.h"
#include "gui/who_received_dialog.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "session/cliente_engine.h"
#include "modal_driver.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;

// Each test runs against a live ExchangeServer. BRUNO's session and transfers are fixture members,
// while ANA's sessions are created and dropped inside helpers and tests.
class InboxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<test::ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
  }
  void TearDown() override {
    // A QPointer becomes null if the window was already destroyed, and deleting null does nothing,
    // so this works whether or not openAsBruno ran.
    delete window.data();
    setMessagePresenter(nullptr);
  }

  // ANA sends `names` to BRUNO.
  void sendToBruno(const std::vector<std::string>& names) {
    ControllerSession ana(server.port());
    SessionTransfers transfers(*ana.controller);
    // ANA logs on with the admin account, so kAdmin is ANA's code throughout.
    ASSERT_TRUE(ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword));
    for (const std::string& name : names) {
      const std::filesystem::path file = ana.root / name;
      // Later tests read back the contents "conteúdo de <name>" and the subject "Assunto <name>"
      // from received files and dialogs.
      test::writeFile(file, "conte\u00FAdo de " + name);
      SendRequest request;
      request.path = file.string();
      request.subject = "Assunto " + name;
      request.addressees = {ExchangeServer::kUser};
      // A non-zero code stops the helper and attaches ANA's error log.
      ASSERT_EQ(sendFile(*ana.controller, request).code, 0) << ana.errorLog();
    }
  }
  // BRUNO's inbox opened; the first query has ended.
  void openAsBruno() {
    // The configuration is set before logon and before the window exists, so the first query
    // already uses the receive folder and automatic marking.
    T_RegCfgCliente& cfg = bruno.controller->config().v_RegCfgCliente;
    cfg.v_DirPadraoRx = rxFolder.string();
    cfg.v_FlagDataAut = 6;
    cfg.v_SelecAutomatNaoRx = true;
    // The folder is created up front because the folder field test expects it kept and shown with
    // a trailing slash.
    std::filesystem::create_directories(rxFolder);
    ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
    window = new TfrListaRx(*bruno.controller, {});
    // The spy is attached before show(), so a query that ends while the window is showing is still
    // counted; waitUntil allows ten seconds.
    QSignalSpy queried(window.data(), &TfrListaRx::queryEnded);
    window->resize(1000, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return queried.count() > 0; }, 10000)) << "no first query";
  }
  // The shown row holding `name`, or -1.
  int rowOf(const QString& name) {
    // Only shown rows are searched, so the result indexes the table model, not the inbox model.
    for (int r = 0; r < window->tableModel().rowCount(); ++r)
      if (cell(r, InboxModel::Name) == name) return r;
    return -1;
  }
  QString cell(int shownRow, InboxModel::Column column) {
    return window->tableModel().index(shownRow, static_cast<int>(column)).data().toString();
  }

  ExchangeServer server;
  // Members initialise in declaration order. server must come before bruno, which takes its port,
  // and bruno before brunoTransfers and rxFolder.
  ControllerSession bruno{server.port()};
  SessionTransfers brunoTransfers{*bruno.controller};
  std::filesystem::path rxFolder = bruno.root / "Recebidos";
  test::ScriptedBoxes* boxes = nullptr;
  QPointer<TfrListaRx> window;
};

TEST_F(InboxWindow, FirstQueryShowsTheWaitingFilesAndEnterReceivesTheMarkedOnes) {
  sendToBruno({"a.txt", "b.txt", "c.txt"});
  openAsBruno();
  ASSERT_EQ(window->tableModel().rowCount(), 3);
  EXPECT_TRUE(window->v_JahAbriu());
  EXPECT_FALSE(window->pnAguarde()->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Arquivos dispon\u00EDveis para 'BRUNO'"));
  // Not yet received, so marked (v_SelecAutomatNaoRx).
  EXPECT_EQ(window->model().marks().v_QtdMarcados(), 3u);

  // The user unticks the second row, then presses Enter on the list.
  const int bRow = cell(0, InboxModel::Name) == "b.txt" ? 0 : cell(1, InboxModel::Name) == "b.txt" ? 1 : 2;
  window->tableModel().clickCheck(bRow, false);
  window->lvArquivos()->setFocus();
  // While the reception runs the filter bar and the folder field are off.
  bool sawBusy = false, filtersOnWhileBusy = false;
  // The timer polls every millisecond while Return is handled. The test expects it to fire during
  // the reception, and records any moment when v_Recebendo is set and either input is enabled.
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!window->v_Recebendo()) return;
    sawBusy = true;
    filtersOnWhileBusy |= window->filterBar()->isEnabled() || window->edDiretorio()->isEnabled();
  });
  probe.start();
  QTest::keyClick(window->lvArquivos(), Qt::Key_Return);
  probe.stop();
  EXPECT_TRUE(sawBusy);
  EXPECT_FALSE(filtersOnWhileBusy);
  EXPECT_TRUE(window->filterBar()->isEnabled());
  EXPECT_TRUE(window->edDiretorio()->isEnabled());

  // Two files are received, a.txt and c.txt, because b.txt was unticked.
  EXPECT_EQ(window->lastReception().v_QtdRxOk, 2);
  EXPECT_EQ(window->lastReception().v_QtdRxErro, 0);
  EXPECT_EQ(test::readFile(rxFolder / "a.txt"), "conte\u00FAdo de a.txt");
  EXPECT_EQ(test::readFile(rxFolder / "c.txt"), "conte\u00FAdo de c.txt");
  EXPECT_FALSE(std::filesystem::exists(rxFolder / "b.txt"));
  // Each row's user state is checked: b.txt keeps "Não Recebido" and the others show "*Recebido
  // Ok*".
  for (int r = 0; r < 3; ++r) {
    const bool isB = r == bRow;
    EXPECT_EQ(cell(r, InboxModel::UserState), isB ? QStringLiteral("N\u00E3o Recebido") : QStringLiteral("*Recebido Ok*"))
        << cell(r, InboxModel::Name).toStdString();
  }
  EXPECT_EQ(window->model().marks().v_QtdMarcados(), 0u);
  ASSERT_FALSE(boxes->shown.empty());
  // rfind with position 0 only tests whether the last box starts with the success text.
  EXPECT_EQ(boxes->shown.back().rfind("Recep\u00E7\u00E3o executada com sucesso", 0), 0u) << boxes->shown.back();

  // "Atualizar" again: only b.txt still waits.
  ASSERT_TRUE(window->perform(Command::RefreshButton));
  ASSERT_EQ(window->tableModel().rowCount(), 1);
  EXPECT_EQ(cell(0, InboxModel::Name), QStringLiteral("b.txt"));
}

TEST_F(InboxWindow, FilterFieldsReachTheServer) {
  sendToBruno({"relatorio.pdf", "planilha.csv"});
  openAsBruno();
  ASSERT_EQ(window->tableModel().rowCount(), 2);
  // Tab 1 holds the file reference field. The typed pattern must reach the server, which returns
  // only the .csv file.
  window->pcFiltros()->setCurrentIndex(1);
  window->edRefArquivo()->setFocus();
  window->edRefArquivo()->selectAll();
  QTest::keyClicks(window->edRefArquivo(), "*.csv");
  ASSERT_EQ(window->p_ConsultaArq(), QueryOutcome::Rows);
  ASSERT_EQ(window->tableModel().rowCount(), 1);
  EXPECT_EQ(cell(0, InboxModel::Name), QStringLiteral("planilha.csv"));
}

TEST_F(InboxWindow, PurgeFiltersOnlyWhileInPurgeIsTicked) {
  openAsBruno();
  // Tab 2 holds the search checkboxes. Clicks land at x=4 to hit each box rather than its label.
  window->pcFiltros()->setCurrentIndex(2);
  QCheckBox* purge = window->ckPesquisaExpurgo();
  QCheckBox* old = window->ckPesquisaHistorico();
  EXPECT_FALSE(window->btFiltrosExpurgo()->isEnabled());
  QTest::mouseClick(old, Qt::LeftButton, {}, QPoint(4, old->height() / 2));
  ASSERT_TRUE(old->isChecked());
  QTest::mouseClick(purge, Qt::LeftButton, {}, QPoint(4, purge->height() / 2));
  EXPECT_TRUE(purge->isChecked());
  EXPECT_FALSE(old->isChecked()) << "ticking \"Em expurgo\" unticks \"Antigos\"";
  EXPECT_TRUE(window->btFiltrosExpurgo()->isEnabled());
  QTest::mouseClick(purge, Qt::LeftButton, {}, QPoint(4, purge->height() / 2));
  EXPECT_FALSE(window->btFiltrosExpurgo()->isEnabled());
}

TEST_F(InboxWindow, FolderFieldKeepsOnlyExistingFolders) {
  openAsBruno();
  QLineEdit* folder = window->edDiretorio();
  // The field starts as the configured receive folder plus a trailing slash.
  const QString before = folder->text();
  EXPECT_EQ(before, QString::fromStdString(rxFolder.string() + "/"));
  struct Case {
    std::string typed;
    std::string shown;  // after leaving
  };
  const std::filesystem::path other = bruno.root / "Outra";
  std::filesystem::create_directories(other);
  // In order: a missing folder reverts to the last valid one, an existing folder is kept with a
  // slash added, and an empty field keeps the previous value, here Outra/.
  const Case cases[] = {
      {(bruno.root / "NaoExiste").string(), rxFolder.string() + "/"},
      {other.string(), other.string() + "/"},
      {"", other.string() + "/"},
  };
  for (const Case& c : cases) {
    folder->setFocus();
    folder->selectAll();
    // Delete clears the selected text, so the empty case leaves the field blank.
    QTest::keyClick(folder, Qt::Key_Delete);
    QTest::keyClicks(folder, QString::fromStdString(c.typed));
    window->edAssunto()->setFocus();  // leaves the folder field
    EXPECT_EQ(folder->text().toStdString(), c.shown) << c.typed;
  }
  // The accepted folder is also written into the configuration, slash included.
  EXPECT_EQ(bruno.controller->config().v_RegCfgCliente.v_DirPadraoRx, other.string() + "/");
}

TEST_F(InboxWindow, RemovedRowsDoNotStayMarked) {
  sendToBruno({"a.txt", "b.txt"});
  openAsBruno();
  // Model row 0 is marked removed directly, and its mark must drop at once.
  window->model().setStateText(0, "*Arquivo Removido*");
  EXPECT_FALSE(window->model().marks().marked(0));
  // With two rows, model row 0 is shown at row 0 if shown row 0 maps to it, otherwise at row 1.
  const int removedShown = window->tableModel().listRow(0) == 0 ? 0 : 1;
  window->tableModel().clickCheck(removedShown, false);
  EXPECT_FALSE(window->model().marks().marked(0)) << "clicking a removed row leaves it unmarked";
  // Selecting all still skips the removed row while marking the other one.
  window->tableModel().p_SelecionarTodos(true);
  EXPECT_FALSE(window->model().marks().marked(0));
  EXPECT_TRUE(window->model().marks().marked(1));
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

TEST_F(InboxWindow, WhoReceivedListsTheReceiversOfTheFocusedFile) {
  sendToBruno({"a.txt", "b.txt"});
  openAsBruno();
  ASSERT_EQ(window->tableModel().rowCount(), 2);
  // Only a.txt is received, so a.txt is expected to have one receiver, BRUNO, and b.txt none.
  window->tableModel().clickCheck(rowOf("b.txt"), false);  // only a.txt received
  window->lvArquivos()->setFocus();
  QTest::keyClick(window->lvArquivos(), Qt::Key_Return);
  ASSERT_EQ(window->lastReception().v_QtdRxOk, 1);

  const struct {
    const char* name;
    bool received;
  } cases[] = {{"a.txt", true}, {"b.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The box list is cleared per case so the b.txt case can check that it holds only
    // c_MsgSemQuemRecebeu.
    boxes->shown.clear();
    window->lvArquivos()->setCurrentIndex(window->tableModel().index(rowOf(c.name), 0));
    bool seen = false;
    // The first callable checks the dialog and closes it; the second callable is d->fetched().
    test::ModalStep<TfrQuemRecebeu> step(
        [&](TfrQuemRecebeu* d) {
          seen = true;
          EXPECT_EQ(d->windowTitle(), QStringLiteral("Usu\u00E1rios que j\u00E1 receberam o arquivo abaixo"));
          EXPECT_FALSE(d->pnAguarde()->isVisible());
          const QAbstractItemModel* top = d->lvArquivo()->model();
          ASSERT_EQ(top->rowCount(), 1);
          EXPECT_EQ(top->index(0, InboxModel::Name).data().toString(), QString::fromUtf8(c.name));
          EXPECT_EQ(top->headerData(InboxModel::Isn, Qt::Horizontal).toString(), QStringLiteral("ISN"));
          const QAbstractItemModel* users = d->lvUsuarios()->model();
          // A file with receivers gets an active list on white; a file without receivers gets an
          // inactive list on grey.
          EXPECT_EQ(d->listActive(), c.received);
          EXPECT_EQ(d->lvUsuarios()->palette().color(QPalette::Base),
                    c.received ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
          if (c.received) {
            EXPECT_EQ(users->rowCount(), 1);
            EXPECT_EQ(users->index(0, WhoReceivedModel::Code).data().toString(), QStringLiteral("BRUNO"));
            EXPECT_FALSE(users->index(0, WhoReceivedModel::When).data().toString().isEmpty());
            EXPECT_EQ(users->index(0, WhoReceivedModel::Remark).data().toString(), QString());
          } else {
            EXPECT_EQ(users->rowCount(), 0);
            EXPECT_EQ(boxes->shown, std::vector<std::string>{c_MsgSemQuemRecebeu});
          }
          // The inbox is off while the dialog fetched, and back on after.
          EXPECT_FALSE(window->v_Recebendo());
          // Closing through miFechar ends the dialog, so perform() returns and seen can be
          // checked.
          d->miFechar()->trigger();
        },
        [](TfrQuemRecebeu* d) { return d->fetched(); });
    ASSERT_TRUE(window->perform(Command::FileWhoReceived));
    EXPECT_TRUE(seen);
  }

  // Without a focused row: the text, no dialog.
  boxes->shown.clear();
  // With no current row, perform still reports the command handled but only shows "Selecione
  // Arquivo...".
  window->lvArquivos()->setCurrentIndex(QModelIndex());
  ASSERT_TRUE(window->perform(Command::FileWhoReceived));
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Selecione Arquivo..."});
}

TEST_F(InboxWindow, ForwardingReachesTheOtherUsersMailbox) {
  sendToBruno({"encaminhar.txt"});
  openAsBruno();
  ASSERT_EQ(window->tableModel().rowCount(), 1);
  window->lvArquivos()->setCurrentIndex(window->tableModel().index(0, 0));
  // The dialog is expected to propose the logon response's default addressee before the test
  // retypes it.
  const std::string proposed = bruno.controller->engine().session.v_RegRespLogon.v_UserDestPadrao;
  test::ModalStep<TfrAltInfoTx> step([&](TfrAltInfoTx* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Encaminhar arquivo"));
    EXPECT_EQ(d->edNome()->text(), QStringLiteral("encaminhar.txt"));
    EXPECT_EQ(d->edAssunto()->text(), QStringLiteral("Assunto encaminhar.txt"));
    EXPECT_TRUE(d->edAssunto()->isReadOnly());
    EXPECT_FALSE(d->folderGroup()->isVisible());
    EXPECT_EQ(d->edDestino()->text().toStdString(), proposed);
    d->edDestino()->clear();
    d->edDestino()->setFocus();
    // The name is typed in lower case; delivery is then checked under kAdmin, ANA's account.
    QTest::keyClicks(d->edDestino(), "ana");
    QTest::mouseClick(d->btOk(), Qt::LeftButton);
  });
  ASSERT_TRUE(window->perform(Command::FileForward));
  EXPECT_TRUE(window->lastOperation().started);
  EXPECT_EQ(window->lastOperation().ok, 1);
  EXPECT_EQ(window->lastOperation().errors, 0);

  ControllerSession ana(server.port());
  ASSERT_TRUE(ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword));
  t_FiltrosConsulta filters;
  filters.v_Destinatario = ExchangeServer::kAdmin;
  filters.v_StatusUsuario = 0;
  InboxModel anaInbox;
  // queryInbox returns a value only on failure, so no value means the query succeeded and filled
  // anaInbox.
  ASSERT_FALSE(queryInbox(*ana.controller, filters, anaInbox).has_value()) << ana.errorLog();
  ASSERT_EQ(anaInbox.rowCount(), 1u);
  EXPECT_EQ(anaInbox.entry(0).v_NomeArquivo, "encaminhar.txt");
}

// mimeData may be null, so it is checked before asking for URLs.
bool clipboardHasUrls() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasUrls();
}

TEST_F(InboxWindow, ClipboardCommandsReceiveTheMarkedFilesAsAFileList) {
  sendToBruno({"copia.txt"});
  openAsBruno();
  // The one waiting file starts marked by automatic selection, so the copy commands have a target.
  ASSERT_EQ(window->model().marks().v_QtdMarcados(), 1u);
  // The clipboard is cleared so that only the commands below can put URLs there.
  QGuiApplication::clipboard()->clear();

  // The file has no protocol data: nothing to copy.
  boxes->shown.clear();
  // With no protocol data, the command shows the box and leaves the clipboard without URLs.
  ASSERT_TRUE(window->perform(Command::EditCopyProtocols));
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"N\u00E3o h\u00E1 arquivo selecionado que possua protocolo"});
  EXPECT_FALSE(clipboardHasUrls());

  // The file itself: received into the drop folder, its URL on the clipboard.
  ASSERT_TRUE(window->perform(Command::EditCopy));
  ASSERT_TRUE(clipboardHasUrls());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_EQ(data->urls().size(), 1);
  // The URL must point to a received copy inside a ~VelmarCl_Drop folder that holds the sent
  // contents.
  const std::filesystem::path received = data->urls().front().toLocalFile().toStdString();
  EXPECT_EQ(received.filename(), "copia.txt");
  EXPECT_EQ(received.parent_path().filename(), "~VelmarCl_Drop");
  EXPECT_EQ(test::readFile(received), "conte\u00FAdo de copia.txt");
  EXPECT_TRUE(data->text().contains(QStringLiteral("copia.txt")));

  // An empty list: the text, the clipboard left alone.
  ASSERT_TRUE(window->perform(Command::RefreshButton));
  // EditCopy received the file, so the refreshed list is expected to be empty.
  ASSERT_EQ(window->tableModel().rowCount(), 0);
  boxes->shown.clear();
  ASSERT_TRUE(window->perform(Command::EditCopy));
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Selecione antes o(s) arquivo(s)"});
  // The URL from the earlier copy is still there, because an empty list leaves the clipboard
  // untouched.
  EXPECT_TRUE(clipboardHasUrls());
}

}  // namespace
}  // namespace velmar
