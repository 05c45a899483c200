// The session controller against the real exchange server: the order of its
// signals, the busy rule (one command at a time, none during a transaction),
// the cause of a failed logon, and cancelling a command that waits.

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>

#include "../support/controller_fixture.h"
#include "session/cliente_engine.h"
#include "transport/socket_component.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;
using test::SignalRecorder;
using State = SessionController::ConnectionState;

TEST(SessionController, LogonIdentifyAndLogoffSignalInOrder) {
  ExchangeServer server;
  ControllerSession s(server.port());
  SignalRecorder rec(*s.controller);
  ASSERT_TRUE(s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << s.errorLog();
  // The station identification of the new connection is part of the logon.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connection:Connecting", "start:2002", "connection:Connected",
                                                  "end:2002:0", "logon:1"}));
  EXPECT_EQ(s.controller->connectionState(), State::Connected);
  EXPECT_TRUE(s.controller->loggedOn());
  EXPECT_FALSE(s.controller->busy());

  rec.events.clear();
  ASSERT_TRUE(s.controller->identify());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start:2053", "end:2053:0"}));
  EXPECT_EQ(s.controller->engine().connection.v_IdServidor.v_NomeProgRemoto, "VelmarServidor");

  rec.events.clear();
  ASSERT_TRUE(s.controller->logoff());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connection:Disconnected", "logon:0"}));
  EXPECT_FALSE(s.controller->loggedOn());

  // Connecting alone identifies the station, without a logon.
  ControllerSession t(server.port());
  SignalRecorder other(*t.controller);
  ASSERT_TRUE(t.controller->connectToServer());
  EXPECT_EQ(other.events, (std::vector<std::string>{"connection:Connecting", "connection:Connected", "start:2053",
                                                    "end:2053:0"}));
  EXPECT_FALSE(t.controller->loggedOn());
}

TEST(SessionController, ASecondCommandIsRefusedWithABeepWhileOneRunsOrATransactionRuns) {
  // The identification answers late, so the first command is still waiting
  // when the second is asked for.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-delay", "2053=150"}});
  ControllerSession s(server.port());
  ASSERT_TRUE(s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << s.errorLog();
  SessionController& c = *s.controller;
  TfrCliente& engine = c.engine();

  bool secondRan = false;
  bool secondAccepted = true;
  auto second = [&] {
    secondAccepted = c.run(QStringLiteral("second"), [&](TfrCliente&) { secondRan = true; });
  };
  // A window click or a timer asks for the second command from inside the
  // waits of the first.
  auto duringTransaction = [&] {
    QObject::connect(&c, &SessionController::transactionStarted, &c, [&] { QTimer::singleShot(0, &c, second); },
                     Qt::SingleShotConnection);
  };
  struct Case {
    const char* name;
    std::function<bool()> first;
  } cases[] = {
      {"during a command's transaction",
       [&] {
         duringTransaction();
         return c.identify();
       }},
      {"between the transactions of a command",
       [&] {
         return c.run(QStringLiteral("first"), [&](TfrCliente& e) {
           e.f_AtualizaInformacoesEstacao(nullptr);
           second();
           e.f_AtualizaInformacoesEstacao(nullptr);
         });
       }},
      {"during a transaction the engine runs by itself",
       [&] {
         duringTransaction();
         return engine.f_AtualizaInformacoesEstacao(nullptr);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SignalRecorder rec(c);
    const int beeps = s.beeps;
    secondRan = false;
    secondAccepted = true;
    EXPECT_TRUE(k.first());
    EXPECT_FALSE(secondAccepted);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(s.beeps, beeps + 1);
    EXPECT_NE(rec.find("refused:second"), -1) << rec.all();
    EXPECT_FALSE(c.busy());
  }
  // Nothing runs any more: the next command goes.
  EXPECT_TRUE(c.run(QStringLiteral("second"), [&](TfrCliente&) { secondRan = true; }));
  EXPECT_TRUE(secondRan);
}

TEST(SessionController, ALogonThatCannotIdentifyTheStationTellsWhy) {
  struct Case {
    std::vector<std::string> fault;
    std::string cause;
  } cases[] = {
      {{"--fault-error", "2053=104"}, "(Já existem muitas conexões no servidor. Por favor, tente novamente mais tarde)"},
      {{"--fault-corrupt", "2053"}, "(" + errorText(wireCode(ErrorCode::InvalidDataReceived)) + ")"},
      {{"--fault-close", "2053"}, "(" + errorText(wireCode(ErrorCode::NoAnswer)) + ")"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fault[0]);
    std::vector<std::string> args = {"--test-faults"};
    args.insert(args.end(), k.fault.begin(), k.fault.end());
    ExchangeServer server({.serveArgs = args});
    ControllerSession s(server.port());
    SignalRecorder rec(*s.controller);
    EXPECT_FALSE(s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
    ASSERT_TRUE(s.controller->lastError().has_value());
    EXPECT_EQ(s.controller->lastError()->v_CodErro, wireCode(ErrorCode::ConnectionNotMade));
    EXPECT_EQ(s.controller->lastError()->v_Descricao, errorText(wireCode(ErrorCode::ConnectionNotMade)) + " " + k.cause);
    // The connection was made, then closed when the station could not be
    // identified.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"connection:Connecting", "start:2002", "connection:Connected",
                                                    "connection:Disconnected", "end:2002:1", "error:1"}));
    EXPECT_EQ(s.controller->connectionState(), State::Disconnected);
    EXPECT_FALSE(s.controller->loggedOn());
  }
}

TEST(SessionController, CancelEndsACommandThatWaitsForAnAnswer) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-withhold", "2002"}});
  ControllerSession s(server.port());
  SessionController& c = *s.controller;
  ASSERT_TRUE(c.connectToServer());
  QObject::connect(&c, &SessionController::transactionStarted, &c, [&] { QTimer::singleShot(0, &c, [&] { c.cancel(); }); },
                   Qt::SingleShotConnection);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
  // Well before the answer's time-out (10 s here).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_TRUE(c.lastError().has_value());
  EXPECT_EQ(c.lastError()->v_CodErro, wireCode(ErrorCode::Aborted));
  EXPECT_FALSE(c.busy());
  // The cancel ended with the command: the next one runs to its end.
  EXPECT_TRUE(c.identify()) << s.errorLog();
}

}  // namespace
}  // namespace velmar
