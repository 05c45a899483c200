#pragma once
// The package dialog TfrPreparaPacote: an explorer over the local folders
// (the root field "Exibir de:", a folder tree loaded as it is opened, the
// contents of the chosen folder with their types completed a little later),
// the list of files and folders chosen for the package, and the commands
// that build it. The rules live in PackagePreparation; this is their view.
// Opened modally by the outbox, which reads result() after an accepted
// "Empacotar".

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "mailboxes/file_type_text.h"
#include "mailboxes/package_preparation.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QStatusBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmar {

class ModalScope;
class T_Script;

class TfrPreparaPacote : public QDialog {
  Q_OBJECT

 public:
  // `script` must outlive the dialog.
  TfrPreparaPacote(PackagePreparationSetup setup, T_Script& script, QWidget* parent = nullptr);
  ~TfrPreparaPacote() override;

  // Pre-selects the outbox's reference: a one-line field is split at ";";
  // the items of a drop-down list are taken each as it is.
  void p_AdicionaArquivosNoPacote(const QString& field);
  void p_AdicionaArquivosNoPacote(const QStringList& items);

  // The package made by an accepted "Empacotar".
  const std::optional<PreparedPackage>& result() const { return v_Preparation.result(); }
  PackagePreparation& preparation() { return v_Preparation; }

  // The root field's folder; the tree is rooted there on first showing.
  void setRootFolder(const QString& folder);
  // 0 large icons, 1 small icons, 2 list, 3 details.
  void p_ModoExibir(int mode);
  int viewMode() const { return v_Mode; }

  QLineEdit* edRaiz() const { return v_Root; }
  QTreeWidget* tvPastas() const { return v_Tree; }
  QTreeView* lvConteudo() const { return v_Contents; }
  QListView* lvConteudoIcones() const { return v_ContentIcons; }
  QTreeView* lvSelecionados() const { return v_Selected; }
  QLabel* contentsTitle() const { return v_ContentsTitle; }
  QStatusBar* statusBar() const { return v_Status; }
  QPushButton* btNovo() const { return v_BtNovo; }
  QPushButton* btAdicionar() const { return v_BtAdicionar; }
  QPushButton* btRemover() const { return v_BtRemover; }
  QPushButton* btAlterarDescricao() const { return v_BtDescricao; }
  QPushButton* btEmpacotar() const { return v_BtEmpacotar; }
  QPushButton* btRetornar() const { return v_BtRetornar; }
  // True while the types of the shown folder wait to be completed or are
  // being completed.
  bool v_AtualizandoIcones() const { return v_CompletionStart.isActive() || v_CompletionRunning; }

  // The commands, as their buttons and menu entries run them.
  void p_Novo();
  void p_Adicionar();
  void p_Remover();
  void p_AlterarDescricao();
  void p_Empacotar();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTree(const QString& root);
  void loadChildren(QTreeWidgetItem* item);
  void navigate(const QString& folder);
  void showFolder(const QString& folder);
  void completeTypes();
  void refreshSelection();
  void syncSelectionOrder();
  void updateCommands();
  void addPath(const std::string& path);
  // The dialog's message routine.
  void p_Mensagem(const std::string& text, bool error);
  void runScriptPacking();

  PackagePreparation v_Preparation;
  T_Script& v_Script;
  FileTypeTexts v_Types;

  QLineEdit* v_Root = nullptr;
  QString v_SalvaDir;
  QTreeWidget* v_Tree = nullptr;
  QTreeWidgetItem* v_NodeRaiz = nullptr;
  bool v_CarregouArvore = false;
  bool v_TreeActive = false;
  QLabel* v_ContentsTitle = nullptr;
  QStackedWidget* v_ContentViews = nullptr;
  QTreeView* v_Contents = nullptr;
  QListView* v_ContentIcons = nullptr;
  QStandardItemModel* v_ContentModel = nullptr;
  QTreeView* v_Selected = nullptr;
  QStandardItemModel* v_SelectedModel = nullptr;
  QStatusBar* v_Status = nullptr;
  QPushButton* v_BtNovo = nullptr;
  QPushButton* v_BtAdicionar = nullptr;
  QPushButton* v_BtRemover = nullptr;
  QPushButton* v_BtDescricao = nullptr;
  QPushButton* v_BtEmpacotar = nullptr;
  QPushButton* v_BtRetornar = nullptr;
  QAction* v_AcNovo = nullptr;
  QAction* v_AcAdicionar = nullptr;
  QAction* v_AcRemover = nullptr;
  QAction* v_AcEmpacotar = nullptr;
  int v_Mode = 3;

  // Completing the types of the shown folder's files.
  std::string v_DiretorioAtualizando;
  QTimer v_CompletionStart;  // 500 ms after a folder is shown
  QTimer v_CompletionSlice;  // the next slice, after the event loop ran
  bool v_CompletionRunning = false;
  int v_IndiceAtualizando = 0;

  QTimer v_ScriptTimer;  // 100 ms after showing, under a script
  bool v_CloseWhenShown = false;
  std::unique_ptr<ModalScope> v_Modal;
};

}  // namespace velmar
