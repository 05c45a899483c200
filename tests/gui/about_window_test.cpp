/*
 * Checks the about window in two roles: as the modal dialog opened from a controller session,
 * before and after connecting to a test exchange server, and as a non-modal start-up splash.
 */
#include "gui/about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "mailboxes/modal_dialog_flag.h"
#include "modal_driver.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;
using test::ModalStep;

TEST(AboutWindowView, ProgramAndWhenConnectedTheServersVersionClosedWithOk) {
  ExchangeServer server;
  ControllerSession s(server.port());
  const TArrayVersion program{1, 2, 3, 4};
  struct Seen {
    QString product, version, server;
    bool serverVisible = false;
    bool flag = false;
  };
  // Builds the step run while the dialog is up. It records the labels, the server label's
  // visibility and the modal flag, then clicks OK so that showAbout returns.
  auto look = [](Seen& seen) {
    return [&seen](AboutWindow* a) {
      seen = {a->productLabel()->text(), a->versionLabel()->text(), a->serverLabel()->text(),
              a->serverLabel()->isVisible(), ModalDialogFlag::raised()};
      QTest::mouseClick(a->okButton(), Qt::LeftButton);
    };
  };
  Seen offline, online;
  {
    ModalStep<AboutWindow> step(look(offline));
    showAbout(*s.controller, program);
  }
  // The second showing comes after connecting, so the server label is visible and carries the
  // server's version.
  ASSERT_TRUE(s.controller->connectToServer()) << s.errorLog();
  {
    ModalStep<AboutWindow> step(look(online));
    showAbout(*s.controller, program);
  }
  for (const Seen* seen : {&offline, &online}) {
    EXPECT_EQ(seen->product, "Velmarion Cliente");
    EXPECT_EQ(seen->version, "Versão 1.2 (R.3.4)");
    EXPECT_TRUE(seen->flag);
  }
  EXPECT_FALSE(offline.serverVisible);
  EXPECT_TRUE(online.serverVisible);
  EXPECT_EQ(online.server, "Servidor: Versão 1.0 (R.0.0)");
  // With both dialogs closed, the modal flag is down again.
  EXPECT_FALSE(ModalDialogFlag::raised());
}

TEST(AboutWindowView, TheSplashNeverHoldsStartUpAndGoesWhenTheStartUpStepRuns) {
  AboutWindow splash({1, 0, 0, 7});
  splash.showSplash();
  EXPECT_TRUE(splash.isVisible());
  // The splash is not modal, so no modal widget blocks start-up and the modal flag stays down.
  EXPECT_FALSE(splash.isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(splash.okButton()->isVisible());
  EXPECT_FALSE(ModalDialogFlag::raised());
  splash.startupStepRan();
  EXPECT_FALSE(splash.isVisible());
  splash.startupStepRan();  // a second start-up step finds nothing to close
  EXPECT_FALSE(splash.isVisible());
}

}  // namespace
}  // namespace velmar
