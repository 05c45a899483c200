// The outbox window driven as a user drives it: keys in the destination
// field, adding by typing a path and Enter, drops and pastes of file lists,
// the popup menu, the properties dialog, the closing question; and the marks
// the core sets (a sent row unmarked) showing in the list.

#include "gui/outbox_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "../support/controller_fixture.h"
#include "../support/scripted_boxes.h"
#include "common/message_box.h"
#include "gui/list_table_model.h"
#include "gui/outbox_properties_dialog.h"
#include "gui/package_dialog.h"
#include "mailboxes/package_contents.h"
#include "mailboxes/package_preparation.h"
#include "modal_driver.h"
#include "session/cliente_engine.h"

namespace velmar {
namespace {

using test::ModalStep;

using test::ScriptedBoxes;

// Each test gets a controller session rooted at session.root and a ScriptedBoxes presenter that
// records every message box and answers questions from a queue. The window is built only by
// open(), so a test can set the logon state, the services and the config before the window reads
// them.
class OutboxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presenter is handed over as a unique_ptr, but a raw pointer is kept so tests can queue
    // answers and read the boxes shown; it stays valid until TearDown replaces the presenter.
    auto owned = std::make_unique<ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
    T_RegCfgCliente& cfg = session.controller->config().v_RegCfgCliente;
    cfg.v_DirPadraoTx = (session.root / "Enviar").string();
    cfg.v_DirMsgTx = (session.root / "MsgTx").string();
    cfg.v_AssuntoPadrao = "Assunto padr\u00E3o";
    cfg.v_MetodoCompact = mcAuto;
    // ClosingWithMarkedRowsAsksToSend checks that this list file is absent while the window is
    // still open. It also checks that a new window loads the marked rows from it.
    listFile = session.root / "Orv/Velmarion/VelmarCl.LCS";
    // Each logon request only bumps a counter, so a test can see that a transmission asked for the
    // logon without any dialog appearing.
    services.logonDialog = [this] { ++logonDialogs; };
  }
  void TearDown() override {
    // Deleting through the QPointer is harmless when the window has already destroyed itself on
    // close, because the pointer is then null. The window goes before the presenter is removed.
    delete window.data();
    setMessagePresenter(nullptr);
  }

  // Each call builds a new window on the same list file. Calling it again after a close shows what
  // a fresh window loads.
  void open() {
    window = new TfrListaTx(*session.controller, listFile, services);
    window->resize(900, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  // Only the engine's session fields change; an open window is not refreshed, so tests call this
  // before open() or call p_PreencheCamposLogado afterwards. Passing true gives an editable
  // destination field, and false gives a read-only one with its button hidden. The split limit is
  // 1 << 30 = 1073741824 bytes.
  void logOn(bool chooseAddressees) {
    TfrCliente& engine = session.controller->engine();
    engine.session.v_Logado = true;
    engine.session.v_RegLogonEnvia.v_CodUsr = "ANA";
    engine.session.v_RegRespLogon.v_UserDestPadrao = "BRUNO";
    engine.session.v_RegRespLogon.v_ArvoreUserDestino = chooseAddressees;
    engine.session.v_RegRespLogon.v_LimiteTamArqFragmentar = std::int64_t{1} << 30;
  }
  // Puts a row straight into the model, skipping the window's add path. It uses the not-sent
  // state, folder root/docs, and package type "0" unless told otherwise; "2" is used for a package
  // row in PopupMenuEnabling.
  std::size_t addRow(const std::string& name, bool marked, const std::string& type = "0") {
    OutboxRow row;
    row[OutboxColumn::Name] = name;
    row[OutboxColumn::Subject] = "Assunto " + name;
    row[OutboxColumn::Addressees] = "BRUNO";
    row[OutboxColumn::State] = c_NaoEnviado;
    row[OutboxColumn::Folder] = (session.root / "docs").string();
    row[OutboxColumn::PackageType] = type;
    return window->model().appendRow(row, marked);
  }
  // shownRow is a view row. The centre is in viewport coordinates, which is what mouse and
  // context-menu events sent to the viewport expect.
  QPoint cellCentre(int shownRow, int column) {
    QTableView* table = window->lvArquivos();
    return table->visualRect(table->model()->index(shownRow, column)).center();
  }
  // A file of the user's to add.
  std::string userFile(const std::string& relative) {
    const std::filesystem::path file = session.root / relative;
    // Parent folders are created and some text is written, so the file exists and is not empty;
    // the package tests refuse an empty file.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "conte\u00FAdo de " << relative;
    return file.string();
  }
  Qt::CheckState checkShown(int shownRow) {
    // Reads the check state through the table model's column 0, so it tests what the view shows
    // rather than the marks held in the model.
    return window->tableModel().index(shownRow, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
  }

  test::ControllerSession session{1};
  ScriptedBoxes* boxes = nullptr;
  std::filesystem::path listFile;
  OutboxWindowServices services;
  int logonDialogs = 0;
  // The QPointer becomes null once the window is deleted, which lets tests wait for a close to
  // destroy it.
  QPointer<TfrListaTx> window;
};

TEST_F(OutboxWindow, ShowsTheMarksTheModelSets) {
  open();
  addRow("a.txt", true);
  addRow("b.txt", true);
  EXPECT_EQ(checkShown(0), Qt::Checked);
  // Two of two rows are marked, so the status text uses the plural form.
  EXPECT_EQ(window->statusText(), QStringLiteral("2 Arquivos Selecionados (Total de arquivos: 2)"));
  // A transmission unmarks a sent row in the model: the view follows.
  window->model().setMarked(0, false);
  EXPECT_EQ(checkShown(0), Qt::Unchecked);
  EXPECT_EQ(window->statusText(), QStringLiteral("1 Arquivo Selecionado (Total de arquivos: 2)"));
  // A click in the view marks in the model.
  window->tableModel().clickCheck(0, false);
  EXPECT_TRUE(window->model().marks().marked(0));
  // Removing row 0 shifts b.txt into shown row 0. The mark count drops from 2 to 1 along with it,
  // so marks follow rows rather than positions.
  window->model().removeRows({0});
  EXPECT_EQ(window->tableModel().rowCount(), 1);
  EXPECT_EQ(checkShown(0), Qt::Checked);
  EXPECT_EQ(window->model().marks().v_QtdMarcados(), 1u);
}

TEST_F(OutboxWindow, DestinationFieldKeys) {
  // Logging on with an addressee tree before open() gives an enabled, editable field that already
  // holds the default addressee BRUNO.
  logOn(true);
  std::vector<std::string> picked;
  services.pickAddressees = [&picked](const std::string& current) -> std::optional<std::string> {
    picked.push_back(current);
    return std::string("GRUPO1;CARLA");
  };
  open();
  QLineEdit* field = window->edDestino();
  EXPECT_EQ(field->text(), QStringLiteral("BRUNO"));
  EXPECT_TRUE(field->isEnabled());
  EXPECT_FALSE(field->isReadOnly());
  field->clear();
  field->setFocus();
  // Typed letters are uppercased, and spaces, commas and '|' become ';' separators. The leading
  // space produces no empty entry: " ana bruno,carla|d" becomes "ANA;BRUNO;CARLA;D".
  QTest::keyClicks(field, " ana bruno,carla|d");
  EXPECT_EQ(field->text(), QStringLiteral("ANA;BRUNO;CARLA;D"));
  QTest::keyClick(field, Qt::Key_Asterisk);
  EXPECT_EQ(field->text(), QStringLiteral("ANA;BRUNO;CARLA;D;TODOS"));
  field->clear();
  QTest::keyClick(field, '*');
  EXPECT_EQ(field->text(), QStringLiteral("TODOS"));
  // Ctrl+B passes the current text to pickAddressees and replaces the field with what it returns.
  QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(picked, std::vector<std::string>{"TODOS"});
  EXPECT_EQ(field->text(), QStringLiteral("GRUPO1;CARLA"));
}

TEST_F(OutboxWindow, DestinationFieldFollowsTheLogon) {
  open();
  // Before any logon the destination field is disabled and the title carries no user name.
  EXPECT_FALSE(window->edDestino()->isEnabled());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Prepara\u00E7\u00E3o de Arquivos para Envio"));
  logOn(false);
  // logOn changes only the session, so these two calls make the window reread it. The title then
  // names the user ANA.
  window->p_PreencheCamposLogado();
  window->p_AlteraCaptionForm();
  EXPECT_TRUE(window->edDestino()->isEnabled());
  EXPECT_TRUE(window->edDestino()->isReadOnly());
  EXPECT_FALSE(window->btDestino()->isVisible());
  EXPECT_EQ(window->edDestino()->text(), QStringLiteral("BRUNO"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Prepara\u00E7\u00E3o de Arquivos para Envio por 'ANA'"));
  // A read-only field keeps its text whatever is typed; Enter still adds.
  QTest::keyClicks(window->edDestino(), "x,*");
  EXPECT_EQ(window->edDestino()->text(), QStringLiteral("BRUNO"));
}

TEST_F(OutboxWindow, AddsATypedPathOnEnter) {
  logOn(true);
  open();
  // The reference field starts as the default outbox folder followed by the *.* pattern.
  EXPECT_EQ(window->cbRefEntrada()->currentText().toStdString(), (session.root / "Enviar/*.*").string());
  const std::string path = userFile("docs/relatorio final.pdf");
  window->cbRefEntrada()->lineEdit()->clear();
  // The path holds a space and is typed key by key, so the space must reach the reference field
  // unchanged.
  QTest::keyClicks(window->cbRefEntrada()->lineEdit(), QString::fromStdString(path));
  window->edDescricao()->setText(QStringLiteral("Relat\u00F3rio"));
  window->edDestino()->clear();
  QTest::keyClicks(window->edDestino(), "ana,bruno");
  window->edDirDnloadDest()->setText(QStringLiteral("Relatorios"));
  window->ckDirDnloadObrigatorio()->setChecked(true);
  // Enter in the destination field adds the reference using the other fields' current values.
  QTest::keyClick(window->edDestino(), Qt::Key_Return);
  EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front();
  ASSERT_EQ(window->tableModel().rowCount(), 1);
  const OutboxRow& row = window->model().row(0);
  // Only the file name goes into the Name column; the folder is kept in its own column.
  EXPECT_EQ(row[OutboxColumn::Name], "relatorio final.pdf");
  EXPECT_EQ(row[OutboxColumn::Addressees], "ANA;BRUNO");
  EXPECT_EQ(row[OutboxColumn::Subject], "Relat\u00F3rio");
  EXPECT_EQ(row[OutboxColumn::SuggestedFolder], "Relatorios");
  // A checked mandatory box is stored in the row as the text "Sim".
  EXPECT_EQ(row[OutboxColumn::Mandatory], "Sim");
  EXPECT_EQ(row[OutboxColumn::PackageType], "0");
  EXPECT_EQ(checkShown(0), Qt::Checked);
  // The fields are reset after an addition.
  EXPECT_EQ(window->cbRefEntrada()->currentText().toStdString(), (session.root / "Enviar/*.*").string());
  EXPECT_EQ(window->edDescricao()->text(), QStringLiteral("Assunto padr\u00E3o"));

  // A pattern asks first; No adds nothing. A blank reference is refused.
  boxes->answers = {false};
  QTest::keyClick(window->edDestino(), Qt::Key_Return);
  EXPECT_EQ(window->tableModel().rowCount(), 1);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_NE(boxes->shown[0].find("todos os arquivos que seguem a refer\u00EAncia"), std::string::npos);
  // A reference of spaces counts as blank. The add command refuses it with a message and asks no
  // question.
  window->cbRefEntrada()->setEditText(QStringLiteral("  "));
  window->perform(Command::AddButton);
  EXPECT_EQ(boxes->shown.back(), "Por favor, informe Arquivo/Refer\u00EAncia para adicionar.");
  EXPECT_EQ(window->tableModel().rowCount(), 1);
}

TEST_F(OutboxWindow, SeveralChosenFilesAreAddedOneByOne) {
  logOn(true);
  open();
  // Both settings change after open() and still take effect, so the window reads them when it
  // adds. The cipher method gives package type "1".
  session.controller->config().v_RegCfgCliente.v_AdicSelTx = true;
  session.controller->config().v_RegCfgCliente.v_MetodoCompact = mcPacoteCifrado;
  window->p_ReferenciasEscolhidas(
      {QString::fromStdString(userFile("d/a.txt")), QString::fromStdString(userFile("d/b.txt"))});
  ASSERT_EQ(window->model().rowCount(), 2u);
  EXPECT_EQ(window->model().row(0)[OutboxColumn::Name], "a.txt");
  EXPECT_EQ(window->model().row(1)[OutboxColumn::Name], "b.txt");
  EXPECT_EQ(window->model().row(0)[OutboxColumn::PackageType], "1");
  // Each chosen file gets the default addressee BRUNO, since the destination field was not edited.
  EXPECT_EQ(window->model().row(1)[OutboxColumn::Addressees], "BRUNO");
  EXPECT_EQ(window->cbRefEntrada()->count(), 0);  // back to the one-line reference
}

TEST_F(OutboxWindow, DropAndPasteOfFileLists) {
  logOn(true);
  open();
  const QString one = QString::fromStdString(userFile("d/um.txt"));
  const QString two = QString::fromStdString(userFile("d/dois arquivos.txt"));
  // Each call builds new data with two local files and a web URL between them. The clipboard takes
  // ownership of one instance and the drop uses another.
  auto mime = [&] {
    auto* m = new QMimeData;
    m->setUrls({QUrl::fromLocalFile(one), QUrl(QStringLiteral("https://x/y")), QUrl::fromLocalFile(two)});
    return m;
  };
  QWidget* viewport = window->lvArquivos()->viewport();
  // Drag and drop events only borrow the mime data, so the test keeps ownership here.
  std::unique_ptr<QMimeData> dropped(mime());
  const QPoint at = viewport->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  // The web URL is skipped: only the two local files become rows, in their drop order.
  ASSERT_EQ(window->model().rowCount(), 2u);
  EXPECT_EQ(window->model().row(0)[OutboxColumn::Name], "um.txt");
  EXPECT_EQ(window->model().row(1)[OutboxColumn::Name], "dois arquivos.txt");
  EXPECT_EQ(window->model().row(1)[OutboxColumn::Folder], (session.root / "d").string());

  QMimeData text;
  text.setText(QStringLiteral("nada"));
  QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // The event is marked not accepted before sending, so its state afterwards is the window's
  // answer: text-only data is refused.
  refused.setAccepted(false);
  QApplication::sendEvent(viewport, &refused);
  EXPECT_FALSE(refused.isAccepted());

  QApplication::clipboard()->setMimeData(mime());
  EXPECT_TRUE(window->perform(Command::EditPaste));
  // Pasting the same two files again adds them again, giving 4 rows with no message about
  // duplicates.
  EXPECT_EQ(window->model().rowCount(), 4u);
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(OutboxWindow, PopupMenuEnabling) {
  open();
  // An empty clipboard keeps Paste disabled in the first popup.
  QApplication::clipboard()->clear();
  addRow("a.txt", false);
  addRow("pacote.vpk", false, "2");
  // The context event always goes to row 0's cell; what differs between calls is the current index
  // set first. The menu is hidden after its actions are read, so the next call shows it again.
  auto popup = [this](int shownRow) {
    QTableView* table = window->lvArquivos();
    if (shownRow >= 0) table->setCurrentIndex(table->model()->index(shownRow, 1));
    else table->setCurrentIndex({});
    const QPoint at = cellCentre(0, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    EXPECT_TRUE(window->pmLista()->isVisible());
    std::map<QString, bool> enabled;
    for (QAction* a : window->pmLista()->actions())
      if (!a->isSeparator()) enabled[a->text()] = a->isEnabled();
    window->pmLista()->hide();
    return enabled;
  };
  // With no current row, the row commands are off while clearing and printing the list stay on.
  auto none = popup(-1);
  EXPECT_FALSE(none[QStringLiteral("&Remover da Caixa de Sa\u00EDda")]);
  EXPECT_FALSE(none[QStringLiteral("&Clonar")]);
  EXPECT_FALSE(none[QStringLiteral("Editar/alterar &Propriedades")]);
  EXPECT_TRUE(none[QStringLiteral("&Limpar Caixa de Sa\u00EDda")]);
  EXPECT_TRUE(none[QStringLiteral("Imprimir lista...")]);
  EXPECT_FALSE(none[QStringLiteral("Co&lar")]);
  auto plain = popup(0);
  EXPECT_TRUE(plain[QStringLiteral("&Remover da Caixa de Sa\u00EDda")]);
  EXPECT_TRUE(plain[QStringLiteral("&Clonar")]);
  EXPECT_TRUE(plain[QStringLiteral("Editar/alterar &Propriedades")]);
  EXPECT_FALSE(plain[QStringLiteral("&Mostrar conte\u00FAdo pacote...")]);
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(QStringLiteral("/d/x"))});
  // The clipboard takes this data; a file URL on it enables Paste.
  QApplication::clipboard()->setMimeData(files);
  auto package = popup(1);
  EXPECT_TRUE(package[QStringLiteral("&Mostrar conte\u00FAdo pacote...")]);
  EXPECT_TRUE(package[QStringLiteral("Co&lar")]);

  // Clone keeps the mark and focuses the copy; the contents of a plain row
  // are refused with a message.
  window->model().setMarked(0, true);
  window->lvArquivos()->setCurrentIndex(window->tableModel().index(0, 1));
  // The clone goes to the end of the list, index 2, after the two rows added above.
  EXPECT_TRUE(window->perform(Command::FileClone));
  ASSERT_EQ(window->model().rowCount(), 3u);
  EXPECT_TRUE(window->model().marks().marked(2));
  EXPECT_EQ(window->focusedRow(), std::optional<std::size_t>(2));
  // Row 0 has package type "0", so listing its contents is refused with a message.
  window->p_MostrarConteudoPacote(0);
  EXPECT_EQ(boxes->shown.back(), "N\u00E3o \u00E9 arquivo de pacote!");
}

TEST_F(OutboxWindow, PropertiesDialogRefusesABlankSubject) {
  open();
  addRow("a.txt", true);
  // The step is created before the double click that opens the dialog. Its timer polls inside the
  // dialog's own event loop and acts once the dialog is active.
  ModalStep<TfrAltInfoTx> edit([this](TfrAltInfoTx* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edi\u00E7\u00E3o das Propriedades"));
    EXPECT_EQ(d->edNome()->text(), QStringLiteral("a.txt"));
    EXPECT_TRUE(d->edNome()->isReadOnly());
    EXPECT_FALSE(d->edDirDnload()->isEnabled());
    d->edAssunto()->clear();
    // A blank subject keeps the dialog open and shows a message. The blank destination is then
    // refused the same way.
    QTest::mouseClick(d->btOk(), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(boxes->shown.back(), "Por favor, informe o Assunto para o arquivo.");
    d->edDestino()->clear();
    QTest::mouseClick(d->btOk(), Qt::LeftButton);
    EXPECT_EQ(boxes->shown.back(), "Por favor, informe o Destinat\u00E1rio para o arquivo.");
    // The typed addressees get the same separator and uppercase handling as the outbox field,
    // giving "CARLA;DAVI".
    QTest::keyClicks(d->edDestino(), "carla,davi");
    QTest::keyClicks(d->edAssunto(), "Novo assunto");
    // Checking the suggest-folder box enables the folder field, which was disabled for a row with
    // no suggested folder.
    QTest::mouseClick(d->ckSugerirDir(), Qt::LeftButton);
    EXPECT_TRUE(d->edDirDnload()->isEnabled());
    d->edDirDnload()->setText(QStringLiteral("Entrada"));
    d->rbObrigatorio()->setChecked(true);
    QTest::mouseClick(d->btOk(), Qt::LeftButton);
  });
  // A widget's double click is a press and release, then the double click.
  QTest::mouseClick(window->lvArquivos()->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
  QTest::mouseDClick(window->lvArquivos()->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
  // done() is true only if the step found and drove the dialog; its destructor also checks this.
  ASSERT_TRUE(edit.done());
  const OutboxRow& row = window->model().row(0);
  EXPECT_EQ(row[OutboxColumn::Subject], "Novo assunto");
  EXPECT_EQ(row[OutboxColumn::Addressees], "CARLA;DAVI");
  EXPECT_EQ(row[OutboxColumn::SuggestedFolder], "Entrada");
  EXPECT_EQ(row[OutboxColumn::Mandatory], "Sim");
  // Only the two refusals were shown; the final OK raised no box.
  EXPECT_EQ(boxes->shown.size(), 2u);
}

TEST_F(OutboxWindow, FolderBoxesNeedAFolderAndFixingAsks) {
  open();
  // Both boxes stay disabled while the download folder field is empty.
  EXPECT_FALSE(window->ckFixarDirDnload()->isEnabled());
  EXPECT_FALSE(window->ckDirDnloadObrigatorio()->isEnabled());
  window->edDirDnloadDest()->setText(QStringLiteral("Relatorios"));
  EXPECT_TRUE(window->ckFixarDirDnload()->isEnabled());
  EXPECT_TRUE(window->ckDirDnloadObrigatorio()->isEnabled());
  // The first check is answered No: the box unchecks itself and the config keeps false. The second
  // is answered Yes: the box stays checked and the folder text is written to the config.
  boxes->answers = {false, true};
  window->ckFixarDirDnload()->setChecked(true);
  EXPECT_FALSE(window->ckFixarDirDnload()->isChecked());
  EXPECT_FALSE(session.controller->config().v_RegCfgCliente.v_FixarDirDnLoadRemoto);
  window->ckFixarDirDnload()->setChecked(true);
  EXPECT_TRUE(window->ckFixarDirDnload()->isChecked());
  const T_RegCfgCliente& cfg = session.controller->config().v_RegCfgCliente;
  EXPECT_TRUE(cfg.v_FixarDirDnLoadRemoto);
  EXPECT_EQ(cfg.v_DirDnloadRemoto, "Relatorios");
  window->edDirDnloadDest()->clear();
  EXPECT_FALSE(window->ckFixarDirDnload()->isEnabled());
}

TEST_F(OutboxWindow, ClosingWithMarkedRowsAsksToSend) {
  session.controller->config().v_RegCfgCliente.v_CompactaAntes = false;
  open();
  addRow("a.txt", true);
  addRow("b.txt", false);
  boxes->answers = {true};
  // Answering Yes starts a send and refuses the close, so close() returns false and the window
  // stays.
  EXPECT_FALSE(window->close());
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(boxes->shown.back(),
            "H\u00E1 arquivo selecionado na caixa de sa\u00EDda que ainda n\u00E3o foi enviado. Deseja envi\u00E1-los "
            "agora?");
  // The transmission started: not logged on, it asks for the logon first.
  QTRY_COMPARE(logonDialogs, 1);
  // The list is not saved while the window is still open.
  EXPECT_FALSE(std::filesystem::exists(listFile));

  boxes->answers = {false};
  // Answering No lets the close go ahead. The window is then destroyed, which nulls the QPointer,
  // and no second logon is requested.
  EXPECT_TRUE(window->close());
  QTRY_VERIFY(window.isNull());
  EXPECT_EQ(logonDialogs, 1);
  // The next window finds the marked row again.
  open();
  // Only the marked row a.txt comes back in the new window; the unmarked b.txt is not kept.
  ASSERT_EQ(window->model().rowCount(), 1u);
  EXPECT_EQ(window->model().row(0)[OutboxColumn::Name], "a.txt");
  EXPECT_TRUE(window->model().marks().marked(0));
  EXPECT_EQ(checkShown(0), Qt::Checked);
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

TEST_F(OutboxWindow, MainWindowCommandsAndViewStyle) {
  open();
  addRow("a.txt", true);
  addRow("b.txt", false);
  addRow("c.txt", true);
  // Of three rows, a.txt and c.txt are marked, so the state reports 3 rows and 2 marked.
  ChildListState state = window->listState();
  EXPECT_EQ(state.rows, 3);
  EXPECT_EQ(state.marked, 2);
  EXPECT_TRUE(state.outboxCanSend);
  boxes->answers = {true};
  // After the Yes answer, removal takes the marked rows a.txt and c.txt and leaves b.txt.
  EXPECT_TRUE(window->perform(Command::RemoveButton));
  ASSERT_EQ(window->model().rowCount(), 1u);
  EXPECT_EQ(window->model().row(0)[OutboxColumn::Name], "b.txt");
  state = window->listState();
  EXPECT_EQ(state.marked, 0);
  // With the reference empty, the state reports that the outbox cannot send, even though a row
  // remains.
  window->cbRefEntrada()->setEditText({});
  EXPECT_FALSE(window->listState().outboxCanSend);
  EXPECT_TRUE(window->perform(Command::EditSelectAll));  // a list command of the base
  EXPECT_EQ(window->listState().marked, 1);

  // The view style is saved as "1" under Geral/ViewStyleSaidas, and a new window restores it.
  window->setViewStyle(1);
  EXPECT_EQ(session.controller->config().f_LeChave("Geral", "ViewStyleSaidas"), "1");
  boxes->answers = {true};
  EXPECT_TRUE(window->perform(Command::FileClearAll));
  EXPECT_EQ(window->model().rowCount(), 0u);
  // With no rows left, close() asks nothing and succeeds at once.
  EXPECT_TRUE(window->close());
  QTRY_VERIFY(window.isNull());
  open();
  EXPECT_EQ(window->viewMode(), 1);
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// The outbox's package button runs the package dialog on the reference
// field's items; what it packs becomes one row named after the packed file, whose
// contents can be listed from the package itself.
TEST_F(OutboxWindow, ThePackageButtonAddsWhatTheDialogPacked) {
  logOn(true);
  const std::string file = userFile("docs/planilha.csv");
  std::vector<std::string> references;
  // Runs a real package dialog on the reference and passes the window's inUse callback through to
  // it. The result is nullopt unless the dialog is accepted.
  services.preparePackage = [&](const std::string& reference, const std::function<bool(const std::string&)>& inUse)
      -> std::optional<PreparedPackage> {
    references.push_back(reference);
    PackagePreparationSetup setup;
    setup.v_DirTmpRx = (session.root / "tmprx").string();
    setup.v_MetodoCompact = mcPacoteCifrado;
    setup.nameInUse = inUse;
    TfrPreparaPacote dialog(setup, session.controller->script());
    dialog.p_AdicionaArquivosNoPacote(QString::fromStdString(reference));
    // The step must exist before exec() blocks. It waits until the pack button is enabled, then
    // clicks it.
    ModalStep<TfrPreparaPacote> pack([](TfrPreparaPacote* w) { QTest::mouseClick(w->btEmpacotar(), Qt::LeftButton); },
                                     [](TfrPreparaPacote* w) { return w->btEmpacotar()->isEnabled(); });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
  };
  // If any modal dialog is still up after 30 seconds, the watchdog fails the test and closes it,
  // so the run does not hang.
  test::ModalWatchdog watchdog(30000);
  open();
  window->cbRefEntrada()->setEditText(QString::fromStdString(file));
  QTest::mouseClick(window->btPreparaPacote(), Qt::LeftButton);
  ASSERT_EQ(references, std::vector<std::string>{file});
  ASSERT_EQ(window->model().rowCount(), 1u);
  const OutboxRow row = window->model().row(0);  // a copy: adding rows moves them
  EXPECT_EQ(row[OutboxColumn::Name], "planilha.csv");
  EXPECT_EQ(row.packageType(), t_TipoPacote::tpPacoteSimples);
  EXPECT_EQ(row[OutboxColumn::Addressees], "BRUNO");
  // The cipher method gives the row a 56-character key, which is needed later to read the package.
  EXPECT_EQ(row[OutboxColumn::CipherKey].size(), 56u);
  EXPECT_TRUE(window->model().marks().marked(0));
  std::vector<PackageContentsRow> entries;
  std::string error;
  // Reads the package from the row's work path using the row's key; the one packed file is listed.
  ASSERT_TRUE(f_ListaPacote(row[OutboxColumn::WorkPath], row[OutboxColumn::CipherKey], entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);

  // The same file again while that row is pending: a new package name. (The
  // addition reset the input fields: the addressee is typed again.)
  window->edDestino()->setText(QStringLiteral("CARLA"));
  window->cbRefEntrada()->setEditText(QString::fromStdString(file));
  QTest::mouseClick(window->btPreparaPacote(), Qt::LeftButton);
  ASSERT_EQ(window->model().rowCount(), 2u);
  // The first row is still pending, so inUse reports its name as taken and the second package gets
  // a different work path.
  EXPECT_NE(window->model().row(1)[OutboxColumn::WorkPath], row[OutboxColumn::WorkPath]);
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// Under a script the outbox runs the script's outbox section a second after
// it is first shown, once; with "close at the end" the window closes.
TEST_F(OutboxWindow, TheScriptTimerRunsTheScriptsTransmissionsOnceAndClosesTheWindow) {
  T_Script& script = session.controller->script();
  // Interaction is turned off, so the section's transmissions run without asking.
  script.v_Ativo = true;
  script.Execucao().v_Interagir = false;
  t_ScriptCaixaSaida& section = script.CaixaSaida();
  section.v_Ativa = true;
  section.v_ErroConsultaVazia = true;
  section.v_FecharAoFim = true;
  t_Transmissoes nothing;
  // The pattern matches no file; with v_ErroConsultaVazia set, the empty match is a script error.
  nothing.v_RefArquivos = (session.root / "docs" / "nada*.txt").string();
  nothing.v_Descricao = "x";
  nothing.v_Destinatario = "BRUNO";
  section.v_PtTransmissoes = {nothing};
  open();
  EXPECT_FALSE(script.v_ErroScript) << "nothing runs before the timer";
  // The window either closes or hides because of v_FecharAoFim; the wait allows 5 seconds for the
  // timer to fire and the section to run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_NE(script.v_UltMsgErro.find("n\u00E3o existe"), std::string::npos) << script.v_UltMsgErro;
}

}  // namespace
}  // namespace velmar
