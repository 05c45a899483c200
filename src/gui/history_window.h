#pragma once
// The history windows: sent files (TfrHistSaida), received files
// (TfrHistEntrada) and their message-only variants (TfrHistMsgTx,
// TfrHistMsgRx), one class over one model, the variant fixed at
// construction. The first showing reads the history (purging old lines);
// "Atualizar" reads it again. Rows sort first by "Data do envio". Message
// lines open in the message viewer; the outgoing window shows a line's
// delivery receipt, the incoming one its protocol. Each viewer is a service
// of the program: until one is given, its command stays hidden.

#include <functional>
#include <memory>
#include <string>

#include "gui/list_child_window.h"
#include "mailboxes/history_file.h"
#include "mailboxes/history_model.h"

class QAction;
class QMenu;

namespace velmar {

struct HistoryWindowServices {
  std::function<HistorySettings()> settings;
  HistoryReporter reporter;
  std::function<TDateTime()> clock;  // today for the purge; unset: now
  // The message viewer with (user, message file, destination, subject).
  std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> openMessage;
  // The receipt preview of a receipt file; false when it failed.
  std::function<bool(const std::string&)> previewReceipt;
  // The protocol viewer on a protocol data file, in viewing mode.
  std::function<void(const std::string&)> viewProtocol;
};

class HistoryWindow : public ListChildWindow {
  Q_OBJECT

 public:
  // `kind`: IncomingHistory, OutgoingHistory, ReceivedMessages or SentMessages.
  HistoryWindow(ChildKind kind, HistoryWindowServices services, QWidget* parent = nullptr);

  std::string f_NomeRelatListaArq() const override;
  std::string f_VelmarIdLog() const override;
  bool perform(Command command) override;

  HistoryModel& model() const { return *v_Model; }
  bool outgoing() const { return v_Model->kind() == HistoryModel::Kind::Outgoing; }

  // Reads the file again (the popup's "Atualizar").
  void p_RecuperaHistorico();
  // "&Abrir...", double-click, Enter (outgoing): the focused row's message.
  void openFocusedMessage();
  void p_VisualizarRecibo();
  void p_VisualizarProtocolo();

  QMenu* popupMenu() const { return v_Popup; }
  QAction* openAction() const { return v_Open; }
  QAction* refreshAction() const { return v_Refresh; }
  QAction* viewAction() const { return v_View; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HistoryWindow(ChildKind kind, std::shared_ptr<HistoryModel> model, HistoryWindowServices services,
                QWidget* parent);
  // The focused row as a model row; -1 when none.
  long focusedRow() const;
  void updateActions();

  std::shared_ptr<HistoryModel> v_Model;
  HistoryWindowServices v_Services;
  bool v_MessagesOnly = false;
  bool v_Read = false;
  QMenu* v_Popup = nullptr;
  QAction* v_Open = nullptr;
  QAction* v_Refresh = nullptr;
  QAction* v_View = nullptr;
};

}  // namespace velmar
