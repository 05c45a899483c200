#include "gui/stop_button.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include "common/cancel_control.h"

namespace velmar {
namespace {

TEST(StopButton, TheEngineEnablesTheButtonForAScopeAndGivesItsStateBack) {
  auto* button = new QPushButton("Parar");
  button->setEnabled(false);
  StopButton stop(button);
  {
    t_HabilitaBotao scope(&stop);
    EXPECT_TRUE(button->isEnabled());
  }
  EXPECT_FALSE(button->isEnabled());
  delete button;
  // A button gone with its window no longer answers, and is not touched.
  EXPECT_FALSE(stop.Enabled());
  stop.setEnabled(true);
}

}  // namespace
}  // namespace velmar
