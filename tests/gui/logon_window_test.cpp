// The logon and password dialogs driven as a user would, against the real
// exchange server.
#include "gui/logon_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QTimer>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "mailboxes/modal_dialog_flag.h"
#include "modal_driver.h"
#include "session/cliente_engine.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;
using test::ModalStep;
using test::ModalWatchdog;

void type(QLineEdit* field, const char* text) {
  field->clear();
  QTest::keyClicks(field, QString::fromUtf8(text));
}

// True when any message the presenter has shown contains part as a substring. An empty shown list
// gives false.
bool shown(const ControllerSession& s, const std::string& part) {
  return std::any_of(s.presenter.shown.begin(), s.presenter.shown.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Records, at the start of every transaction, whether OK and Cancel of the
// dialog could be pressed.
struct ButtonsDuringExchange {
  // The dialog is the connection's context, so Qt drops the connection if the dialog is destroyed
  // first. Each started transaction appends one entry to both vectors, so index i in each vector
  // belongs to the i-th transaction after construction.
  ButtonsDuringExchange(SessionController& c, QDialog* dialog, QPushButton* ok, QPushButton* cancel) {
    connection = QObject::connect(&c, &SessionController::transactionStarted, dialog, [=, this](int) {
      okEnabled.push_back(ok->isEnabled());
      cancelEnabled.push_back(cancel->isEnabled());
    });
  }
  // Disconnects explicitly because the dialog, not this object, is the connection's context.
  // Without this, a later transaction on the same controller would call the lambda with a dangling
  // this.
  ~ButtonsDuringExchange() { QObject::disconnect(connection); }
  // Handle kept only so the destructor can disconnect exactly this slot.
  QMetaObject::Connection connection;
  // Parallel vectors, one entry per transaction started while this object lived.
  std::vector<bool> okEnabled, cancelEnabled;
};

TEST(LogonWindow, TypedAndRememberedCredentialsThenAnAutomaticLogonWithoutTyping) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  {
    // The braces end this step before the automatic logon below, which is expected to succeed with
    // no step acting on the dialog.
    ModalStep<LogonDialog> typeIn([&](LogonDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Identificação do Usuário");
      EXPECT_TRUE(ModalDialogFlag::raised());
      EXPECT_TRUE(s.controller->engine().session.v_Identificando);
      d->contextField()->setEditText(ExchangeServer::kContext);
      type(d->userField(), ExchangeServer::kUser);
      type(d->passwordField(), ExchangeServer::kUserPassword);
      QTest::mouseClick(d->rememberBox(), Qt::LeftButton);
      // Created after the typing and just before OK, so only the transactions started by that
      // click are recorded.
      ButtonsDuringExchange during(*s.controller, d, d->okButton(), d->cancelButton());
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
      // The ASSERT guards the front() calls below. Inside the lambda it returns only from the
      // step, not from the test.
      ASSERT_FALSE(during.okEnabled.empty());
      // At the first transaction's start, OK is already locked but Cancel stays usable so the user
      // can interrupt the exchange.
      EXPECT_FALSE(during.okEnabled.front());
      EXPECT_TRUE(during.cancelEnabled.front());
    });
    ASSERT_TRUE(showLogonDialog(*s.controller, false)) << s.errorLog();
  }
  EXPECT_TRUE(s.controller->loggedOn());
  EXPECT_FALSE(s.controller->engine().session.v_Identificando);
  EXPECT_FALSE(ModalDialogFlag::raised());
  // Each phase starts logged off, so showLogonDialog has a logon to perform.
  s.controller->logoff();
  ASSERT_FALSE(s.controller->loggedOn());

  // Opened as automatic with the remembered credentials: no typing at all.
  EXPECT_TRUE(showLogonDialog(*s.controller, true)) << s.errorLog();
  EXPECT_TRUE(s.controller->loggedOn());

  // Told to forget the password, and then opened as automatic: it waits for
  // the user.
  s.controller->logoff();
  {
    // The fields arrive filled from what the first phase remembered. The click toggles the
    // remember box off before this logon.
    ModalStep<LogonDialog> look([&](LogonDialog* d) {
      EXPECT_EQ(d->userField()->text(), ExchangeServer::kUser);
      EXPECT_EQ(d->passwordField()->text(), ExchangeServer::kUserPassword);
      QTest::mouseClick(d->rememberBox(), Qt::LeftButton);  // forget it from now on
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(showLogonDialog(*s.controller, false));
  }
  s.controller->logoff();
  // No braces here: this step lasts to the end of the test. With nothing remembered, the automatic
  // open waits for input, and the Cancel makes showLogonDialog return false.
  ModalStep<LogonDialog> waits([&](LogonDialog* d) {
    EXPECT_TRUE(d->passwordField()->text().isEmpty());
    // Still logged off while the dialog is open, so the automatic open made no logon attempt with
    // an empty password.
    EXPECT_FALSE(s.controller->loggedOn());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(showLogonDialog(*s.controller, true));
  EXPECT_FALSE(s.controller->loggedOn());
}

TEST(LogonWindow, AWrongPasswordKeepsItOpenWithTheErrorShownAndTheRightOneClosesIt) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  // Captured inside the step because the dialog has closed by the time showLogonDialog returns.
  bool stayedOpen = false;
  ModalStep<LogonDialog> step([&](LogonDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Outra legenda");
    d->contextField()->setEditText(ExchangeServer::kContext);
    type(d->userField(), ExchangeServer::kUser);
    type(d->passwordField(), "errada");
    // The checks right after the click expect the whole rejected exchange, including the error
    // box, to have finished before mouseClick returns.
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    stayedOpen = d->isVisible();
    EXPECT_FALSE(s.controller->loggedOn());
    EXPECT_TRUE(d->okButton()->isEnabled());
    EXPECT_FALSE(s.presenter.shown.empty());
    // On failure this prints the last shown text, or an empty string when nothing was shown, so
    // back() is never called on an empty list.
    EXPECT_TRUE(shown(s, "Acesso não autorizado")) << (s.presenter.shown.empty() ? "" : s.presenter.shown.back());
    type(d->passwordField(), ExchangeServer::kUserPassword);
    QTest::keyClick(d->passwordField(), Qt::Key_Return);  // the default button
  });
  EXPECT_TRUE(showLogonDialog(*s.controller, false, "Outra legenda")) << s.errorLog();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(s.controller->loggedOn());
}

TEST(LogonWindow, CancelDuringTheExchangeStopsItAndThenClosesTheDialog) {
  // The server is started so that it does not answer transaction 2002, the logon request, leaving
  // the client waiting until its answer time-out.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-withhold", "2002"}});
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  bool stayedOpen = false, okBack = false;
  std::chrono::steady_clock::duration took{};
  ModalStep<LogonDialog> step([&](LogonDialog* d) {
    d->contextField()->setEditText(ExchangeServer::kContext);
    type(d->userField(), ExchangeServer::kUser);
    type(d->passwordField(), ExchangeServer::kUserPassword);
    // The user presses Cancel once the logon request is out.
    QObject::connect(s.controller.get(), &SessionController::transactionStarted, d, [d](int code) {
      if (code == 2002)
        QTimer::singleShot(0, d, [d] { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); });
    });
    // The OK click is timed. Finishing in under 5 s, against the 10 s time-out, shows that Cancel
    // ended the wait rather than the time-out.
    const auto t0 = std::chrono::steady_clock::now();
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    took = std::chrono::steady_clock::now() - t0;
    // After a cancelled exchange the dialog stays open and OK is usable again. Only the second
    // Cancel closes it, so showLogonDialog returns false.
    stayedOpen = d->isVisible();
    okBack = d->okButton()->isEnabled();
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);  // now it closes the dialog
  });
  EXPECT_FALSE(showLogonDialog(*s.controller, false));
  EXPECT_LT(took, std::chrono::seconds(5)) << "well before the answer's time-out (10 s)";
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(okBack);
  EXPECT_FALSE(s.controller->loggedOn());
  // Not busy means the cancelled transaction left nothing pending.
  EXPECT_FALSE(s.controller->busy());
}

TEST(PasswordWindow, ChangedFromTheLogonDialogWhichTakesTheNewPasswordBack) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  ModalStep<LogonDialog> logon([&](LogonDialog* d) {
    d->contextField()->setEditText(ExchangeServer::kContext);
    type(d->userField(), ExchangeServer::kUser);
    type(d->passwordField(), ExchangeServer::kUserPassword);
    // Registered inside the logon step before passwordButton is clicked, because the password
    // dialog opens from within the modal logon dialog.
    ModalStep<PasswordDialog> change([&](PasswordDialog* p) {
      EXPECT_EQ(p->windowTitle(), "Alteração de Senha");
      // The password dialog is prefilled from the logon dialog's user, password and context.
      EXPECT_EQ(p->userField()->text(), ExchangeServer::kUser);
      EXPECT_EQ(p->currentPasswordField()->text(), ExchangeServer::kUserPassword);
      EXPECT_EQ(p->contextField()->text(), ExchangeServer::kContext);
      type(p->newPasswordField(), "nova-2");
      // The confirmation differs from the new password. The dialog must stay open, show "Confirme
      // nova senha!" and move focus back to the new-password field.
      type(p->confirmationField(), "nova-3");
      QTest::mouseClick(p->okButton(), Qt::LeftButton);
      EXPECT_TRUE(p->isVisible());
      EXPECT_EQ(s.presenter.shown.back(), "Confirme nova senha!");
      EXPECT_EQ(p->focusWidget(), p->newPasswordField());
      // Only the confirmation is retyped; the new-password field still holds "nova-2".
      type(p->confirmationField(), "nova-2");
      ButtonsDuringExchange during(*s.controller, p, p->okButton(), p->cancelButton());
      QTest::mouseClick(p->okButton(), Qt::LeftButton);
      ASSERT_FALSE(during.okEnabled.empty());
      EXPECT_FALSE(during.okEnabled.front());
      EXPECT_EQ(s.presenter.shown.back(), "Alteração de Senha Ok!");
      EXPECT_FALSE(p->isVisible());
    });
    QTest::mouseClick(d->passwordButton(), Qt::LeftButton);
    // On closing, the password dialog wrote the new password back into the logon dialog's field.
    EXPECT_EQ(d->passwordField()->text(), "nova-2");
    // Logs off so the OK below performs a fresh logon with the new password.
    s.controller->logoff();
    QTest::mouseClick(d->okButton(), Qt::LeftButton);  // the new password logs on
  });
  EXPECT_TRUE(showLogonDialog(*s.controller, false)) << s.errorLog();
  EXPECT_TRUE(s.controller->loggedOn());
  s.controller->logoff();
  // The old password is refused afterwards, which shows the change took effect on the server.
  EXPECT_FALSE(s.controller->logon(ExchangeServer::kUser, ExchangeServer::kUserPassword, ExchangeServer::kContext));
}

}  // namespace
}  // namespace velmar
