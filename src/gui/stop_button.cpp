#include "gui/stop_button.h"

#include <QAbstractButton>

namespace velmar {

StopButton::StopButton(QAbstractButton* button) : v_Button(button) {}

bool StopButton::Enabled() const { return v_Button && v_Button->isEnabled(); }

void StopButton::setEnabled(bool enabled) {
  if (v_Button) v_Button->setEnabled(enabled);
}

}  // namespace velmar
