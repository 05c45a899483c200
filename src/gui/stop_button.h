#pragma once
// A window's button, or a toolbar entry, as the engine's cancel control: the
// engine enables it while it waits and gives back its state afterwards;
// pressing it is the window's business (usually the controller's cancel).

#include <QPointer>

#include "common/cancel_control.h"

class QAbstractButton;
class QAction;

namespace velmar {

class StopButton : public TBotaoCancelar {
 public:
  explicit StopButton(QAbstractButton* button);
  explicit StopButton(QAction* action);
  bool Enabled() const override;
  void setEnabled(bool enabled) override;

 private:
  // A button or an action: both carry their state in "enabled".
  QPointer<QObject> v_Control;
};

}  // namespace velmar
