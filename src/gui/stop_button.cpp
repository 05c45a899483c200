/*
 * Adapts a button or an action to TBotaoCancelar through their shared "enabled" property. Through
 * the QPointer, a deleted control reads as disabled, and setEnabled on it does nothing.
 */
#include "gui/stop_button.h"

#include <QAbstractButton>
#include <QAction>
#include <QVariant>

namespace velmar {

StopButton::StopButton(QAbstractButton* button) : v_Control(button) {}

StopButton::StopButton(QAction* action) : v_Control(action) {}

bool StopButton::Enabled() const { return v_Control && v_Control->property("enabled").toBool(); }

void StopButton::setEnabled(bool enabled) {
  if (v_Control) v_Control->setProperty("enabled", enabled);
}

}  // namespace velmar
