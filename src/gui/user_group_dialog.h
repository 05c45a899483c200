#pragma once
// The user and group selection dialog TfrUsrGrp ("Listas de Usuários e
// Grupos"): a thin window over UserGroupSelection, one instance for the
// whole run. Transmission and message-centre callers get the tree, "-->",
// "<--" and the selection list; inbox callers get the tree alone with
// "Selecionado:". The tree is built (or rebuilt) once the window shows, with
// the hourglass and a searching bar; "&Cancela" stops a list that runs and
// cancels its transaction. While it is shown the dialog holds ModalScope.
//
//   TfrUsrGrp dialog(controller);
//   auto recipients = dialog.f_SelecionaDestinatarios(c_tcFormTx, "ANA;BRUNO");
//   std::string names = dialog.f_UsrConsulta("ANA");
//   auto origin = dialog.f_SelecionaOrigem(true);

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selection/user_group_selection.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace velmar {

class SessionController;
class StopButton;

// The help page of the dialog.
inline constexpr int kHelpTopicUserGroup = 82;

class TfrUsrGrp : public QDialog {
  Q_OBJECT

 public:
  explicit TfrUsrGrp(SessionController& controller, QWidget* parent = nullptr);
  ~TfrUsrGrp() override;

  UserGroupSelection& selection() { return *v_Selecao; }

  // ---- The callers ----
  // Transmission (c_tcFormTx) and message composition: the chosen names on
  // OK, nothing on Cancel. The list starts as `v_Atuais`.
  std::optional<std::vector<std::string>> f_SelecionaDestinatarios(t_TipoChamador v_Chamador,
                                                                   const std::string& v_Atuais);
  // The message centre: the chosen names joined by ";" on OK, `v_Default`
  // unchanged on Cancel.
  std::string f_UsrConsulta(const std::string& v_Default);
  // The inbox: the origin user of a query (upper-cased) or the destination
  // mailbox; nothing on Cancel, or (after a beep) while a transaction runs.
  std::optional<std::string> f_SelecionaOrigem(bool v_SomenteUsuarios);
  std::optional<std::string> f_SelecionaDestino(bool v_SomenteUsuarios);
  // A new logon: the next showing rebuilds the tree.
  void p_NovoLogon() { v_Selecao->p_NovoLogon(); }

  // Shows the dialog modally for the caller the selection was prepared for.
  // Without a caller kind it is refused (Rejected) after the message
  // "Erro: não passado o v_TipoChamador!". The caller kind is forgotten when
  // the showing ends.
  int exec() override;
  // Lays the window out for the caller kind and shows the tree as it is
  // (exec does it first; the screenshots call it alone). False when no
  // caller kind is set.
  bool p_Ativa();
  // Shows the core's tree again (after it was built outside the window).
  void p_MostraArvore();

  QTreeWidget* tree() const { return v_Arvore; }
  QListWidget* selectionList() const { return v_Lista; }
  QPushButton* addButton() const { return v_Adiciona; }
  QPushButton* removeButton() const { return v_Remove; }
  QPushButton* okButton() const { return v_Ok; }
  QPushButton* cancelButton() const { return v_Cancela; }
  QLabel* guideLabel() const { return v_Guia; }
  QLabel* selectedLabel() const { return v_Selecionado; }
  QLabel* statusLabel() const { return v_Status; }
  // The tree item showing `node`, if any.
  QTreeWidgetItem* itemFor(const UserGroupNode* node) const;

 public slots:
  void done(int result) override;

 protected:
  void reject() override;

 private:
  void rebuildOnActivation();
  void currentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void expanded(QTreeWidgetItem* item);
  void collapsed(QTreeWidgetItem* item);
  void fillChildren(QTreeWidgetItem* item, const UserGroupNode& node);
  void applyExpansion(QTreeWidgetItem* item, const UserGroupNode& node);
  void clearTree();
  // Shows the core's state: buttons, labels, the selection list.
  void refresh();
  void openHelp();

  SessionController& v_Controller;
  std::unique_ptr<UserGroupSelection> v_Selecao;
  std::unique_ptr<StopButton> v_Stop;
  bool v_TemResultado = false;
  bool v_Mostrando = false;  // the view is being filled: its signals are not the user's
  QLabel* v_Guia;
  QWidget* v_PainelLista;   // header, "-->"/"<--" and the selection list
  QWidget* v_PainelSelecionado;  // "Selecionado:" and the name
  QLabel* v_TituloArvore;
  QTreeWidget* v_Arvore;
  QListWidget* v_Lista;
  QPushButton* v_Adiciona;
  QPushButton* v_Remove;
  QLabel* v_Selecionado;
  QProgressBar* v_Pesquisando;
  QLabel* v_Status;
  QPushButton* v_Ok;
  QPushButton* v_Cancela;
};

}  // namespace velmar
