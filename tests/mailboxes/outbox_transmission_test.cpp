// The outbox's batch transmission against the real exchange server: the
// addressees of a row (one upload, one link call), the per-file failures
// with their state, log line, stop or continue and summary, the validation
// plug-in, the operator's cancel, and a partitioned row sent part by part
// and resumed after a cut without sending the stored parts again.

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <memory>
#include <vector>

#include "../support/controller_fixture.h"
#include "../support/temp_folder.h"
#include "../support/transfer_fixture.h"
#include "common/cancel_control.h"
#include "common/message_box.h"
#include "common/windows1252.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/after_send_action.h"
#include "mailboxes/file_partition.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/outbox_model.h"
#include "mailboxes/outbox_transmission.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outgoing_history.h"
#include "mailboxes/script_transmission.h"
#include "mailboxes/upload_validation.h"
#include "mailboxes/wait_notice.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "transfer/session_transfers.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using C = OutboxColumn;
using test::ControllerSession;
using test::ExchangeServer;
using test::SignalRecorder;

// Message boxes as a list of "caption|text"; questions get `answer`.
class ScriptedPresenter : public MessagePresenter {
 public:
  // Only questions read this: Yes when true, No when false; every other kind of box is answered
  // Close.
  bool answer = true;
  // Each box shown is appended in order as caption, a bar, then text, so assertions can match
  // "Atenção|" plus the exact text.
  std::vector<std::string> shown;
  // The icon/button number and the alignment are ignored; only kind, caption and text matter for
  // the recording and the answer.
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int,
                     MessageAlignment) override {
    shown.push_back(caption + "|" + text);
    if (kind != MessageKind::Question) return MessageResult::Close;
    return answer ? MessageResult::Yes : MessageResult::No;
  }
  // Substring match over every box shown so far, so a caption prefix with a partial text (e.g.
  // "Atenção|Erro: compactação...") is enough.
  bool showed(const std::string& part) const {
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }
};

// Installs a scripted presenter for the scope of a test.
struct PresenterScope {
  // Non-owning: the presenter itself is handed to setMessagePresenter, and this pointer stays
  // valid only until the destructor installs the headless box.
  ScriptedPresenter* p;
  PresenterScope() {
    // The pointer is taken before the move, because after std::move the unique_ptr is empty.
    auto owned = std::make_unique<ScriptedPresenter>();
    p = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // Restoring a headless box keeps a later test from hitting this scripted presenter, which is
  // freed by the replacement.
  ~PresenterScope() { setMessagePresenter(std::make_unique<HeadlessMessageBox>()); }
};

// Keeps every text shown, in order, and whether the notice is currently up; tests check both the
// sequence and that the batch hides it at the end.
class RecordingNotice : public WaitNotice {
 public:
  std::vector<std::string> texts;
  bool visible = false;
  void show(const std::string& text) override {
    texts.push_back(text);
    visible = true;
  }
  void hide() override { visible = false; }
};

// Gives the transmission the recording notice and logs each setTransmitting call in order, so a
// batch can be checked to go on then off ({true, false}).
class TestHost : public HeadlessOutboxHost {
 public:
  using HeadlessOutboxHost::HeadlessOutboxHost;
  RecordingNotice notice;
  std::vector<bool> transmitting;
  WaitNotice* waitNotice() override { return &notice; }
  void setTransmitting(bool on) override { transmitting.push_back(on); }
};

// Collects each outgoing-history record instead of writing it, and reports success for every one
// so the batch never sees a history failure.
class RecordingHistory : public OutgoingHistoryWriter {
 public:
  std::vector<T_RegHistSaida> records;
  bool f_GravaHistoricoSaida(const T_RegHistSaida& r) override {
    records.push_back(r);
    return true;
  }
};

// ANA's controller with the transfer layer, her logs (transmission log
// too) in her folder, logged on.
struct Remetente {
  // s is declared before transfers, so it is built first; transfers binds to *s.controller and
  // would break if the members were reordered. The settings switch the transmission log on under
  // the session root and neutralise the client config: no default subject, no clearing, no
  // pre-compaction, no after-send action.
  explicit Remetente(const ExchangeServer& server, bool logon = true) : s(server.port()), transfers(*s.controller) {
    LogSettings logs = s.controller->logs().settings();
    logs.v_GeraLogTx = true;
    logs.v_ArqLogTx = (s.root / "transmissao.log").string();
    s.controller->logs().setSettings(logs);
    T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;
    cfg.v_AssuntoPadrao.clear();
    cfg.v_LimpaCaixaSaida = false;
    cfg.v_CompactaAntes = false;
    cfg.v_AcaoArqOrigemAposTx = c_AcaoNenhuma;
    cfg.v_MetodoCompact = mcRapido;
    cfg.v_DirTmpRx = (s.root / "tmprx").string();
    if (logon && !s.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword))
      throw std::runtime_error("logon failed: " + s.errorLog());
  }
  SessionController& c() { return *s.controller; }
  T_RegCfgCliente& cfg() { return s.controller->config().v_RegCfgCliente; }
  // The logs hold Windows-1252.
  std::string txLog() const { return fromWindows1252(test::readFile(s.root / "transmissao.log")); }
  std::string errorLog() const { return fromWindows1252(s.errorLog()); }
  // Writes tamanho pseudo-random bytes, chosen by semente, under root/envio and returns the path;
  // tests pass different seeds to files sent in the same run.
  fs::path arquivo(const std::string& nome, std::size_t tamanho, unsigned semente = 1) const {
    const fs::path p = s.root / "envio" / nome;
    test::writeFile(p, test::randomBytes(tamanho, semente));
    return p;
  }
  ControllerSession s;
  SessionTransfers transfers;
};

// A fresh unsent row for path p; Continuations "0" is a single-part file, as the partition tests
// show ("2" for three parts, "1" for two).
OutboxRow linha(const fs::path& p, const std::string& destinos, const std::string& assunto) {
  OutboxRow r;
  r[C::Name] = p.filename().string();
  r[C::Folder] = p.parent_path().string();
  r[C::Addressees] = destinos;
  r[C::Subject] = assunto;
  r[C::State] = c_NaoEnviado;
  r[C::Mandatory] = "Não";
  r[C::PackageType] = "0";
  r[C::Continuations] = "0";
  return r;
}

// The names waiting for a user.
std::vector<std::string> pendentes(const ExchangeServer& server, const char* user, const char* password) {
  // Logs on as user in a separate session and lists his inbox by bare file name; a failed logon
  // throws, while a failed query gives an empty list.
  ControllerSession s(server.port());
  if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user);
  InboxModel caixa;
  t_FiltrosConsulta f;
  f.v_Destinatario = user;
  const std::optional<ErrorValue> erro = queryInbox(*s.controller, f, caixa);
  std::vector<std::string> nomes;
  if (erro) return nomes;
  // Only the file name is kept, so assertions compare "quatro.bin" rather than the server's stored
  // path.
  for (const T_RegItemListaArquivos& e : caixa.entries()) nomes.push_back(fs::path(e.v_NomeArquivo).filename().string());
  return nomes;
}

// Counts recorded events that equal evento exactly, e.g. "start:2004" once per start of that
// request.
long conta(const SignalRecorder& rec, const std::string& evento) {
  return std::count(rec.events.begin(), rec.events.end(), evento);
}

// "BRUNO CARLA,DAVI|EVA" uses a blank, a comma and a bar as separators; the history and the log
// name only BRUNO, the first addressee, while BRUNO and EVA both end up with the file.
TEST(OutboxTransmission, AddresseesABlankCommaBarGiveOneUploadToTheFirstAndOneLinkCallForTheRest) {
  // BRUNO comes with the server; the setup adds the other three addressees with their own
  // passwords.
  ExchangeServer server({.setup = {{{"add-user", "DEMO", "CARLA"}, "carla-pw\n"},
                                   {{"add-user", "DEMO", "DAVI"}, "davi-pw\n"},
                                   {{"add-user", "DEMO", "EVA"}, "eva-pw\n"}}});
  PresenterScope caixas;
  Remetente ana(server);
  // The move action sends the source to root/enviados after a successful send, checked below.
  ana.cfg().v_AcaoArqOrigemAposTx = c_AcaoMover;
  ana.cfg().v_DirDestArqOrigem = (ana.s.root / "enviados").string();
  OutboxModel modelo;
  const fs::path p = ana.arquivo("quatro.bin", 5000);
  // Rows are appended marked throughout this file; a success clears the mark, a failure keeps it.
  modelo.appendRow(linha(p, "BRUNO CARLA,DAVI|EVA", "Para quatro"), true);
  TestHost host(ana.c());
  RecordingHistory historia;
  OutboxTransmission tx(ana.c(), modelo, host);
  tx.setHistoryWriter(&historia);
  SignalRecorder rec(ana.c());

  const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  ASSERT_EQ(r.v_QtdTxOk, 1) << ana.errorLog();
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.summary, "Transmissão executada com sucesso");
  EXPECT_TRUE(caixas.p->showed("Atenção|Transmissão executada com sucesso"));
  EXPECT_EQ(conta(rec, "start:2004"), 1) << rec.all();
  EXPECT_EQ(conta(rec, "start:2107"), 1) << rec.all();
  // The host must see transmitting switched on once and off once, and the transmission itself must
  // no longer report it.
  EXPECT_EQ(host.transmitting, (std::vector<bool>{true, false}));
  EXPECT_FALSE(tx.v_Transmitindo());

  const OutboxRow& row = modelo.row(0);
  EXPECT_EQ(row[C::State], c_EnviadoOk);
  EXPECT_FALSE(modelo.marks().marked(0));
  EXPECT_EQ(row[C::Size], "5000");
  // The receipt name must start with "Recibo" and differ from "Recibo0.EMF".
  EXPECT_EQ(row[C::Receipt].rfind("Recibo", 0), 0u);
  EXPECT_NE(row[C::Receipt], "Recibo0.EMF");
  // The source went to the configured folder; the log and the history
  // name the path it was sent from.
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(fs::file_size(ana.s.root / "enviados" / "quatro.bin"), 5000u);
  EXPECT_NE(ana.txLog().find(p.string()), std::string::npos) << ana.txLog();
  EXPECT_NE(ana.txLog().find("BRUNO"), std::string::npos) << ana.txLog();
  ASSERT_EQ(historia.records.size(), 1u);
  EXPECT_EQ(historia.records[0].v_NomeArquivo, p.string());
  EXPECT_EQ(historia.records[0].v_Destinatario, "BRUNO");
  EXPECT_EQ(historia.records[0].v_Descricao, "Para quatro");
  EXPECT_EQ(historia.records[0].v_TamArquivo, 5000u);
  EXPECT_EQ(historia.records[0].v_Recibo, row[C::Receipt]);
  // A successful send records a nonzero server ISN for the file.
  EXPECT_NE(historia.records[0].v_IsnArquivo, 0);

  // Every addressee has the file.
  EXPECT_EQ(pendentes(server, "BRUNO", ExchangeServer::kUserPassword), std::vector<std::string>{"quatro.bin"});
  EXPECT_EQ(pendentes(server, "EVA", "eva-pw"), std::vector<std::string>{"quatro.bin"});
}

TEST(OutboxTransmission, PerFileFailuresTellTheirStateLogLineAndWhetherTheBatchGoesOn) {
  ExchangeServer server;
  PresenterScope caixas;
  Remetente ana(server);
  // A reference to the live logon answer: each case flips one flag on it, and it is restored to
  // original before and after every batch.
  T_RespLogonOk& logon = ana.c().engine().session.v_RegRespLogon;
  const T_RespLogonOk original = logon;
  // semResumo is the summary when no file succeeded; comResumo when one succeeded and one failed.
  const std::string semResumo = "* Houve erro no envio de arquivos *\nNenhum arquivo enviado com sucesso.";
  const std::string comResumo =
      "* Houve erro no envio de arquivos *\n >> Quantidade de arquivos enviados com sucesso: 1\n"
      " >> Quantidade de arquivos em que houve erro: 1";

  // Each case sends its failing row first and a good row second; continua says whether the batch
  // reaches the good row.
  struct Caso {
    const char* nome;
    std::function<OutboxRow(const fs::path&)> prepara;  // the failing row, from its file
    std::function<void()> ajusta;                      // the session's answer for this case
    const char* situacao;                              // nullptr: the server's text
    std::string linhaLog;                              // "<path>" stands for the file
    bool continua;
    // semassunto and parou fail the same way; only this answer differs, so answering No stops the
    // batch. The other stopping cases stop even though the default answer is Yes.
    bool resposta = true;  // to "Continua no próximo arquivo selecionado?"
  } casos[] = {
      {"nome_comprido.txt", [](const fs::path& p) { return linha(p, "BRUNO", "Longo"); },
       [&] { logon.v_ConverterNomesLongos = true; }, "Erro nome arquivo",
       "Erro: nome longo não permitido no contexto: <path>", false},
      {"sumiu.txt",
       [](const fs::path& p) {
         fs::remove(p);
         return linha(p, "BRUNO", "Sumiu");
       },
       [&] { logon.v_CheckCRC32Arquivo = false; }, "Arquivo não acessível", "Erro: arquivo não acessível: <path>", false},
      {"semassunto.txt", [](const fs::path& p) { return linha(p, "BRUNO", ""); }, [] {}, "*Erro preenchimento*",
       "Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, <path>", true},
      {"parou.txt", [](const fs::path& p) { return linha(p, "BRUNO", ""); }, [] {}, "*Erro preenchimento*",
       "Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, <path>", false, false},
      {"ninguem.txt", [](const fs::path& p) { return linha(p, "NINGUEM", "Para ninguém"); }, [] {}, nullptr,
       "Erro na transmissao do arquivo: <path>", true},
      {"protocolo.txt", [](const fs::path& p) { return linha(p, "BRUNO", "Com protocolo"); },
       [&] { logon.v_TemProtocolo = true; }, "* Erro protocolo *", "Não ativou gabarito protocolo para <path>",
       false},
  };
  // Seeds go 12/13, 14/15 and so on, so each case writes a bad and a good file ("bom12.txt", ...)
  // distinct from earlier cases.
  unsigned semente = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    caixas.p->shown.clear();
    caixas.p->answer = c.resposta;
    // The restore comes before ajusta, so a flag set by an earlier case never leaks into this one.
    logon = original;
    c.ajusta();
    semente += 2;
    const fs::path ruim = ana.arquivo(c.nome, 300, semente);
    const fs::path bom = ana.arquivo("bom" + std::to_string(semente) + ".txt", 300, semente + 1);
    OutboxModel modelo;
    modelo.appendRow(c.prepara(ruim), true);
    modelo.appendRow(linha(bom, "BRUNO", "Bom"), true);
    TestHost host(ana.c());
    OutboxTransmission tx(ana.c(), modelo, host);
    const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
    // Restored at once after the batch, so a failing assertion below cannot leave the flag set for
    // the next case.
    logon = original;

    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.started);
    const std::string situacao = modelo.row(0)[C::State];
    // A null situacao means the state holds the server's error text, so only its shape is checked:
    // not empty, not unsent, not sent.
    if (c.situacao) {
      EXPECT_EQ(situacao, c.situacao);
    } else {
      EXPECT_NE(situacao, c_NaoEnviado);
      EXPECT_NE(situacao, c_EnviadoOk);
      EXPECT_FALSE(situacao.empty());
      // The engine's error handler, through the session's presenter.
      ASSERT_FALSE(ana.s.presenter.shown.empty());
      EXPECT_NE(ana.s.presenter.shown.back().find("(Arquivo: ninguem.txt)"), std::string::npos)
          << ana.s.presenter.shown.back();
    }
    // The failed row stays marked for the next try; never reported sent.
    EXPECT_TRUE(modelo.marks().marked(0));
    std::string linhaLog = c.linhaLog;
    // "<path>" is six characters; it is replaced by the failing file's path before searching the
    // error log.
    linhaLog.replace(linhaLog.find("<path>"), 6, ruim.string());
    EXPECT_NE(ana.errorLog().find(linhaLog), std::string::npos) << ana.errorLog();
    // A failed file must never appear in the transmission log.
    EXPECT_EQ(ana.txLog().find(ruim.string()), std::string::npos);
    // Whether the batch went on decides everything for row 1: sent and unmarked with one success,
    // or untouched and still marked with none.
    EXPECT_EQ(modelo.row(1)[C::State], c.continua ? c_EnviadoOk : c_NaoEnviado);
    EXPECT_EQ(modelo.marks().marked(1), !c.continua);
    EXPECT_EQ(r.v_QtdTxOk, c.continua ? 1 : 0);
    EXPECT_EQ(r.v_QtdTxErro, 1);
    EXPECT_EQ(r.summary, c.continua ? comResumo : semResumo);
    EXPECT_TRUE(caixas.p->showed("Atenção|" + r.summary));
  }
}

// With an active, non-interactive script, a row failure becomes the script's error; the operator
// sees no box, and the summary reaches only the host status.
TEST(OutboxTransmission, UnderAScriptFailuresAreTheScriptsErrorsAndNoBoxIsShown) {
  ExchangeServer server;
  PresenterScope caixas;
  Remetente ana(server);
  T_Script& script = ana.c().script();
  script.v_Ativo = true;
  script.Execucao().v_Interagir = false;
  OutboxModel modelo;
  const fs::path p = ana.arquivo("semassunto.txt", 100);
  modelo.appendRow(linha(p, "BRUNO", ""), true);
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  EXPECT_EQ(modelo.row(0)[C::State], "*Erro preenchimento*");
  EXPECT_TRUE(caixas.p->shown.empty()) << ::testing::PrintToString(caixas.p->shown);
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_EQ(script.v_UltMsgErro, "Erro: Faltou informar o Destinatário e/ou Descrição para este arquivo");
  // The summary is put on the host's status instead of a box.
  EXPECT_EQ(host.status(), r.summary);
}

TEST(OutboxTransmission, TheValidationPluginAcceptsRewritesThePathAndRejects) {
  ExchangeServer server;
  PresenterScope caixas;
  Remetente ana(server);
  // Validation is on with the test library and its entry point; each of the three rows gets a
  // different outcome.
  ana.cfg().v_AtivaValUpload = true;
  ana.cfg().v_NomeDllValUpload = "libvelmar_test_validation.so";
  ana.cfg().v_NomeFuncaoValUpload = "velmar_valida";
  // Clearing after sending removes the successful rows, which is why only the failed row remains.
  ana.cfg().v_LimpaCaixaSaida = true;
  const fs::path aceito = ana.arquivo("aceito.txt", 100, 1);
  const fs::path original = ana.arquivo("doc.orig", 100, 2);
  // The 777-byte size tells the rewritten file apart from doc.orig's 100 bytes in the history
  // record.
  const fs::path validado = ana.arquivo("doc.validado", 777, 3);
  const fs::path recusado = ana.arquivo("recusado.txt", 100, 4);
  OutboxModel modelo;
  modelo.appendRow(linha(aceito, "BRUNO", "aceitar"), true);
  modelo.appendRow(linha(recusado, "BRUNO", "rejeitar"), true);
  modelo.appendRow(linha(original, "BRUNO", "renomear"), true);
  TestHost host(ana.c());
  RecordingHistory historia;
  OutboxTransmission tx(ana.c(), modelo, host);
  tx.setHistoryWriter(&historia);
  const OutboxBatchResult r = tx.p_TransmitirArquivos(false);

  EXPECT_EQ(r.v_QtdTxOk, 2) << ana.errorLog();
  EXPECT_EQ(r.v_QtdTxErro, 1);
  // Clearing the outbox after sending leaves only the row that failed.
  ASSERT_EQ(modelo.rowCount(), 1u);
  EXPECT_EQ(modelo.row(0)[C::Name], "recusado.txt");
  EXPECT_EQ(modelo.row(0)[C::State], "Erro validação");
  EXPECT_TRUE(modelo.marks().marked(0));
  // The accepted file went as it was; the rewritten one under the path,
  // subject and size the plug-in left.
  ASSERT_EQ(historia.records.size(), 2u);
  EXPECT_EQ(historia.records[0].v_NomeArquivo, aceito.string());
  EXPECT_EQ(historia.records[0].v_Descricao, "aceitar");
  EXPECT_EQ(historia.records[1].v_NomeArquivo, validado.string());
  EXPECT_EQ(historia.records[1].v_Descricao, "renomear [validado]");
  EXPECT_EQ(historia.records[1].v_TamArquivo, 777u);
  // The rejected file gets code 7's message and the continue question; the default Yes lets
  // doc.orig still be sent.
  EXPECT_TRUE(caixas.p->showed("7 - Erro na validação do arquivo recusado.txt"));
  EXPECT_TRUE(caixas.p->showed("Houve erro na transmissão corrente|Continua no próximo arquivo selecionado?"));
  EXPECT_NE(ana.txLog().find(validado.string()), std::string::npos) << ana.txLog();
  EXPECT_NE(ana.txLog().find(aceito.string()), std::string::npos) << ana.txLog();
  // The original path never reaches the transmission log; the path after validation is the one
  // logged.
  EXPECT_EQ(ana.txLog().find(original.string()), std::string::npos) << ana.txLog();
  // One "Validando" notice per row in row order, including the rejected one, and the notice is
  // hidden afterwards.
  EXPECT_EQ(host.notice.texts,
            (std::vector<std::string>{"Validando aceito.txt...", "Validando recusado.txt...", "Validando doc.orig..."}));
  EXPECT_FALSE(host.notice.visible);
  // The library is released when the batch ends.
  EXPECT_EQ(test::readFile("/proc/self/maps").find("libvelmar_test_validation"), std::string::npos);
  const std::vector<std::string> nomes = pendentes(server, "BRUNO", ExchangeServer::kUserPassword);
  // Compared as sets because the order of the inbox listing is not asserted.
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()), (std::set<std::string>{"aceito.txt", "doc.validado"}));
}

// Each configuration must end the batch with exactly one box and one error-log entry, nothing sent
// and the library unloaded.
TEST(OutboxTransmission, APluginThatCannotBeLoadedEndsTheBatchBeforeAnythingIsSent) {
  struct Caso {
    std::string biblioteca, funcao, texto;
    // When true, only the tail of the box must equal texto, and something must come before it.
    bool prefixo;  // the text follows the loader's own error text
  } casos[] = {
      {"", "velmar_valida", "Nome DLL de validação não configurado", false},
      {"libnaoexiste.so", "velmar_valida", " - Erro ao carregar DLL de validação libnaoexiste.so", true},
      // A bare name is the program folder's: the system's library path is
      // never searched.
      {"libm.so.6", "cos", " - Erro ao carregar DLL de validação libm.so.6", true},
      {"libvelmar_test_validation.so", "nao_existe",
       " - Erro ao obter o endereço de nao_existelibvelmar_test_validation.so", true},
  };
  PresenterScope caixas;
  // No server is reached: the batch ends before the logon.
  ControllerSession s(1);
  T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;
  cfg.v_AtivaValUpload = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.biblioteca);
    caixas.p->shown.clear();
    cfg.v_NomeDllValUpload = c.biblioteca;
    cfg.v_NomeFuncaoValUpload = c.funcao;
    OutboxModel modelo;
    // The file is never created; the batch ends before it would be touched.
    modelo.appendRow(linha("/tmp/qualquer.txt", "BRUNO", "x"), true);
    TestHost host(*s.controller);
    OutboxTransmission tx(*s.controller, modelo, host);
    const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
    EXPECT_TRUE(r.error);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(modelo.row(0)[C::State], c_NaoEnviado);
    ASSERT_EQ(caixas.p->shown.size(), 1u);
    const std::string& mostrado = caixas.p->shown[0];
    if (c.prefixo) {
      // Strictly longer than the caption plus texto, so the loader's text ahead of it must be
      // non-empty.
      EXPECT_GT(mostrado.size(), std::string("Atenção|").size() + c.texto.size()) << mostrado;
      EXPECT_EQ(mostrado.substr(mostrado.size() - c.texto.size()), c.texto);
    } else {
      EXPECT_EQ(mostrado, "Atenção|" + c.texto);
    }
    EXPECT_NE(fromWindows1252(s.errorLog()).find(c.texto), std::string::npos);
    // Even when the function lookup fails after a successful load, the library must not stay
    // mapped.
    EXPECT_EQ(test::readFile("/proc/self/maps").find("libvelmar_test_validation"), std::string::npos);
  }
}

TEST(OutboxTransmission, ParadoByTheOperatorGivesCode4AndItsSummary) {
  // The fault options slow the server's transfers so the upload is still running when the first
  // progress signal arrives.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-transfer-rate", "200000"}});
  PresenterScope caixas;
  Remetente ana(server);
  OutboxModel modelo;
  // 2 << 20 is 2097152 bytes, large enough for at least one progress signal during the upload.
  modelo.appendRow(linha(ana.arquivo("grande.bin", 2 << 20), "BRUNO", "Grande"), true);
  modelo.appendRow(linha(ana.arquivo("depois.bin", 100, 2), "BRUNO", "Depois"), true);
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  // SingleShotConnection disconnects after the first progress, so cancel is called only once.
  QObject::connect(&ana.c(), &SessionController::progress, &ana.c(), [&] { ana.c().cancel(); },
                   Qt::SingleShotConnection);
  const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  EXPECT_EQ(r.lastErrorCode, 4) << ana.errorLog();
  EXPECT_EQ(r.summary, "* Envio de arquivos cancelado pelo operador *\nNenhum arquivo enviado com sucesso.");
  // The cancelled row shows the Cancelled error text and stays marked for a retry.
  EXPECT_EQ(modelo.row(0)[C::State], errorText(ErrorCode::Cancelled));
  EXPECT_TRUE(modelo.marks().marked(0));
  // The cancel ends the batch.
  EXPECT_EQ(modelo.row(1)[C::State], c_NaoEnviado);
  // After the cancel, the controller must no longer be busy.
  EXPECT_FALSE(ana.c().busy());
}

TEST(OutboxTransmission, APartitionedRowGoesPartByPartAndACutIsResumedWithoutResendingStoredParts) {
  // The fifth transmission request is the first step of the third part.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-error", "2004/5=7"}});
  PresenterScope caixas;
  Remetente ana(server);
  // 2500 bytes cut at 1000 give three parts (1000, 1000, 500); Continuations is parts minus one,
  // and the whole-file checksum is stored as a signed 32-bit decimal.
  auto particionada = [&](const std::string& nome, unsigned semente) {
    const fs::path p = ana.arquivo(nome, 2500, semente);
    ParticaoArquivo particao;
    // The parts are written under root/tmprx; 0 is the success return.
    EXPECT_EQ(f_ParticionaArquivo(p.string(), 1000, (ana.s.root / "tmprx").string(), particao), 0);
    EXPECT_EQ(particao.v_QtdPartes, 3);
    OutboxRow r = linha(p, "BRUNO", "Em partes");
    r[C::PartitionFolder] = particao.v_Pasta;
    r[C::Continuations] = "2";
    r[C::WholeChecksum] = std::to_string(static_cast<std::int32_t>(particao.v_CheckSumTotal));
    return r;
  };
  // Part ISNs are stored in the partition folder under this key, built from the context, the
  // sender and the addressee.
  const std::string chave = f_ChaveIsnParte(ExchangeServer::kContext, ExchangeServer::kAdmin, "BRUNO");

  OutboxModel modelo;
  modelo.appendRow(particionada("cortado.bin", 5), true);
  const std::string pasta = modelo.row(0)[C::PartitionFolder];
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  SignalRecorder rec(ana.c());
  // The first run fails in the third part with code 7, after the first two parts were stored.
  OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  EXPECT_EQ(r.v_QtdTxErro, 1);
  EXPECT_EQ(r.lastErrorCode, 7);
  EXPECT_EQ(conta(rec, "start:2004"), 3) << rec.all();
  EXPECT_TRUE(modelo.marks().marked(0));
  // Parts 1 and 2 have distinct stored ISNs; reading number 0 gives 0, so numbering starts at 1.
  EXPECT_NE(f_LeIsnParte(pasta, 2, chave), 0);
  EXPECT_NE(f_LeIsnParte(pasta, 1, chave), 0);
  EXPECT_NE(f_LeIsnParte(pasta, 1, chave), f_LeIsnParte(pasta, 2, chave));
  EXPECT_EQ(f_LeIsnParte(pasta, 0, chave), 0);

  rec.events.clear();
  // The same transmission and model resume the still-marked row: only the missing part is started,
  // and success removes the partition folder.
  r = tx.p_TransmitirArquivos(false);
  EXPECT_EQ(r.v_QtdTxOk, 1) << ana.errorLog();
  EXPECT_EQ(conta(rec, "start:2004"), 1) << rec.all();
  EXPECT_EQ(modelo.row(0)[C::State], c_EnviadoOk);
  EXPECT_FALSE(fs::exists(pasta));

  // A row of three parts sent in one go.
  OutboxModel outro;
  outro.appendRow(particionada("inteiro.bin", 6), true);
  // A second model, sharing the host, sends a fresh three-part row in one run.
  OutboxTransmission tx2(ana.c(), outro, host);
  rec.events.clear();
  r = tx2.p_TransmitirArquivos(false);
  EXPECT_EQ(r.v_QtdTxOk, 1) << ana.errorLog();
  EXPECT_EQ(conta(rec, "start:2004"), 3) << rec.all();
  EXPECT_EQ(outro.row(0)[C::State], c_EnviadoOk);
  // One transmission log line per row, naming the whole file.
  EXPECT_NE(ana.txLog().find((ana.s.root / "envio" / "inteiro.bin").string()), std::string::npos);
}

TEST(OutboxTransmission, ABlockedSenderAndAMissingLogonEndTheBatchWithTheirMessages) {
  // The server right blocks ANA from transmitting, so the batch ends before anything starts and
  // shows the no-permission text.
  ExchangeServer server({.setup = {{{"set-right", "DEMO", "ANA", "BloqTransmiteArquivos", "Sim"}}}});
  PresenterScope caixas;
  Remetente ana(server);
  OutboxModel modelo;
  modelo.appendRow(linha(ana.arquivo("x.txt", 10), "BRUNO", "x"), true);
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.started);
  EXPECT_TRUE(caixas.p->showed(errorText(ErrorCode::NoPermissionForFunction)));
  EXPECT_EQ(modelo.row(0)[C::State], c_NaoEnviado);

  // The pre-compaction of a file that is gone ends the batch.
  caixas.p->shown.clear();
  OutboxModel sumido;
  // The path is never written, so pre-compaction fails on a missing file.
  const fs::path p = ana.s.root / "envio" / "sumido.txt";
  sumido.appendRow(linha(p, "BRUNO", "x"), true);
  ana.cfg().v_CompactaAntes = true;
  // The host is shared, so its notice list keeps earlier texts; back() is this batch's last
  // notice.
  OutboxTransmission tx3(ana.c(), sumido, host);
  r = tx3.p_TransmitirArquivos(false);
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.started);
  EXPECT_TRUE(caixas.p->showed("Atenção|Erro: compactação/cifração do arquivo " + p.string() + ": "));
  EXPECT_EQ(sumido.row(0)[C::State], c_NaoEnviado);
  ASSERT_FALSE(host.notice.texts.empty());
  EXPECT_EQ(host.notice.texts.back(), "Compactando: sumido.txt...");

  // Not logged on, and no identification to log on with: nothing is sent.
  Remetente bruno(server, false);
  TestHost host2(bruno.c());
  // The first model's row is still unsent and marked, so it is offered again to a controller that
  // never logged on.
  OutboxTransmission tx2(bruno.c(), modelo, host2);
  r = tx2.p_TransmitirArquivos(false);
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(modelo.row(0)[C::State], c_NaoEnviado);
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// A script outbox entry: a file reference (a path or a wildcard), its subject and its addressee.
t_Transmissoes transmissao(const std::string& referencia, const std::string& assunto, const std::string& destino) {
  t_Transmissoes t;
  t.v_RefArquivos = referencia;
  t.v_Descricao = assunto;
  t.v_Destinatario = destino;
  return t;
}

TEST(ScriptTransmission, TheScriptsTransmissionsAreAddedSentWithItsAfterSendActionAndTheSectionIsDone) {
  ExchangeServer server;
  PresenterScope caixas;
  Remetente ana(server);
  T_Script& script = ana.c().script();
  script.v_Ativo = true;
  script.Execucao().v_Interagir = false;
  t_ScriptCaixaSaida& secao = script.CaixaSaida();
  secao.v_Ativa = true;
  // Closing at the end and overriding the after-send action with delete are this section's
  // settings; r.closeWindow and the Apagados folder check them.
  secao.v_FecharAoFim = true;
  secao.v_AlteraAcaoAposTx = true;
  secao.v_AcaoArqOrigemAposTx = c_AcaoApagar;
  const fs::path a = ana.arquivo("rel1.txt", 200, 1);
  const fs::path b = ana.arquivo("rel2.txt", 300, 2);
  const fs::path outro = ana.arquivo("outro.dat", 100, 3);
  // "*.txt" matches rel1 and rel2 but not outro.dat, which the second entry adds, so three rows
  // are sent; the lowercase "bruno" still reaches BRUNO's inbox.
  secao.v_PtTransmissoes = {transmissao((ana.s.root / "envio" / "*.txt").string(), "Relatórios", "bruno"),
                            transmissao(outro.string(), "Outro", "BRUNO")};
  OutboxModel modelo;
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  // The addition host routes its messages through the transmission's p_MostraMensagem; its third
  // member is left empty.
  OutboxAdditionHost adicoes{modelo, ana.c(), {}, [&](const std::string& t) { tx.p_MostraMensagem(t); }};
  const ScriptTransmissionResult r = p_TransmissaoScript(tx, adicoes);

  EXPECT_TRUE(r.ran);
  EXPECT_TRUE(r.transmitted);
  EXPECT_EQ(r.batch.v_QtdTxOk, 3) << ana.errorLog();
  EXPECT_FALSE(script.v_ErroScript) << script.v_UltMsgErro;
  EXPECT_TRUE(r.closeWindow);
  EXPECT_TRUE(r.deactivated);
  EXPECT_FALSE(secao.v_Ativa);
  // The script's action, for this batch only.
  for (const fs::path& p : {a, b, outro}) {
    EXPECT_FALSE(fs::exists(p)) << p;
    // Deleted sources are kept under tmprx/Apagados.
    EXPECT_TRUE(fs::exists(ana.s.root / "tmprx" / "Apagados" / p.filename())) << p;
  }
  // The client's own after-send action is unchanged once the batch ends.
  EXPECT_EQ(ana.cfg().v_AcaoArqOrigemAposTx, c_AcaoNenhuma);
  EXPECT_TRUE(caixas.p->shown.empty()) << ::testing::PrintToString(caixas.p->shown);
  const std::vector<std::string> nomes = pendentes(server, "BRUNO", ExchangeServer::kUserPassword);
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()),
            (std::set<std::string>{"rel1.txt", "rel2.txt", "outro.dat"}));

  // Run again: the section is done, nothing happens.
  EXPECT_FALSE(p_TransmissaoScript(tx, adicoes).ran);
}

TEST(ScriptTransmission, AReferenceMatchingNothingIsTheScriptsErrorAndNothingIsSent) {
  ExchangeServer server;
  PresenterScope caixas;
  Remetente ana(server);
  T_Script& script = ana.c().script();
  script.v_Ativo = true;
  script.Execucao().v_Interagir = false;
  t_ScriptCaixaSaida& secao = script.CaixaSaida();
  secao.v_Ativa = true;
  // With this flag, a reference that matches no file is a script error.
  secao.v_ErroConsultaVazia = true;
  const fs::path existe = ana.arquivo("existe.txt", 10);
  secao.v_PtTransmissoes = {transmissao((ana.s.root / "envio" / "nada*.txt").string(), "x", "BRUNO"),
                            transmissao(existe.string(), "x", "BRUNO")};
  OutboxModel modelo;
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  OutboxAdditionHost adicoes{modelo, ana.c(), {}, [&](const std::string& t) { tx.p_MostraMensagem(t); }};
  SignalRecorder rec(ana.c());
  const ScriptTransmissionResult r = p_TransmissaoScript(tx, adicoes);
  EXPECT_TRUE(r.ran);
  EXPECT_FALSE(r.transmitted);
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_NE(script.v_UltMsgErro.find("não existe"), std::string::npos) << script.v_UltMsgErro;
  // The error stops the walk: the second transmission is not even added.
  EXPECT_EQ(modelo.rowCount(), 0u);
  // find gives -1 when the event was never recorded, so no upload started.
  EXPECT_EQ(rec.find("start:2004"), -1);
  EXPECT_TRUE(r.deactivated);
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

TEST(OutboxTransmission, AFileAtTheLimitGoesWholeAndOneByteMoreInTwoParts) {
  // The server right sets the split limit to 1000 bytes, which the logon answer must carry.
  ExchangeServer server({.setup = {{{"set-right", "DEMO", "LimiteTamArqFragmentar", "1000"}}}});
  PresenterScope caixas;
  Remetente ana(server);
  ASSERT_EQ(ana.c().engine().session.v_RegRespLogon.v_LimiteTamArqFragmentar, 1000);
  const fs::path limite = ana.arquivo("limite.bin", 1000, 1);
  const fs::path maior = ana.arquivo("maior.bin", 1001, 2);
  OutboxModel modelo;
  TestHost host(ana.c());
  OutboxTransmission tx(ana.c(), modelo, host);
  OutboxAdditionHost adicoes{modelo, ana.c(), {}, [&](const std::string& t) { tx.p_MostraMensagem(t); }};
  for (const fs::path& p : {limite, maior})
    p_AdicionaReferencia(adicoes, f_AdicaoPadrao(ana.cfg(), p.string(), "Limite", false, "", "BRUNO"));
  ASSERT_EQ(modelo.rowCount(), 2u) << ana.errorLog();
  // 1000 bytes, exactly at the limit, stay one part ("0"); 1001 bytes become two parts ("1").
  EXPECT_EQ(modelo.row(0)[C::Continuations], "0");
  EXPECT_EQ(modelo.row(1)[C::Continuations], "1");

  SignalRecorder rec(ana.c());
  const OutboxBatchResult r = tx.p_TransmitirArquivos(false);
  EXPECT_EQ(r.v_QtdTxOk, 2) << ana.errorLog();
  // One start for the whole file plus two for the two parts gives 3.
  EXPECT_EQ(conta(rec, "start:2004"), 3) << rec.all();

  // The file at the limit arrives whole.
  ControllerSession bruno(server.port());
  // BRUNO gets a transfer layer on his controller, as Remetente does, before the receive.
  SessionTransfers transfers(*bruno.controller);
  ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
  InboxModel caixa;
  t_FiltrosConsulta f;
  f.v_Destinatario = ExchangeServer::kUser;
  ASSERT_FALSE(queryInbox(*bruno.controller, f, caixa).has_value());
  const auto& itens = caixa.entries();
  const auto it = std::find_if(itens.begin(), itens.end(), [](const T_RegItemListaArquivos& e) {
    return fs::path(e.v_NomeArquivo).filename() == "limite.bin";
  });
  ASSERT_NE(it, itens.end());
  // Receiving with rxe_Sequencia into root/rx must return code 0 and give back the sent bytes
  // unchanged.
  const ReceiveOutcome recebido =
      receiveFile(*bruno.controller, caixa, it->v_IsnArquivo, (bruno.root / "rx").string(), rxe_Sequencia);
  ASSERT_EQ(recebido.code, 0) << bruno.errorLog();
  EXPECT_EQ(test::readFile(recebido.path), test::readFile(limite));
}

}  // namespace
}  // namespace velmar
