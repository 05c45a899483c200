/*
 * Drives the package preparation dialog and the package contents dialog through their widgets. It
 * covers choosing items from the content list or folder tree, removing them after a question,
 * packing while modal, the subject prompts, unattended runs under a script, and listing and
 * sorting a real package. The fixture writes four files under a temp folder: a.txt and b.txt, an
 * empty zero.txt, and c.txt under Proj/sub. It installs a ScriptedBoxes presenter and builds each
 * dialog rooted at files/ with a counting wait notice. Modal dialogs are driven by ModalStep and
 * guarded by ModalWatchdog.
 */
#include "gui/package_dialog.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "common/message_box.h"
#include "config/config_record.h"
#include "config/script_state.h"
#include "gui/package_contents_dialog.h"
#include "mailboxes/modal_dialog_flag.h"
#include "mailboxes/wait_notice.h"
#include "modal_driver.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ModalStep;
using test::ModalWatchdog;
using test::TempFolder;
using test::writeFile;

// Answers questions from a list (No when it runs out) and records every box.
using test::ScriptedBoxes;

// Records each text shown and counts hides, so a test can check that packing shows the notice once
// and hides it once.
class CountingNotice : public WaitNotice {
 public:
  void show(const std::string& text) override { shown.push_back(text); }
  void hide() override { ++hidden; }
  std::vector<std::string> shown;
  int hidden = 0;
};

class PackageDialogView : public ::testing::Test {
 protected:
  PackageDialogView() {
    // The contents have fixed sizes: a.txt is 10 bytes, b.txt 28, c.txt 5 and zero.txt 0. The
    // tests check these sizes and the refusal of the empty file.
    writeFile(dir.path("files/a.txt"), "first file");
    writeFile(dir.path("files/b.txt"), "second file, a little longer");
    writeFile(dir.path("files/zero.txt"), "");
    writeFile(dir.path("files/Proj/sub/c.txt"), "gamma");
    auto owned = std::make_unique<ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // A headless presenter goes back in, so ScriptedBoxes is not left installed after the fixture.
  ~PackageDialogView() override { setMessagePresenter(std::make_unique<HeadlessMessageBox>()); }

  std::unique_ptr<TfrPreparaPacote> dialog() {
    PackagePreparationSetup setup;
    setup.v_DirTmpRx = dir.path("tmprx");
    setup.v_MetodoCompact = mcPacote;
    setup.tempFolder = dir.path().string();
    // The notice is a fixture member, so it outlives every dialog a test creates.
    setup.waitNotice = &notice;
    auto d = std::make_unique<TfrPreparaPacote>(setup, script);
    d->setRootFolder(QString::fromStdString(dir.path("files")));
    return d;
  }
  std::string file(const std::string& name) const { return dir.path("files/" + name); }
  // The shown row of the content list whose name is `name`.
  static int contentRow(TfrPreparaPacote& d, const QString& name) {
    auto* model = d.lvConteudo()->model();
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->index(r, 0).data().toString() == name) return r;
    return -1;
  }
  static void clickRow(QTreeView* view, int row, bool twice = false) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // With twice set, a single click comes first and then the double click, as a user's double
    // click arrives.
    if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  }

  TempFolder dir;
  T_Script script;
  ScriptedBoxes* boxes = nullptr;
  CountingNotice notice;
};

TEST_F(PackageDialogView, AddFromTheContentListAndRemoveAfterTheQuestion) {
  auto d = dialog();
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  EXPECT_EQ(d->windowTitle(), "Preparação de pacote [Pacote de arquivos]");
  // file("") ends with a separator, and the title shows the root without it.
  EXPECT_EQ(d->contentsTitle()->text(), "Conteúdo de " + QString::fromStdString(file("")).chopped(1));
  // Four rows: three files and the Proj folder.
  ASSERT_EQ(d->lvConteudo()->model()->rowCount(), 4);
  EXPECT_FALSE(d->btAdicionar()->isEnabled());
  EXPECT_FALSE(d->btEmpacotar()->isEnabled());

  clickRow(d->lvConteudo(), contentRow(*d, "a.txt"));
  EXPECT_TRUE(d->btAdicionar()->isEnabled());
  QTest::mouseClick(d->btAdicionar(), Qt::LeftButton);
  clickRow(d->lvConteudo(), contentRow(*d, "b.txt"), true);  // a double click adds too
  auto* selected = d->lvSelecionados()->model();
  ASSERT_EQ(selected->rowCount(), 2);
  EXPECT_EQ(selected->index(1, 0).data().toString().toStdString(), file("b.txt"));
  // The size column shows b.txt's 28 bytes.
  EXPECT_EQ(selected->index(1, 1).data().toString(), "28");
  EXPECT_EQ(d->statusBar()->currentMessage(), "2 itens selecionados para o pacote");
  EXPECT_TRUE(d->btEmpacotar()->isEnabled());
  // Remove stays disabled until a row of the selected list is chosen.
  EXPECT_FALSE(d->btRemover()->isEnabled());

  // The types of the folder's files are completed a little later.
  const int a = contentRow(*d, "a.txt");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !d->lvConteudo()->model()->index(a, 2).data().toString().isEmpty(); }, 5000));
  EXPECT_EQ(d->lvConteudo()->model()->index(contentRow(*d, "Proj"), 2).data().toString(), "Pasta de Arquivos");

  // The icon styles show the same rows with the same selection.
  d->p_ModoExibir(0);
  EXPECT_TRUE(d->lvConteudoIcones()->isVisible());
  EXPECT_FALSE(d->lvConteudo()->isVisible());
  EXPECT_EQ(d->lvConteudoIcones()->selectionModel(), d->lvConteudo()->selectionModel());
  d->p_ModoExibir(3);
  EXPECT_TRUE(d->lvConteudo()->isVisible());

  clickRow(d->lvSelecionados(), 0);
  ASSERT_TRUE(d->btRemover()->isEnabled());
  // The first click is answered No and both rows stay; the second is answered Yes and a.txt goes.
  boxes->answers = {false, true};
  QTest::mouseClick(d->btRemover(), Qt::LeftButton);
  EXPECT_EQ(selected->rowCount(), 2);
  QTest::mouseClick(d->btRemover(), Qt::LeftButton);
  ASSERT_EQ(selected->rowCount(), 1);
  EXPECT_EQ(selected->index(0, 0).data().toString().toStdString(), file("b.txt"));
  EXPECT_EQ(boxes->shown, std::vector<std::string>(2, "Confirma remoção da lista de arquivos selecionados?"));
  d->hide();
}

TEST_F(PackageDialogView, TheFolderTreeLoadsAsItOpensAndNeverAddsADriveRoot) {
  auto d = dialog();
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  auto clickNode = [&](QTreeWidgetItem* node) {
    QTest::mouseClick(d->tvPastas()->viewport(), Qt::LeftButton, {}, d->tvPastas()->visualItemRect(node).center());
  };
  QTreeWidgetItem* root = d->tvPastas()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  // Proj is the only subfolder of files/, so the root has one child.
  ASSERT_EQ(root->childCount(), 1);
  QTreeWidgetItem* proj = root->child(0);
  EXPECT_EQ(proj->text(0), "Proj");
  ASSERT_EQ(proj->childCount(), 1);
  // A "..." child stands for unread contents. Expanding replaces it with the real subfolder sub,
  // which has no children of its own.
  EXPECT_EQ(proj->child(0)->text(0), "...");
  proj->setExpanded(true);
  ASSERT_EQ(proj->childCount(), 1);
  EXPECT_EQ(proj->child(0)->text(0), "sub");
  EXPECT_EQ(proj->child(0)->childCount(), 0);

  // Choosing a folder in the tree shows it; with the tree focused, "Adicionar" adds the folder.
  clickNode(proj);
  // Choosing Proj shows its contents, which is one entry, sub.
  EXPECT_EQ(d->lvConteudo()->model()->rowCount(), 1);
  ASSERT_TRUE(d->btAdicionar()->isEnabled());
  QTest::mouseClick(d->btAdicionar(), Qt::LeftButton);
  ASSERT_EQ(d->lvSelecionados()->model()->rowCount(), 1);
  // A folder added from the tree is typed as "Pasta de arquivos".
  EXPECT_EQ(d->lvSelecionados()->model()->index(0, 2).data().toString(), "Pasta de arquivos");

  // Typing a folder below the root finds its node; "/" roots a new tree and is not added.
  d->edRaiz()->setText(QString::fromStdString(file("Proj/sub")));
  QTest::keyClick(d->edRaiz(), Qt::Key_Return);
  EXPECT_EQ(d->tvPastas()->currentItem()->text(0), "sub");
  d->edRaiz()->setText("/");
  QTest::keyClick(d->edRaiz(), Qt::Key_Return);
  // "/" becomes the new top node, and its path is stored under Qt::UserRole + 1.
  EXPECT_EQ(d->tvPastas()->topLevelItem(0)->data(0, Qt::UserRole + 1).toString(), "/");
  clickNode(d->tvPastas()->topLevelItem(0));
  EXPECT_EQ(d->tvPastas()->currentItem(), d->tvPastas()->topLevelItem(0));
  ASSERT_TRUE(d->btAdicionar()->isEnabled());
  QTest::mouseClick(d->btAdicionar(), Qt::LeftButton);
  // Adding the "/" root is refused, so the list keeps its one folder.
  EXPECT_EQ(d->lvSelecionados()->model()->rowCount(), 1);
  d->hide();
}

TEST_F(PackageDialogView, EmpacotarGivesTheResultAndClosesTheModalDialog) {
  auto d = dialog();
  // Items are separated by ';' in one string. The empty zero.txt is refused with a message, so
  // a.txt and Proj are the two rows.
  d->p_AdicionaArquivosNoPacote(QString::fromStdString(file("a.txt") + ";" + file("zero.txt") + ";" + file("Proj") + "/"));
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Arquivo " + file("zero.txt") + " não acessível!"});
  EXPECT_EQ(d->lvSelecionados()->model()->rowCount(), 2);
  bool flag = false;
  ModalWatchdog watchdog;
  ModalStep<TfrPreparaPacote> step([&](TfrPreparaPacote* w) {
    // The flag is read inside exec(), while the dialog is modal, and must be lowered again after
    // exec() returns.
    flag = ModalDialogFlag::raised();
    QTest::mouseClick(w->btEmpacotar(), Qt::LeftButton);
  });
  EXPECT_EQ(d->exec(), QDialog::Accepted);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(ModalDialogFlag::raised());
  ASSERT_TRUE(d->result().has_value());
  // Here the result is a composite package; the single-file script case gives a simple one.
  EXPECT_EQ(d->result()->v_TipoPacote, t_TipoPacote::tpPacoteComposto);
  EXPECT_TRUE(fs::exists(d->result()->v_NomePacote));
  EXPECT_EQ(d->statusBar()->currentMessage(), "2 arquivos empacotados");
  // Packing showed the notice once with "Aguarde..." and hid it once.
  EXPECT_EQ(notice.shown, std::vector<std::string>{"Aguarde..."});
  EXPECT_EQ(notice.hidden, 1);
}

TEST_F(PackageDialogView, NewPackageAsksToClearAndForTheSubject) {
  auto d = dialog();
  d->p_AdicionaArquivosNoPacote(QStringList{QString::fromStdString(file("a.txt"))});
  d->show();
  // The queued Yes answers the question about clearing the list.
  boxes->answers = {true};
  {
    // The step lives in its own block, so its destructor checks that it ran before the next step
    // is set up.
    ModalStep<QInputDialog> step([](QInputDialog* input) {
      EXPECT_EQ(input->windowTitle(), "Informe o Assunto do novo pacote");
      EXPECT_EQ(input->textValue(), "Pacote de arquivos");
      input->setTextValue("Relatórios");
      input->accept();
    });
    QTest::mouseClick(d->btNovo(), Qt::LeftButton);
  }
  EXPECT_EQ(boxes->shown,
            std::vector<std::string>{"Deseja limpar a lista de arquivos selecionados para iniciar um novo pacote?"});
  EXPECT_EQ(d->lvSelecionados()->model()->rowCount(), 0);
  EXPECT_EQ(d->windowTitle(), "Preparação de pacote [Relatórios]");
  {
    ModalStep<QInputDialog> step([](QInputDialog* input) {
      EXPECT_EQ(input->windowTitle(), "Alteração do Assunto do pacote");
      // A subject of only spaces resets the title to the default subject.
      input->setTextValue("  ");
      input->accept();
    });
    QTest::mouseClick(d->btAlterarDescricao(), Qt::LeftButton);
  }
  EXPECT_EQ(d->windowTitle(), "Preparação de pacote [Pacote de arquivos]");
  d->hide();
}

TEST_F(PackageDialogView, UnderAScriptItPacksByItselfOrClosesOnAnError) {
  script.v_Ativo = true;
  script.Execucao().v_Interagir = false;
  // With interaction off in both sections, exec() packs and closes without a click; the watchdog
  // ends the test if it hangs.
  script.CaixaSaida().v_Interagir = false;
  ModalWatchdog watchdog;
  {
    auto d = dialog();
    d->p_AdicionaArquivosNoPacote(QString::fromStdString(file("b.txt")));
    EXPECT_EQ(d->exec(), QDialog::Accepted);
    ASSERT_TRUE(d->result().has_value());
    EXPECT_EQ(d->result()->v_NomeArquivoOrigem, file("b.txt"));
    EXPECT_EQ(d->result()->v_TipoPacote, t_TipoPacote::tpPacoteSimples);
  }
  {
    auto d = dialog();
    d->p_AdicionaArquivosNoPacote(QString::fromStdString(file("zero.txt")));
    // The empty file makes the dialog close as rejected. The error goes into the script state
    // instead of a message box, as the final check confirms.
    EXPECT_EQ(d->exec(), QDialog::Rejected);
    EXPECT_FALSE(d->result().has_value());
    EXPECT_TRUE(script.v_ErroScript);
    EXPECT_EQ(script.v_UltMsgErro, "Arquivo " + file("zero.txt") + " não acessível!");
  }
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(PackageDialogView, TheContentsDialogListsARealPackageAndSortsByHeader) {
  PackagePreparationSetup setup;
  setup.v_DirTmpRx = dir.path("tmprx");
  // Builds a real package without a dialog, for the contents dialog to read.
  PackagePreparation p(setup);
  FileTypeTexts types;
  p.selection().p_AdicionaCaminho(file("b.txt"), types);
  p.selection().p_AdicionaCaminho(file("a.txt"), types);
  p.selection().p_AdicionaCaminho(file("Proj"), types);
  ASSERT_TRUE(p.p_Empacota().ok);

  TfrConteudoPacote d;
  d.setPackageName("pacote.pkt");
  EXPECT_EQ(d.windowTitle(), "Arquivos contidos no pacote - pacote.pkt");
  std::string error;
  ASSERT_TRUE(d.p_PreencheDoPacote(p.result()->v_NomePacote, "", error)) << error;
  d.show();
  auto* model = d.lvConteudo()->model();
  ASSERT_EQ(model->rowCount(), 3);
  ASSERT_EQ(model->columnCount(), 7);
  EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Compr. para");
  EXPECT_EQ(d.statusLine()->text(), "3 arquivos.");
  // The relative path in column 6 uses backslashes.
  EXPECT_EQ(model->index(2, 6).data().toString(), "Proj\\sub\\c.txt");
  EXPECT_EQ(model->index(2, 0).data().toString(), "c.txt");

  auto clickHeader = [&](int section) {
    QHeaderView* header = d.lvConteudo()->header();
    // Clicks the middle of the header section, in header viewport coordinates.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  clickHeader(2);  // "Tamanho": 5, 10, 28
  EXPECT_EQ(model->index(0, 0).data().toString(), "c.txt");
  EXPECT_EQ(model->index(2, 0).data().toString(), "b.txt");
  // A second click on the same header reverses the order.
  clickHeader(2);
  EXPECT_EQ(model->index(0, 0).data().toString(), "b.txt");

  // The raw lines are parsed directly. The $INFO$ line is not shown as a row, and the '?' in a
  // name shows as ','.
  d.p_PreencheListView(std::vector<std::string>{"$INFO$,0,0,1,1,0", "x?y.txt,1194065920,32,5,10,0"});
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString(), "x,y.txt");
  EXPECT_EQ(d.statusLine()->text(), "1 arquivos.");
  d.hide();
}

}  // namespace
}  // namespace velmar
