#include "gui/wait_window.h"

#include <QEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "config/script_state.h"
#include "gui/stop_button.h"
#include "session/cliente_engine.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;

// A session whose connection wait shows the real window; counts its
// showings and, when told, presses its "Parar" as soon as it shows.
struct WaitWindowSession {
  explicit WaitWindowSession(int port)
      : s(port, [this](SessionSetup& setup) {
          setup.waitView = [this](SessionController& c) {
            auto view = std::make_unique<WaitConnectionView>([&c] { c.cancel(); });
            window = &view->window();
            return view;
          };
        }) {
    filter.session = this;
    window->installEventFilter(&filter);
  }
  struct ShowFilter : QObject {
    WaitWindowSession* session = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) {
        ++session->shown;
        EXPECT_EQ(session->window->windowTitle(), "Aguarde conexão");
        EXPECT_EQ(session->window->stopButton()->text(), "Parar");
        if (session->pressStop) QTest::mouseClick(session->window->stopButton(), Qt::LeftButton);
      }
      return false;
    }
  };
  WaitConnectionWindow* window = nullptr;
  int shown = 0;
  bool pressStop = false;
  ShowFilter filter;
  ControllerSession s;
};

TEST(WaitWindow, ShownOnlyWithoutACancelControlAndNeverForABackgroundScript) {
  ExchangeServer server;
  WaitWindowSession w(server.port());
  TfrCliente& e = w.s.controller->engine();

  // Without a cancel control: the window shows while connecting, then goes.
  ASSERT_TRUE(w.s.controller->connectToServer()) << w.s.errorLog();
  EXPECT_EQ(w.shown, 1);
  EXPECT_FALSE(w.window->isVisible());
  w.s.controller->logoff();

  // The caller's own cancel control: enabled meanwhile, given back, no window.
  QPushButton parar("Parar");
  parar.setEnabled(false);
  StopButton stop(&parar);
  e.p_VerificaConexaoPrincipal(&stop);
  ASSERT_TRUE(e.SockSincrono().Connected());
  EXPECT_EQ(w.shown, 1);
  EXPECT_FALSE(parar.isEnabled());
  w.s.controller->logoff();

  // A script in the background: nobody is there to see it.
  w.s.controller->script().v_Ativo = true;
  w.s.controller->script().Execucao().v_BackGround = true;
  ASSERT_TRUE(w.s.controller->connectToServer());
  EXPECT_EQ(w.shown, 1);
}

TEST(WaitWindow, PararEndsTheWaitAsCancelled) {
  ExchangeServer server;
  WaitWindowSession w(server.port());
  w.pressStop = true;
  EXPECT_FALSE(w.s.controller->connectToServer());
  EXPECT_EQ(w.shown, 1);
  EXPECT_FALSE(w.window->isVisible());
  EXPECT_FALSE(w.s.controller->engine().SockSincrono().Connected());
  // Not a failure to tell about: the operator stopped it.
  EXPECT_TRUE(w.s.presenter.shown.empty());
  // The next connection works again.
  w.pressStop = false;
  EXPECT_TRUE(w.s.controller->connectToServer()) << w.s.errorLog();
  EXPECT_EQ(w.shown, 2);
}

}  // namespace
}  // namespace velmar
