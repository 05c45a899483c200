#pragma once
// The connection wait's window ("Aguarde conexão"): shown while a connection
// is being made for a caller without a cancel control of its own; its
// "Parar" (hint "Cancela Transação") ends the wait as cancelled and cancels
// the command that waits (the controller's cancel, which also lifts the
// cancel when the command ends). Stays on top; not modal (the wait services
// the event loop).
//
//   setup.waitView = [](SessionController& c) {
//     return std::make_unique<WaitConnectionView>([&c] { c.cancel(); });
//   };

#include <QDialog>

#include <functional>
#include <memory>

#include "session/connection_wait.h"

class QPushButton;

namespace velmar {

class WaitConnectionWindow : public QDialog {
  Q_OBJECT

 public:
  explicit WaitConnectionWindow(QWidget* parent = nullptr);
  QPushButton* stopButton() const { return v_Stop; }
  // What "Parar" does while shown.
  void setStop(std::function<void()> stop) { v_StopAction = std::move(stop); }

 protected:
  void reject() override;

 private:
  QPushButton* v_Stop;
  std::function<void()> v_StopAction;
};

class WaitConnectionView : public TfrWaitConexaoView {
 public:
  // `cancel`: besides ending the wait, what "Parar" does.
  explicit WaitConnectionView(std::function<void()> cancel = {});
  ~WaitConnectionView() override;
  void p_Mostra(const std::function<void()>& parar) override;
  void p_Esconde() override;
  WaitConnectionWindow& window() { return *v_Window; }

 private:
  std::function<void()> v_Cancel;
  std::unique_ptr<WaitConnectionWindow> v_Window;
};

}  // namespace velmar
