// The mailbox commands through a session controller against the real
// exchange server: the signals of a send in their order, the busy rule
// during a transfer, the addressees a sending reached, the reception log
// line, the inbox rows and the new-files polling.

#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <random>

#include "../support/controller_fixture.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/single_file_transfer.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"
#include "wire/error_codes.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;
using test::SignalRecorder;

// A user's controller with the transfer layer, logged on.
struct Usuario {
  // Logs on at once and throws with the error log if that fails, so a test cannot go on with a
  // session that is not logged on.
  Usuario(const ExchangeServer& server, const char* user, const char* password)
      : s(server.port()), transfers(*s.controller) {
    if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user + s.errorLog());
  }
  SessionController& c() { return *s.controller; }
  ControllerSession s;
  // Declared after `s` so that `s` is built first: the initializer list passes *s.controller to
  // it.
  SessionTransfers transfers;
};

// Writes `tamanho` pseudo-random bytes from `semente` under root/envio. The same seed and size
// always give the same contents.
fs::path arquivo(const ControllerSession& s, const std::string& nome, std::size_t tamanho, unsigned semente = 1) {
  std::mt19937 gen(semente);
  std::string bytes(tamanho, '\0');
  for (char& b : bytes) b = static_cast<char>(gen());
  const fs::path p = s.root / "envio" / nome;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// The subject is derived from the file name, and by default the file goes only to kUser.
SendRequest pedido(const fs::path& p, std::vector<std::string> destinos = {ExchangeServer::kUser}) {
  SendRequest r;
  r.path = p.string();
  r.subject = "Assunto " + p.filename().string();
  r.addressees = std::move(destinos);
  return r;
}

std::vector<T_RegItemListaArquivos> pendentes(SessionController& c) {
  InboxModel caixa;
  t_FiltrosConsulta f;
  f.v_Destinatario = c.engine().session.v_RegRespLogon.v_Usuario;
  // queryInbox returns a value only on error, so an empty result means the rows in `caixa` were
  // filled.
  EXPECT_FALSE(queryInbox(c, f, caixa).has_value());
  return caixa.entries();
}

TEST(MailboxCommands, ASendSignalsConnectingLoggedOnTransactionProgressAndEnd) {
  ExchangeServer server;
  ControllerSession ana(server.port());
  SessionTransfers transfers(*ana.controller);
  SignalRecorder rec(*ana.controller);
  ASSERT_TRUE(ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword)) << ana.errorLog();
  // 3 << 20 is 3 MiB, so the send reports progress before it ends.
  const SendOutcome r = sendFile(*ana.controller, pedido(arquivo(ana, "grande.bin", 3 << 20)));
  ASSERT_EQ(r.code, 0) << r.message << ana.errorLog();
  EXPECT_EQ(r.reached, std::vector<std::string>{ExchangeServer::kUser});
  EXPECT_FALSE(r.alreadySent);

  const long conectando = rec.find("connection:Connecting");
  const long logado = rec.find("logon:1");
  const long inicio = rec.find("start:2004");
  const long progresso = rec.find("progress:");
  const long fim = rec.find("end:2004:0");
  // Connecting must be the very first signal recorded.
  ASSERT_EQ(conectando, 0) << rec.all();
  EXPECT_LT(conectando, logado) << rec.all();
  EXPECT_LT(logado, inicio) << rec.all();
  EXPECT_LT(inicio, progresso) << rec.all();
  EXPECT_LT(progresso, fim) << rec.all();
  EXPECT_EQ(rec.events.back(), "end:2004:0") << rec.all();
  // Progress and captions only inside the transaction; nested transactions
  // (the transfer connection's identification) are not told apart.
  for (long i = 0; i < static_cast<long>(rec.events.size()); ++i) {
    const std::string& e = rec.events[static_cast<std::size_t>(i)];
    if (e.rfind("progress:", 0) == 0 || e.rfind("caption:", 0) == 0) {
      EXPECT_GT(i, inicio) << e;
      EXPECT_LT(i, fim) << e;
    }
    if (i > inicio && i < fim) {
      EXPECT_NE(e.rfind("start:", 0), 0u) << rec.all();
    }
  }
  // The last signal before the end is always the 100% progress.
  EXPECT_EQ(rec.events[static_cast<std::size_t>(fim - 1)], "progress:100") << rec.all();
}

TEST(MailboxCommands, EveryCommandIsRefusedWithABeepWhileATransferRuns) {
  // The transfer rate limit keeps the 2 MiB send running long enough for the refusals to be
  // attempted during it.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-transfer-rate", "4000000"}});
  Usuario ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const fs::path outro = arquivo(ana.s, "outro.txt", 100, 2);
  InboxModel caixa;
  struct Tentativa {
    const char* nome;
    std::function<bool()> recusada;
  } tentativas[] = {
      {"send", [&] { return sendFile(ana.c(), pedido(outro)).code == wireCode(ErrorCode::PreviousTransactionPending); }},
      {"receive", [&] { return receiveFile(ana.c(), caixa, 1, "", rxe_Sequencia).code == wireCode(ErrorCode::TransactionExecution); }},
      {"query",
       [&] { return queryInbox(ana.c(), {}, caixa).value_or(ErrorValue{}).v_CodErro == wireCode(ErrorCode::TransactionExecution); }},
      {"poll", [&] { return !pollNewFiles(ana.c(), 0).has_value(); }},
      {"logon", [&] { return !ana.c().logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword, "DEMO"); }},
      {"identify", [&] { return !ana.c().identify(); }},
  };
  std::vector<std::string> recusadas;
  SignalRecorder rec(ana.c());
  // Each is asked for at the first refresh of the transfer's progress.
  QObject::connect(
      &ana.c(), &SessionController::progress, &ana.c(),
      [&] {
        for (const Tentativa& t : tentativas)
          if (t.recusada()) recusadas.push_back(t.nome);
      },
      Qt::SingleShotConnection);
  const int beeps = ana.s.beeps;
  const SendOutcome r = sendFile(ana.c(), pedido(arquivo(ana.s, "primeiro.bin", 2 << 20)));
  ASSERT_EQ(r.code, 0) << r.message << ana.s.errorLog();
  EXPECT_EQ(recusadas, (std::vector<std::string>{"send", "receive", "query", "poll", "logon", "identify"}));
  // Each refused command beeps once.
  EXPECT_EQ(ana.s.beeps, beeps + 6);
  EXPECT_NE(rec.find("refused:send"), -1) << rec.all();
  // Only the first file went.
  Usuario bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto itens = pendentes(bruno.c());
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0].v_NomeArquivo, "primeiro.bin");
}

TEST(MailboxCommands, ASendTellsWhichAddresseesItReached) {
  ExchangeServer server;
  Usuario ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const fs::path f = arquivo(ana.s, "relatorio.txt", 1000);
  // NINGUEM is not reached. It comes back among the refused addressees with RecipientNotFound,
  // while the other two are reached.
  SendOutcome r = sendFile(ana.c(), pedido(f, {"BRUNO", "NINGUEM", "EQUIPE"}));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.reached, (std::vector<std::string>{"BRUNO", "EQUIPE"}));
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused[0].v_Destino, "NINGUEM");
  EXPECT_EQ(r.refused[0].v_Erro.v_CodErro, wireCode(ErrorCode::RecipientNotFound));

  // Again: BRUNO holds it already; CARLA is new.
  ASSERT_EQ(server.admin({"add-user", "DEMO", "CARLA"}, "carla-pw\n"), 0);
  r = sendFile(ana.c(), pedido(f, {"BRUNO", "CARLA"}));
  ASSERT_EQ(r.code, 0) << r.message;
  // The same file again: BRUNO already holds it, so only CARLA is reached and alreadySent is set.
  EXPECT_TRUE(r.alreadySent);
  EXPECT_EQ(r.reached, std::vector<std::string>{"CARLA"});
  r = sendFile(ana.c(), pedido(f, {"BRUNO"}));
  EXPECT_TRUE(r.alreadySent);
  EXPECT_TRUE(r.reached.empty());

  // Refused before anything went: no addressee reached.
  r = sendFile(ana.c(), pedido(ana.s.root / "falta.txt"));
  // A file that is missing fails at the start of the transaction, the message names the file, and
  // no addressee is reached.
  EXPECT_EQ(r.code, wireCode(ErrorCode::TransactionStart));
  EXPECT_NE(r.message.find("falta.txt"), std::string::npos) << r.message;
  EXPECT_TRUE(r.reached.empty());
}

TEST(MailboxCommands, AReceivedFileOfTheInboxGetsItsReceptionLogLine) {
  ExchangeServer server;
  Usuario ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  ASSERT_EQ(sendFile(ana.c(), pedido(arquivo(ana.s, "um.txt", 500, 3))).code, 0);
  ASSERT_EQ(sendFile(ana.c(), pedido(arquivo(ana.s, "dois.txt", 600, 4))).code, 0);

  Usuario bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  InboxModel caixa;
  t_FiltrosConsulta filtros;
  filtros.v_Destinatario = ExchangeServer::kUser;
  ASSERT_FALSE(queryInbox(bruno.c(), filtros, caixa).has_value());
  ASSERT_EQ(caixa.rowCount(), 2u);
  const T_RegItemListaArquivos um = caixa.entry(0);
  const fs::path pasta = bruno.s.root / "rx";
  ReceiveOutcome r = receiveFile(bruno.c(), caixa, um.v_IsnArquivo, pasta.string(), rxe_Sequencia);
  ASSERT_EQ(r.code, 0) << bruno.s.errorLog();
  EXPECT_TRUE(r.transferred);
  EXPECT_EQ(r.path, (pasta / "um.txt").string());
  const std::string log = bruno.s.receptionLog();
  // The expected line is built from the two user names, the row's send date and the received path.
  EXPECT_NE(log.find(transferLogLine("ANA", "BRUNO", um.v_DataEnvio, r.path)), std::string::npos) << log;

  // Kept existing: nothing received, no line. Not in the rows: received
  // without a line (nobody can tell its sender).
  r = receiveFile(bruno.c(), caixa, um.v_IsnArquivo, pasta.string(), rxe_MantemAnterior);
  ASSERT_EQ(r.code, 0);
  EXPECT_FALSE(r.transferred);
  EXPECT_EQ(r.path, (pasta / "um.txt").string());
  const InboxModel vazia;
  // The entry is missing from the empty model, so the file is received but the log stays as it
  // was.
  r = receiveFile(bruno.c(), vazia, caixa.entry(1).v_IsnArquivo, pasta.string(), rxe_Sequencia);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.transferred);
  EXPECT_EQ(bruno.s.receptionLog(), log);
}

TEST(MailboxCommands, PollingAndQueryAnswersReachTheControllerAndTheRows) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-error", "2011/2=9"}});
  Usuario bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  SignalRecorder rec(bruno.c());
  auto r = pollNewFiles(bruno.c(), 0);
  ASSERT_TRUE(r && r->ok());
  EXPECT_FALSE(r->v_HaArquivos);
  // The poll answer signal comes after the transaction's start and end, at index 2.
  EXPECT_EQ(rec.find("polled:0"), 2) << rec.all();  // after the transaction's start and end

  Usuario ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  ASSERT_EQ(sendFile(ana.c(), pedido(arquivo(ana.s, "novo.txt", 10))).code, 0);
  r = pollNewFiles(bruno.c(), 0);
  ASSERT_TRUE(r && r->ok());
  EXPECT_TRUE(r->v_HaArquivos);
  EXPECT_NE(rec.find("polled:1"), -1) << rec.all();

  InboxModel caixa;
  t_FiltrosConsulta filtros;
  filtros.v_Destinatario = ExchangeServer::kUser;
  ASSERT_FALSE(queryInbox(bruno.c(), filtros, caixa).has_value());
  ASSERT_EQ(caixa.rowCount(), 1u);
  EXPECT_EQ(caixa.cellText(0, InboxModel::Name), "novo.txt");
  // The second query is answered with an error: it is told, and the rows go.
  const std::optional<ErrorValue> erro = queryInbox(bruno.c(), filtros, caixa);
  ASSERT_TRUE(erro.has_value());
  EXPECT_EQ(erro->v_CodErro, 9);
  EXPECT_EQ(caixa.rowCount(), 0u);
  EXPECT_NE(rec.find("error:9"), -1) << rec.all();
}

}  // namespace
}  // namespace velmar
