// A send with the transfer window shown, cancelled with its "Cancelar" as a
// user would, then sent again: the second sending resumes where the server's
// partial upload ended and the recipient gets every byte.
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "../support/temp_folder.h"
#include "../support/transfer_fixture.h"
#include "common/event_wait.h"
#include "gui/transfer_window.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;

TEST(WindowedTransfer, ASendCancelledWithItsButtonResumesWhenSentAgain) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-transfer-rate", "600000"}});
  ControllerSession ana(server.port());
  ana.controller->config().v_RegCfgCliente.v_TimeOutRx = 120;
  SessionTransfers transfers(*ana.controller);
  const std::unique_ptr<TransferWindow> window = installTransferWindow(transfers, *ana.controller);
  ASSERT_TRUE(ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword));

  // Random bytes: compression does not shrink them, the upload takes seconds.
  const std::string bytes = test::randomBytes(2048 * 1024, 3);
  const std::filesystem::path file = ana.root / "planilha.bin";
  test::writeFile(file, bytes);
  SendRequest request;
  request.path = file.string();
  request.subject = "Planilha";
  request.addressees = {ExchangeServer::kUser};

  // The user presses "Cancelar" a while after the bar started moving, when
  // the server holds part of the file (the bar runs ahead of the server by
  // what the sockets buffer).
  bool started = false, pressed = false;
  QObject::connect(window->bar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
    if (started || value == 0) return;
    started = true;
    QTimer::singleShot(1200, window.get(), [&] {
      pressed = true;
      EXPECT_TRUE(window->isVisible());
      QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    });
  });
  const SendOutcome cancelled = sendFile(*ana.controller, request);
  ASSERT_TRUE(pressed);
  EXPECT_EQ(cancelled.code, 4);
  EXPECT_FALSE(window->isVisible());

  const SendOutcome resumed = sendFile(*ana.controller, request);
  ASSERT_EQ(resumed.code, 0) << ana.errorLog();
  EXPECT_GT(ana.controller->engine().lastTransfer.v_InicioUltimaTransf, 0) << "sent again from the start";

  ControllerSession bruno(server.port());
  SessionTransfers brunoTransfers(*bruno.controller);
  ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
  InboxModel inbox;
  t_FiltrosConsulta filters;
  filters.v_Destinatario = ExchangeServer::kUser;
  ASSERT_FALSE(queryInbox(*bruno.controller, filters, inbox).has_value());
  ASSERT_EQ(inbox.rowCount(), 1u);
  const ReceiveOutcome received =
      receiveFile(*bruno.controller, inbox, inbox.entry(0).v_IsnArquivo, (bruno.root / "rx").string(), rxe_Sequencia);
  ASSERT_EQ(received.code, 0) << bruno.errorLog();
  EXPECT_TRUE(test::readFile(received.path) == bytes);
}

}  // namespace
}  // namespace velmar
