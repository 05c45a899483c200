// The inbox's actions without its window, against the real exchange server:
// receptions of marked rows through faults (retries that keep the first
// attempt's choices), a cancel in the folder dialog, automatic reception,
// the post-reception command, release, removal, marking, approval and
// forwarding with and without rights; and the rules that need no server.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../support/controller_fixture.h"
#include "../support/poll_until.h"
#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "config/client_configuration.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/incoming_history.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/post_reception_command.h"
#include "mailboxes/reception_folders.h"
#include "mailboxes/size_quarantine.h"
#include "session/cliente_engine.h"
#include "session/transfer_services.h"
#include "transfer/session_transfers.h"
#include "wire/error_codes.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;
using test::ScriptedBoxes;
using test::SignalRecorder;

// Runs InboxActions against a live ExchangeServer using User objects. Each User logs on, points
// its reception folder at a private rx directory, turns off the transfer's own retries and records
// incoming history in memory. A test usually has one user send files to another, then has the
// receiver query and mark every row and call an action. It then checks the result's counts and
// summary, the row's state text and mark, the files on disk, the history records and the messages
// captured by BoxesScope. Rights are set on the server, and SignalRecorder's start:<code> entries
// show whether a request went out at all. The last tests call the command-argument, size-check and
// folder-dialog functions directly, with no server.
std::string ler(const fs::path& p) {
  // A missing file reads as an empty string, so checks on absent files fail on content instead of
  // throwing.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void grava(const fs::path& p, const std::string& bytes) {
  // Parent folders are made first; an existing file is overwritten.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string aleatorios(std::size_t n, unsigned semente) {
  std::mt19937 gen(semente);
  std::string s(n, '\0');
  // Each byte is the low 8 bits of a seeded generator, so the same seed always gives the same
  // content and a received copy can be compared byte for byte.
  for (char& b : s) b = static_cast<char>(gen());
  return s;
}

// The message boxes answer from a queue for the test's duration.
struct BoxesScope {
  // Raw view of the presenter that setMessagePresenter owns; usable only until the destructor
  // installs the headless box.
  ScriptedBoxes* p;
  BoxesScope() {
    auto owned = std::make_unique<ScriptedBoxes>();
    p = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // Restoring a headless presenter on exit keeps later tests from reading or answering this queue.
  ~BoxesScope() { setMessagePresenter(std::make_unique<HeadlessMessageBox>()); }
  bool shown(const std::string& prefix) const {
    // rfind(prefix, 0) == 0 is a starts-with test, so a summary matches any message that begins
    // with it.
    for (const std::string& t : p->shown)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// A host that records the folder dialogs it was asked for and answers them
// as told.
struct Host : HeadlessInboxHost {
  int dialogs = 0;
  std::optional<std::string> folderAnswer;
  // With answerFolder set, folderAnswer is returned as is; left empty, it answers Cancel.
  bool answerFolder = false;  // false: take the suggestion
  std::optional<std::string> askReceptionFolder(const t_DialogoPastaRecepcao& d) override {
    ++dialogs;
    return answerFolder ? folderAnswer : HeadlessInboxHost::askReceptionFolder(d);
  }
};

struct History : IncomingHistoryWriter {
  std::vector<T_RegHistEntrada> records;
  bool fail = false;
  // Every record is kept, even when fail makes the write report failure.
  bool f_GravaHistoricoEntrada(const T_RegHistEntrada& r) override {
    records.push_back(r);
    return !fail;
  }
};

// A logged-on user with its inbox, its actions and a private reception
// folder.
struct User {
  User(const ExchangeServer& server, const char* user, const char* password)
      : s(server.port()), transfers(*s.controller), actions(*s.controller, inbox, host) {
    T_RegCfgCliente& cfg = config();
    // Configured with a trailing slash; received files land under rx().
    cfg.v_DirPadraoRx = (s.root / "rx").string() + "/";
    cfg.v_NumRetentArqTx = -1;  // the transfer itself does not retry: the inbox does
    cfg.v_NumRetentArqRx = 0;
    // With rxe_Sequencia, a clash with an existing file gets a numbered name such as dados(1).bin.
    cfg.v_TrataArqRxExistente = rxe_Sequencia;
    cfg.v_CompactaAntes = false;
    // No pause between retries keeps the fault cases fast.
    s.controller->engine().transferSettings.v_PausaRetentativaMs = 0;
    // Set before logon so every reception in the test is recorded.
    actions.setHistoryWriter(&history);
    // Throwing aborts the test with the error log when the account cannot log on.
    if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user + s.errorLog());
    host.setRoleUser(user);
  }
  SessionController& c() { return *s.controller; }
  T_RegCfgCliente& config() { return s.controller->config().v_RegCfgCliente; }
  fs::path rx() const { return s.root / "rx"; }

  // Sends `bytes` as `name` to `to`.
  void send(const std::string& name, const std::string& bytes, const std::string& to,
            const std::string& subject = "assunto", const std::string& folder = {}) {
    const fs::path p = s.root / "envio" / name;
    grava(p, bytes);
    SendRequest r;
    r.path = p.string();
    r.subject = subject;
    r.addressees = {to};
    r.suggestedFolder = folder;
    const SendOutcome o = sendFile(c(), r);
    // A nonzero outcome code throws, so a test never goes on with a file that was not sent.
    if (o.code != 0) throw std::runtime_error("send failed: " + std::to_string(o.code) + s.errorLog());
  }
  // Queries the files waiting for this user (any state), all rows marked.
  void queryAndMarkAll() {
    t_FiltrosConsulta f;
    f.v_Destinatario = c().engine().session.v_RegRespLogon.v_Usuario;
    f.v_StatusUsuario = 0;
    ASSERT_FALSE(queryInbox(c(), f, inbox).has_value()) << s.errorLog();
    for (std::size_t i = 0; i < inbox.rowCount(); ++i) inbox.setMarked(i, true);
  }
  std::string state(std::size_t row) const { return inbox.cellText(row, InboxModel::UserState); }

  ControllerSession s;
  SessionTransfers transfers;
  InboxModel inbox;
  Host host;
  History history;
  InboxActions actions;
};

// ---- Receptions through faults ----

TEST(InboxReception, MarkedRowsArriveThroughFaultsAndRetriesKeepTheNumberedName) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    int attempts;           // v_NumRetentArqRx
    int expectedError;      // 0: both files arrive
    bool retryLogged;
  } cases[] = {
      // A cut after progress is resumed without using an attempt.
      {"cut after progress, no attempt left", {"--fault-cut-download", "6000"}, 0, 0, true},
      // An attempt without progress counts.
      {"failure without progress, no attempt left", {"--fault-error", "2013/1=8"}, 0, 8, false},
      {"failure without progress, one attempt", {"--fault-error", "2013/1=8"}, 1, 0, true},
      // A refusal of the right is never retried.
      {"refused right", {"--fault-error", "2013/1=57"}, 3, 57, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args = {"--test-faults"};
    args.insert(args.end(), k.faults.begin(), k.faults.end());
    // A fresh server per case, started with that case's fault arguments, so one case's faults
    // never reach the next.
    ExchangeServer server({.serveArgs = args});
    User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    const std::string dados = aleatorios(60000, 7);
    ana.send("dados.bin", dados, ExchangeServer::kUser);
    BoxesScope boxes;
    User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
    bruno.config().v_NumRetentArqRx = k.attempts;
    // The user's own file of the same name, which the numbered rule keeps.
    grava(bruno.rx() / "dados.bin", "do usuario");
    bruno.queryAndMarkAll();
    ASSERT_EQ(bruno.inbox.rowCount(), 1u);

    const InboxReceptionResult r = bruno.actions.p_ReceberArquivos();
    const std::size_t linha = 0;
    // Whatever the outcome, the user's own dados.bin is untouched and nothing goes to the size
    // quarantine folder.
    EXPECT_EQ(ler(bruno.rx() / "dados.bin"), "do usuario");
    EXPECT_FALSE(fs::exists(bruno.rx() / "ErroNoTamanho"));
    // A retry is logged only in the two cases that retried: the resumed cut and the one-attempt
    // failure.
    EXPECT_EQ(ler(bruno.s.root / "eventos.log").find("retentativa") != std::string::npos, k.retryLogged);
    if (k.expectedError == 0) {
      EXPECT_EQ(r.v_QtdRxOk, 1) << bruno.s.errorLog();
      EXPECT_EQ(r.v_QtdRxErro, 0);
      // Arrival under the numbered name through cuts and retries shows that later attempts kept
      // the first attempt's name.
      EXPECT_EQ(ler(bruno.rx() / "dados(1).bin"), dados);
      EXPECT_EQ(bruno.state(linha), "*Recebido Ok*");
      // A received row is unmarked; a failed row stays marked, as the else branch checks, so it
      // can be tried again.
      EXPECT_FALSE(bruno.inbox.marks().marked(linha));
      EXPECT_EQ(r.summary, "Recepção executada com sucesso");
      EXPECT_NE(bruno.s.receptionLog().find((bruno.rx() / "dados(1).bin").string()), std::string::npos);
      ASSERT_EQ(bruno.history.records.size(), 1u);
      EXPECT_EQ(bruno.history.records[0].v_NomeArquivo, (bruno.rx() / "dados(1).bin").string());
      // History holds the full numbered path and the byte count, 60000 here.
      EXPECT_EQ(bruno.history.records[0].v_TamArquivo, dados.size());
    } else {
      EXPECT_EQ(r.v_QtdRxOk, 0);
      EXPECT_EQ(r.v_QtdRxErro, 1);
      EXPECT_EQ(r.lastErrorCode, k.expectedError);
      EXPECT_FALSE(fs::exists(bruno.rx() / "dados(1).bin"));
      EXPECT_EQ(bruno.state(linha), "* Erro *");
      EXPECT_TRUE(bruno.inbox.marks().marked(linha));
      EXPECT_EQ(r.summary, "* Houve erro na recepção *\nNenhum arquivo recebido com sucesso.");
      EXPECT_NE(bruno.s.errorLog().find("Erro na recepcao do arquivo: dados.bin"), std::string::npos);
    }
    // The controls are back on in every case, success or error.
    EXPECT_TRUE(bruno.host.controlsEnabled());
  }
}

TEST(InboxReception, ACancelInTheFolderDialogEndsTheFileWithoutARetry) {
  ExchangeServer server;
  BoxesScope boxes;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // The sender suggests rx/sub, which with adDialogo is offered in the folder dialog.
  ana.send("sugerido.txt", "conteudo", ExchangeServer::kUser, "assunto", (bruno.rx() / "sub").string());
  bruno.config().v_NumRetentArqRx = 3;
  bruno.config().v_AceiteDirDnload = adDialogo;
  bruno.host.answerFolder = true;  // Cancel
  bruno.queryAndMarkAll();
  ASSERT_EQ(bruno.inbox.rowCount(), 1u);

  const InboxReceptionResult r = bruno.actions.p_ReceberArquivos();
  // One dialog despite 3 allowed attempts: a cancel ends the file instead of being retried.
  EXPECT_EQ(bruno.host.dialogs, 1);
  EXPECT_EQ(r.lastErrorCode, wireCode(ErrorCode::Cancelled));
  EXPECT_EQ(r.summary, "* Recepção cancelada pelo operador *\nNenhum arquivo recebido com sucesso.");
  // Outside automatic mode the summary is shown in a message box.
  EXPECT_TRUE(boxes.shown(r.summary));
  EXPECT_EQ(bruno.state(0), "* Erro *");
  // Nothing was received, so nothing was written to history.
  EXPECT_TRUE(bruno.history.records.empty());
}

TEST(InboxReception, AutomaticReceptionAsksNothingAndReportsInTheStatusPanel) {
  ExchangeServer server;
  BoxesScope boxes;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  ana.send("auto.txt", "automatico", ExchangeServer::kUser, "assunto", (bruno.rx() / "sub").string());
  // With automatic reception on, the dialog setting asks nothing: the suggested folder is taken,
  // and the result goes to the status panel instead of a message box.
  bruno.config().v_RxAut = true;
  bruno.config().v_AceiteDirDnload = adDialogo;
  bruno.config().v_ConsultaAutomatica = true;
  bruno.queryAndMarkAll();
  const InboxReceptionResult r = bruno.actions.p_ReceberArquivos();
  EXPECT_EQ(r.v_QtdRxOk, 1) << bruno.s.errorLog();
  EXPECT_EQ(bruno.host.dialogs, 0);
  EXPECT_TRUE(boxes.p->shown.empty());
  EXPECT_EQ(bruno.host.status(), "Recepção executada com sucesso");
  // The automatic query is still running after the reception.
  EXPECT_TRUE(bruno.host.automaticQueryRunning());
  EXPECT_EQ(ler(bruno.rx() / "sub" / "auto.txt"), "automatico");
  // The history description is the subject given at sending.
  EXPECT_EQ(bruno.history.records.at(0).v_Descricao, "assunto");
}

TEST(InboxReception, AHostileSubjectReachesThePostReceptionCommandAsOneArgument) {
  ExchangeServer server;
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // Shell metacharacters, both kinds of quote and a pipe; any shell evaluation would create pwned
  // or y, or split the argument.
  const std::string assunto = "a b; touch pwned $(id) `id` \"q\" 'x' | cat > y";
  ana.send("cmd.txt", "x", ExchangeServer::kUser, assunto);
  BoxesScope boxes;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const fs::path saida = bruno.s.root / "args.txt";
  const fs::path script = bruno.s.root / "mostra.sh";
  // The script writes each argument on its own line to a temporary file and then renames it, so
  // the poll never sees half-written output.
  grava(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + saida.string() + ".tmp\nmv " +
                    saida.string() + ".tmp " + saida.string() + "\n");
  fs::permissions(script, fs::perms::owner_all);
  bruno.config().v_AtivaComandoExecRx = true;
  // Three arguments after the program: the subject, the quoted name plus fim as one word, and the
  // sender.
  bruno.config().v_ComandoExecRx = script.string() + " [DescricaoArquivo] \"[NomeArquivo] fim\" [Remetente]";
  bruno.queryAndMarkAll();
  ASSERT_EQ(bruno.actions.p_ReceberArquivos().v_QtdRxOk, 1) << bruno.s.errorLog();
  // Polled for, since the command may still be running when the reception returns.
  ASSERT_TRUE(test::pollUntil([&] { return fs::exists(saida); }, 10000));
  // The subject comes back byte for byte as a single argument.
  EXPECT_EQ(ler(saida), assunto + "\ncmd.txt fim\nANA\n");
  EXPECT_FALSE(fs::exists(bruno.s.root / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// ---- Release, removal, marking, approval ----

TEST(InboxOperations, StateChangesFollowTheRights) {
  // BRUNO is denied all four rights the cases need; ANA is granted marking and removal explicitly.
  ExchangeServer server({.setup = {{{"set-right", "DEMO", "BRUNO", "LiberaArquivos", "Não"}},
                                   {{"set-right", "DEMO", "BRUNO", "MarcaComoNaoRx", "Não"}},
                                   {{"set-right", "DEMO", "BRUNO", "RemoveArquivos", "Não"}},
                                   {{"set-right", "DEMO", "BRUNO", "Aprovador", "Não"}},
                                   {{"set-right", "DEMO", "ANA", "MarcaComoNaoRx", "Sim"}},
                                   {{"set-right", "DEMO", "ANA", "RemoveArquivos", "Sim"}}}});
  struct Case {
    const char* name;
    std::function<InboxOperationResult(InboxActions&)> run;
    int code;
    std::string question;  // asked of the administrator
    std::string state;     // column 4 after it
  } cases[] = {
      {"release", [](InboxActions& a) { return a.p_LiberarOuRemoverArquivos(TransactionCode::LiberaArquivo); }, 2036,
       "Tem certeza que deseja liberar sem receber pelo usuário ANA os arquivos selecionados?", "*Arquivo Liberado*"},
      {"marking",
       [](InboxActions& a) { return a.p_LiberarOuRemoverArquivos(TransactionCode::TrMarcaArquivoComoNaoRecebido); },
       2108, "Tem certeza que deseja marcar como não recebido pelo usuário ANA os arquivos selecionados?",
       "*Como não recebido"},
      {"approval", [](InboxActions& a) { return a.p_AprovaArquivos(); }, 2134,
       "Tem certeza que deseja aprovar os arquivos selecionados?", "*Arquivo Aprovado* - "},
      {"removal", [](InboxActions& a) { return a.p_LiberarOuRemoverArquivos(TransactionCode::RemoveArquivo); }, 2037,
       "Tem certeza que deseja remover do sistema os arquivos selecionados?", "*Arquivo Removido*"},
  };
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // Each user gets one file from the other, so each inbox has one row in every case.
  bruno.send("para-ana.txt", "um", ExchangeServer::kAdmin);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  ana.send("para-bruno.txt", "dois", ExchangeServer::kUser);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Finding no such recorder entry shows that no request with the case's code started.
    const std::string inicio = "start:" + std::to_string(k.code);
    {
      // Without the right: refused before any request.
      BoxesScope boxes;
      SignalRecorder rec(bruno.c());
      bruno.queryAndMarkAll();
      const InboxOperationResult r = k.run(bruno.actions);
      EXPECT_FALSE(r.started);
      EXPECT_EQ(boxes.p->shown, std::vector<std::string>{"Usuário não tem permissão para esta função"});
      EXPECT_EQ(rec.find(inicio), -1) << rec.all();
      // The refusal leaves the row marked.
      EXPECT_TRUE(bruno.inbox.marks().marked(0));
    }
    {
      // The administrator: the question, the request, the row's new state.
      BoxesScope boxes;
      // One yes to the confirmation question.
      boxes.p->answers = {true};
      SignalRecorder rec(ana.c());
      ana.queryAndMarkAll();
      ASSERT_EQ(ana.inbox.rowCount(), 1u);
      const InboxOperationResult r = k.run(ana.actions);
      EXPECT_EQ(r.ok, 1) << ana.s.errorLog();
      EXPECT_EQ(r.summary, "Solicitação executada com sucesso");
      ASSERT_FALSE(boxes.p->shown.empty());
      EXPECT_EQ(boxes.p->shown.front(), k.question);
      EXPECT_NE(rec.find(inicio), -1) << rec.all();
      // A prefix match, since states such as approval carry text after their fixed part.
      EXPECT_EQ(ana.state(0).rfind(k.state, 0), 0u) << ana.state(0);
      EXPECT_FALSE(ana.inbox.marks().marked(0));
      EXPECT_TRUE(ana.host.controlsEnabled());
    }
  }
}

TEST(InboxOperations, ReleaseSkipsReleasedRowsAndNoAnswerChangesNothing) {
  ExchangeServer server;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  bruno.send("a.txt", "a", ExchangeServer::kAdmin);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  BoxesScope boxes;
  SignalRecorder rec(ana.c());
  ana.queryAndMarkAll();
  // Answering no stops the action before any request.
  boxes.p->answers = {false};
  EXPECT_FALSE(ana.actions.p_LiberarOuRemoverArquivos(TransactionCode::LiberaArquivo).started);
  EXPECT_EQ(rec.find("start:2036"), -1);
  boxes.p->answers = {true};
  ASSERT_EQ(ana.actions.p_LiberarOuRemoverArquivos(TransactionCode::LiberaArquivo).ok, 1);
  // Marked again: already released, so no second request.
  ana.inbox.setMarked(0, true);
  boxes.p->answers = {true};
  const InboxOperationResult r = ana.actions.p_LiberarOuRemoverArquivos(TransactionCode::LiberaArquivo);
  EXPECT_EQ(r.ok, 0);
  // Searches past the first start:2036 for a second one; finding none means the already released
  // row was skipped.
  EXPECT_EQ(rec.find("start:2036", rec.find("start:2036") + 1), -1) << rec.all();
}

// ---- Forwarding ----

TEST(InboxOperations, ForwardingToSixtyDestinationsTakesTwoCalls) {
  ExchangeServer server;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  bruno.send("encaminhar.txt", "conteudo", ExchangeServer::kAdmin);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  BoxesScope boxes;
  ana.queryAndMarkAll();
  std::string destinos = "BRUNO";
  // BRUNO plus NINGUEM1 to NINGUEM59, separated in turn by comma, bar and space, so all three
  // separators must parse; each of the 59 unknown names counts as an error.
  for (int i = 1; i < 60; ++i) destinos += (i % 3 == 0 ? " " : i % 3 == 1 ? "," : "|") + ("NINGUEM" + std::to_string(i));
  ana.host.setForwardDestinations(destinos);
  // Forwarding acts on the focused row: later, with rows still marked but none focused, it
  // refuses.
  ana.host.setFocusedRow(0);
  SignalRecorder rec(ana.c());
  const InboxOperationResult r = ana.actions.p_Encaminhar();
  EXPECT_EQ(r.ok, 1) << ana.s.errorLog();
  EXPECT_EQ(r.errors, 59);
  // Exactly two forwarding requests for 60 destinations: a second occurrence exists and a third
  // does not.
  const long primeira = rec.find("start:2107");
  ASSERT_NE(primeira, -1) << rec.all();
  EXPECT_NE(rec.find("start:2107", primeira + 1), -1) << rec.all();
  EXPECT_EQ(rec.find("start:2107", rec.find("start:2107", primeira + 1) + 1), -1) << rec.all();

  // BRUNO now has the file in his inbox.
  bruno.queryAndMarkAll();
  ASSERT_EQ(bruno.inbox.rowCount(), 1u);
  EXPECT_EQ(bruno.inbox.entry(0).v_NomeArquivo, "encaminhar.txt");

  // Without a focused row: the text, nothing sent.
  ana.host.setFocusedRow(std::nullopt);
  boxes.p->shown.clear();
  EXPECT_FALSE(ana.actions.p_Encaminhar().started);
  EXPECT_EQ(boxes.p->shown, std::vector<std::string>{"Selecione arquivo desejado"});
}

// ---- Protocol-only reception, drags ----

TEST(InboxOperations, ProtocolReceptionMakesItsFoldersAndCountsNone) {
  ExchangeServer server;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  bruno.send("sem-protocolo.txt", "x", ExchangeServer::kAdmin);
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // Protocol folder set under ana's own root.
  ana.config().v_DirProtocolos = (ana.s.root / "prot").string();
  BoxesScope boxes;
  ana.queryAndMarkAll();
  const InboxOperationResult r = ana.actions.p_ReceberSomenteProtocolos();
  EXPECT_EQ(r.summary, "Nenhum protocolo recebido.");
  EXPECT_EQ(boxes.p->shown, std::vector<std::string>{"Nenhum protocolo recebido."});
  // The folder tree is made even though no file had a protocol.
  for (const char* sub : {"Gabaritos", "Dados/$TxTemp$", "Dados/$RxTemp$", "Dados/Enviados", "Dados/Recebidos"})
    EXPECT_TRUE(fs::is_directory(ana.s.root / "prot" / sub)) << sub;

  boxes.p->shown.clear();
  // No marked row has a protocol, so the drag receives nothing and says so.
  const InboxReceptionResult d = ana.actions.p_ReceberParaArrastar(true);
  EXPECT_TRUE(d.received.empty());
  EXPECT_EQ(boxes.p->shown, std::vector<std::string>{"Não há arquivo selecionado que possua protocolo"});
}

TEST(InboxReception, ADragReceivesIntoTheDropFolderAndRestoresFolderAndRule) {
  ExchangeServer server;
  User ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  ana.send("arrasta.txt", "novo", ExchangeServer::kUser);
  BoxesScope boxes;
  User bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  // The drop folder path ends in a separator, since names are appended to it directly.
  const std::string drop = f_PastaArrastar(bruno.s.controller->config());
  // A file left by an earlier drag is replaced, not numbered, even though the configured rule is
  // rxe_Sequencia.
  grava(fs::path(drop) / "arrasta.txt", "de um arrasto anterior");
  const std::string pasta = bruno.config().v_DirPadraoRx;
  bruno.queryAndMarkAll();
  const InboxReceptionResult r = bruno.actions.p_ReceberParaArrastar(false);
  ASSERT_EQ(r.received, std::vector<std::string>{drop + "arrasta.txt"}) << bruno.s.errorLog();
  EXPECT_EQ(ler(drop + "arrasta.txt"), "novo");
  // The reception folder and the existing-file rule are both as they were before the drag.
  EXPECT_EQ(bruno.config().v_DirPadraoRx, pasta);
  EXPECT_EQ(bruno.config().v_TrataArqRxExistente, rxe_Sequencia);
  EXPECT_TRUE(boxes.p->shown.empty());

  // Nothing marked: nothing received, and the text says so.
  const InboxReceptionResult vazio = bruno.actions.p_ReceberParaArrastar(false);
  EXPECT_TRUE(vazio.received.empty());
  EXPECT_EQ(boxes.p->shown, std::vector<std::string>{"Selecione os arquivos antes na lista"});
}

// ---- Rules without a server ----

TEST(PostReceptionCommand, MarkersAreReplacedInsideTheirWord) {
  t_DadosComandoRx d;
  d.v_Caminho = "/rx/a b.txt";
  d.v_Descricao = "[NomeArquivo] \"x\" $(id)";
  d.v_Isn = 42;
  d.v_Remetente = "ANA";
  // A size beyond 32 bits, which [TamArq] prints in full.
  d.v_Tamanho = 1234567890123;
  // Markers are replaced inside a word, and [ISN] is zero-padded to ten digits, so 42 becomes
  // 0000000042. An unknown marker stays as written. Double quotes group words into one argument
  // and are removed. A blank command gives no arguments.
  struct Case {
    const char* command;
    std::vector<std::string> argv;
  } cases[] = {
      {"prog [CaminhoArquivo]", {"prog", "/rx/a b.txt"}},
      // A value is never read again for markers, and keeps its quotes.
      {"prog [DescricaoArquivo]", {"prog", "[NomeArquivo] \"x\" $(id)"}},
      {"prog \"--de [Remetente] para\" [TamArq]", {"prog", "--de ANA para", "1234567890123"}},
      {"prog x[ISN]y [Desconhecido]", {"prog", "x0000000042y", "[Desconhecido]"}},
      {"   ", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    EXPECT_EQ(f_ArgumentosComandoRx(k.command, d), k.argv);
  }
}

TEST(SizeQuarantine, OnlyTheNumberedFileOfTheWrongSizeIsMoved) {
  test::TempFolder tmp;
  const fs::path pasta = tmp.path();
  grava(pasta / "a.txt", "o arquivo do usuario");
  grava(pasta / "a(1).txt", "curto");
  // The time passed in names the quarantine copy, so the expected destination is fixed.
  const TDateTime agora = 46000.5;
  // The right size, 5 bytes for curto, passes and leaves the file where it is.
  EXPECT_TRUE(f_ConfereTamanhoRecebido((pasta / "a(1).txt").string(), 5, agora).ok);
  // Expecting 6 fails: the numbered file moves to ErroNoTamanho with the time appended, while the
  // user's unnumbered a.txt stays.
  const t_ConferenciaTamanho c = f_ConfereTamanhoRecebido((pasta / "a(1).txt").string(), 6, agora);
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.movido);
  EXPECT_EQ(ler(pasta / "a.txt"), "o arquivo do usuario");
  EXPECT_FALSE(fs::exists(pasta / "a(1).txt"));
  EXPECT_EQ(c.destino, (pasta / "ErroNoTamanho" / "a(1).txt(20251209120000)").string());
  EXPECT_EQ(ler(c.destino), "curto");
  ASSERT_EQ(c.textos.size(), 1u);
  EXPECT_EQ(c.textos[0],
            "Arquivo a(1).txt foi recebido com sucesso, mas dados foram alterados após gravação ou erro no acesso ao "
            "disco para checar tamanho!!! Desconsiderar o arquivo!!!");
  // A file gone before the check: nothing moved, its own text.
  const t_ConferenciaTamanho g = f_ConfereTamanhoRecebido((pasta / "sumiu.txt").string(), 6, agora);
  EXPECT_FALSE(g.ok);
  EXPECT_FALSE(g.existia);
  EXPECT_EQ(g.textos.at(0).rfind("Arquivo sumiu.txt foi recebido com sucesso, mas ficou inacessível", 0), 0u);
}

TEST(ReceptionFolderDialog, AMandatoryFolderIsReadOnlyWithoutBrowsing) {
  for (const bool forcada : {false, true}) {
    t_DialogoPastaRecepcao d;
    d.v_NomeOriginal = "n.txt";
    d.v_Pasta = "/rx/sub";
    d.v_Forcada = forcada;
    const TfrDirDnloadView v = f_VistaDirDnload(d);
    // A forced folder is read-only and hides browsing; a free one is editable and browsable.
    EXPECT_EQ(v.readOnly, forcada);
    EXPECT_EQ(v.browseVisible, !forcada);
    EXPECT_EQ(v.caption, "Velmarion - Recepção de Arquivo");
  }
  test::TempFolder tmp;
  // Surrounding spaces are trimmed, and the folder is created and its path returned.
  EXPECT_EQ(f_OkDirDnload("  " + (tmp.path() / "nova").string() + " "), (tmp.path() / "nova").string());
  EXPECT_TRUE(fs::is_directory(tmp.path() / "nova"));
  // A blank entry is refused with no value.
  EXPECT_FALSE(f_OkDirDnload("   ").has_value());
}

}  // namespace
}  // namespace velmar
