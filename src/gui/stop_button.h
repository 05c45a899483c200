#pragma once
// A window's button as the engine's cancel control: the engine enables it
// while it waits and gives back its state afterwards; pressing it is the
// window's business (usually the controller's cancel).

#include <QPointer>

#include "common/cancel_control.h"

class QAbstractButton;

namespace velmar {

class StopButton : public TBotaoCancelar {
 public:
  explicit StopButton(QAbstractButton* button);
  bool Enabled() const override;
  void setEnabled(bool enabled) override;

 private:
  QPointer<QAbstractButton> v_Button;
};

}  // namespace velmar
