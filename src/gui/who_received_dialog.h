#pragma once
// The who-received dialog TfrQuemRecebeu ("Usuários que já receberam o
// arquivo abaixo"): on top a copy of the inbox row it was opened for, below
// it the list "Usuários" ("Código", "Nome", "Ocorrido em", "Observação")
// fetched from the server 100 ms after the dialog first shows, a wait panel
// "Por favor, aguarde..." with its cancel button meanwhile, the list grey on
// silver until rows come, sorting by a click on a column header (a second
// click on the same header reverses), and the menu "&Arquivo" > "&Fechar".
// The fetch and its rules are p_PreencheListaQuemRecebeu (who_received.h).

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

#include "mailboxes/who_received.h"

class QFrame;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace velmar {

class InboxModel;
class ModalScope;
class SessionController;

class TfrQuemRecebeu : public QDialog, private WhoReceivedHost {
  Q_OBJECT

 public:
  // `fetching(on)`: the inbox's part of a fetch (on: the automatic query
  // stopped and the inbox commands off; off: both back).
  TfrQuemRecebeu(SessionController& controller, const InboxModel& inbox, std::size_t row, std::int32_t isn,
                 std::uint8_t listKind, std::function<void(bool on)> fetching, QWidget* parent = nullptr);
  ~TfrQuemRecebeu() override;

  QTreeView* lvArquivo() const { return v_FileList; }
  QTreeView* lvUsuarios() const { return v_Users; }
  QFrame* pnAguarde() const { return v_WaitPanel; }
  QPushButton* btCancelar() const { return v_WaitCancel; }
  QAction* miFechar() const { return v_Close; }
  const WhoReceivedModel& model() const { return v_Model; }
  // The list is shown black on white (rows came) rather than grey on silver.
  bool listActive() const { return v_Active; }
  // Whether the fetch has ended, and how.
  bool fetched() const { return v_Fetched; }

  // Sorts the users by `column`: ascending, or descending when it is the
  // column sorted last and that sort was ascending.
  void sortByHeader(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fetch();
  void showRows(const std::vector<std::size_t>& order);
  void centreWaitPanel();
  // WhoReceivedHost
  void setFetching(bool on) override;
  void showWaitPanel(bool on) override;
  void setListActive(bool active) override;
  void beep() override;

  SessionController& v_Controller;
  std::int32_t v_Isn;
  std::uint8_t v_ListKind;
  std::function<void(bool)> v_Fetching;
  WhoReceivedModel v_Model;
  QTreeView* v_FileList = nullptr;
  QTreeView* v_Users = nullptr;
  QStandardItemModel* v_Items = nullptr;
  QFrame* v_WaitPanel = nullptr;
  QPushButton* v_WaitCancel = nullptr;
  QAction* v_Close = nullptr;
  int v_SortColumn = -1;
  bool v_Descending = false;
  bool v_Active = false;
  bool v_Started = false;
  bool v_Fetched = false;
  std::unique_ptr<ModalScope> v_Modal;
};

}  // namespace velmar
