// What the outbox sends, seen from the recipient: rows added and sent as
// the outbox window does (p_AdicionaReferencia, the package preparation and
// p_AdicionaPacote, OutboxTransmission) to the real exchange server, and
// received by a second engine with the single-file reception. A file above
// the context's fragmentation limit arrives once, whole, under its name,
// also after a batch cut between its parts; packages arrive with every
// entry intact; addressees the sender may not send to are refused and
// reported while the others get the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/controller_fixture.h"
#include "../support/temp_folder.h"
#include "../support/transfer_fixture.h"
#include "common/message_box.h"
#include "common/windows1252.h"
#include "config/client_configuration.h"
#include "mailboxes/after_send_action.h"
#include "mailboxes/file_partition.h"
#include "mailboxes/file_type_text.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outbox_model.h"
#include "mailboxes/outbox_transmission.h"
#include "mailboxes/package_preparation.h"
#include "mailboxes/single_file_transfer.h"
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

// Answers every question with yes and keeps the boxes as "caption|text".
class Boxes : public MessagePresenter {
 public:
  // Every box shown is appended here in order as caption, a bar, then text, so a test can read
  // back what the outbox said.
  std::vector<std::string> shown;
  // Question boxes get Yes, so any confirmation the outbox asks for lets the step go on; every
  // other kind returns Close. The int and alignment arguments are ignored.
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int,
                     MessageAlignment) override {
    shown.push_back(caption + "|" + text);
    return kind == MessageKind::Question ? MessageResult::Yes : MessageResult::Close;
  }
};

// Installs a Boxes presenter for the lifetime of the scope and keeps a raw pointer to it;
// ownership passes to setMessagePresenter, so p is valid only until the destructor replaces the
// presenter.
struct BoxesScope {
  Boxes* p;
  BoxesScope() {
    auto owned = std::make_unique<Boxes>();
    p = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // Puts a HeadlessMessageBox back in place, which releases the Boxes that p pointed to.
  ~BoxesScope() { setMessagePresenter(std::make_unique<HeadlessMessageBox>()); }
};

// A logged-on user whose outbox adds and sends rows as the window does.
struct Sender {
  // Members are initialised in declaration order, and s is declared first, so the controller
  // exists before transfers, host and tx take it; moving s below them would hand them a controller
  // that does not exist yet.
  Sender(const ExchangeServer& server, const char* user, const char* password)
      : s(server.port()), transfers(*s.controller), host(*s.controller), tx(*s.controller, model, host) {
    // The client configuration is put into one fixed state before logon, so every test starts from
    // the same settings whatever the fixture left there.
    T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;
    cfg.v_AssuntoPadrao.clear();
    cfg.v_LimpaCaixaSaida = false;
    cfg.v_CompactaAntes = false;
    cfg.v_AcaoArqOrigemAposTx = c_AcaoNenhuma;
    cfg.v_MetodoCompact = mcRapido;
    // Reception's temporary folder is kept under the session root, so nothing the test writes
    // lands outside its own folders.
    cfg.v_DirTmpRx = (s.root / "tmprx").string();
    // A failed logon throws with the error log attached, so the test stops at construction instead
    // of running against a session that is not logged on.
    if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user + s.errorLog());
  }
  T_RegCfgCliente& cfg() { return s.controller->config().v_RegCfgCliente; }
  // The session log is converted from Windows-1252 so it prints readably inside assertion
  // messages.
  std::string errorLog() const { return fromWindows1252(s.errorLog()); }
  // Writes the bytes under root/envio and returns the path; the package test passes names with
  // subfolders such as "Projeto/plantas/corte.dxf".
  fs::path file(const std::string& name, const std::string& bytes) const {
    const fs::path p = s.root / "envio" / name;
    test::writeFile(p, bytes);
    return p;
  }
  // A fresh host is built on each call, bound to this sender's model and controller; any message
  // it raises goes through tx.p_MostraMensagem, the same path the transmission itself uses.
  OutboxAdditionHost additions() {
    return OutboxAdditionHost{model, *s.controller, {}, [this](const std::string& t) { tx.p_MostraMensagem(t); }};
  }
  // "Adicionar" with the reference field holding `p`.
  void add(const fs::path& p, const std::string& addressees) {
    OutboxAdditionHost h = additions();
    // The subject is "Assunto " plus the file name, so each row added this way gets a distinct
    // subject.
    p_AdicionaReferencia(h, f_AdicaoPadrao(cfg(), p.string(), "Assunto " + p.filename().string(), false, "",
                                           addressees));
  }
  // The package dialog's "Empacotar" on `items`, its result added as a row.
  PreparedPackage addPackage(const std::vector<fs::path>& items, std::uint8_t method, const std::string& addressees) {
    PackagePreparationSetup setup;
    // Macros in v_DirTmpRx are expanded here, as the dialog does, before the preparation sees the
    // folder.
    setup.v_DirTmpRx = s.controller->config().f_ExpandeMacros(cfg().v_DirTmpRx);
    setup.v_MetodoCompact = method;
    setup.tempFolder = (s.root / "tmp").string();
    // The preparation can ask whether a work path is already taken; it is taken when any current
    // outbox row has it in WorkPath.
    setup.nameInUse = [this](const std::string& name) {
      for (std::size_t r = 0; r < model.rowCount(); ++r)
        if (model.row(r)[C::WorkPath] == name) return true;
      return false;
    };
    PackagePreparation preparation(setup);
    FileTypeTexts types;
    // p_AdicaoCaminho returns an empty string on acceptance; any other text is the refusal, which
    // fails the expectation while the loop still adds the remaining items.
    for (const fs::path& p : items) EXPECT_EQ(preparation.selection().p_AdicionaCaminho(p.string(), types), "");
    const PackingOutcome outcome = preparation.p_Empacota();
    EXPECT_TRUE(outcome.ok) << outcome.message;
    // When packing fails no row is added and a default PreparedPackage comes back, so the caller's
    // later row count assertion fails as well.
    if (!preparation.result()) return {};
    OutboxAdditionHost h = additions();
    // Reference and subject are passed empty; the package test sets each row's subject itself
    // afterwards.
    p_AdicionaPacote(h, *preparation.result(), f_AdicaoPadrao(cfg(), "", "", false, "", addressees));
    return *preparation.result();
  }

  ControllerSession s;
  SessionTransfers transfers;
  OutboxModel model;
  HeadlessOutboxHost host;
  OutboxTransmission tx;
};

// A recipient that lists its inbox and receives entries one by one.
struct Recipient {
  Recipient(const ExchangeServer& server, const char* user, const char* password)
      : s(server.port()), transfers(*s.controller), name(user) {
    if (!s.logon(user, password)) throw std::runtime_error(std::string("logon failed: ") + user);
  }
  // Fills the InboxModel with the entries addressed to this user; receive looks entries up in that
  // model by isn, so entries must run before receive.
  std::vector<T_RegItemListaArquivos> entries() {
    t_FiltrosConsulta f;
    f.v_Destinatario = name;
    const std::optional<ErrorValue> erro = queryInbox(*s.controller, f, inbox);
    EXPECT_FALSE(erro.has_value()) << (erro ? erro->v_Descricao : "");
    return inbox.entries();
  }
  // Receives `isn` into a folder of its own (f_RecebeArquivoIndividual
  // through the mailbox command); the folder.
  fs::path receive(std::int32_t isn) {
    // One folder per isn keeps files from different entries apart, so tree(folder) sees only what
    // this entry produced.
    const fs::path folder = s.root / "rx" / std::to_string(isn);
    const ReceiveOutcome r = receiveFile(*s.controller, inbox, isn, folder.string(), rxe_Erro);
    // A non-zero code prints the recipient's error log to show why the reception failed.
    EXPECT_EQ(r.code, 0) << fromWindows1252(s.errorLog());
    EXPECT_TRUE(r.transferred);
    return folder;
  }
  ControllerSession s;
  SessionTransfers transfers;
  std::string name;
  InboxModel inbox;
};

// What a file holds, short enough to print: its size and a hash of its bytes.
std::string digest(const std::string& bytes) {
  // The size prefix makes files of different lengths differ even if their hashes collide;
  // std::hash gives equal values for equal bytes within one process, which is all the comparisons
  // need. For example, 3500 bytes give "3500:" followed by the hash.
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every regular file below `root`, by its path relative to it, with the
// digest of its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  // The error_code overloads make a missing root yield an empty map rather than throw, so a
  // reception that created no folder compares as empty.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), root).generic_string()] = digest(test::readFile(it->path()));
  return out;
}

// Counts recorded events equal to the whole string, so "start:2004" does not match any longer
// event name.
long count(const SignalRecorder& rec, const std::string& event) {
  return std::count(rec.events.begin(), rec.events.end(), event);
}

// Bytes that partly compress and partly do not.
std::string mixedBytes(std::size_t n, unsigned seed) {
  // The first half is text and the rest random from the seed; 3500 gives 1750 of each, and an odd
  // n puts the extra byte in the random half.
  std::string s = test::textBytes(n / 2) + test::randomBytes(n - n / 2, seed);
  return s;
}

TEST(OutboxDelivery, AFileAboveTheFragmentationLimitArrivesOnceWholeUnderItsNameInEveryForm) {
  ExchangeServer server({.setup = {{{"set-fragment-limit", "DEMO", "1000"}}}});
  BoxesScope boxes;
  Sender ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // The limit reaches the client in the logon reply; asserting it first tells a setup failure
  // apart from a delivery failure.
  ASSERT_EQ(ana.s.controller->engine().session.v_RegRespLogon.v_LimiteTamArqFragmentar, 1000);
  Recipient bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);

  // Each form a part may travel in; the parts are joined by the server.
  const struct {
    const char* name;
    std::uint8_t method;
  } forms[] = {{"fluxo.bin", mcRapido}, {"pacote.bin", mcPacote}, {"cifrado.bin", mcPacoteCifrado}};
  SignalRecorder rec(*ana.s.controller);
  // The seed is incremented before use, so the three forms get different bytes from seeds 21, 22
  // and 23.
  unsigned seed = 20;
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    ana.cfg().v_MetodoCompact = f.method;
    const std::string bytes = mixedBytes(3500, ++seed);
    // Removes every row left by the previous form, so row 0 is the file just added; the lambda
    // lists indices 0 to rowCount-1.
    ana.model.removeRows([&] {
      std::vector<std::size_t> all;
      for (std::size_t r = 0; r < ana.model.rowCount(); ++r) all.push_back(r);
      return all;
    }());
    ana.add(ana.file(f.name, bytes), "BRUNO");
    ASSERT_EQ(ana.model.rowCount(), 1u) << ana.errorLog();
    // 3500 bytes at a 1000 limit give "3" continuations, and the batch is then expected to record
    // four start:2004 events, one more than that value; the batch-cut test shows the same relation
    // with 2600 bytes, "2" and parts 0 to 2.
    ASSERT_EQ(ana.model.row(0)[C::Continuations], "3");
    rec.events.clear();
    const OutboxBatchResult r = ana.tx.p_TransmitirArquivos(false);
    ASSERT_EQ(r.v_QtdTxOk, 1) << ana.errorLog() << server.log();
    EXPECT_EQ(count(rec, "start:2004"), 4) << rec.all();

    // No part is ever listed, and what was received before is not either.
    const std::vector<T_RegItemListaArquivos> seen = bruno.entries();
    ASSERT_EQ(seen.size(), 1u);
    // Only the final path component is compared, so the check holds whatever folder part
    // v_NomeArquivo carries.
    EXPECT_EQ(fs::path(seen[0].v_NomeArquivo).filename(), f.name);
    EXPECT_EQ(seen[0].v_Tamanho, bytes.size());
    const fs::path folder = bruno.receive(seen[0].v_IsnArquivo);
    // The folder must hold exactly one file with the original name and bytes; a leftover part file
    // or a second copy would add a key and fail the comparison.
    EXPECT_EQ(tree(folder), (std::map<std::string, std::string>{{f.name, digest(bytes)}}));
  }
}

TEST(OutboxDelivery, ABatchCutBetweenPartsResendsNoStoredPartAndTheFileArrivesWhole) {
  // The fifth transmission request is part 0's announcement: parts 2 and 1
  // are stored when the batch stops.
  ExchangeServer server({.setup = {{{"set-fragment-limit", "DEMO", "1000"}}},
                         .serveArgs = {"--test-faults", "--fault-error", "2004/5=7"}});
  BoxesScope boxes;
  Sender ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // 2600 bytes at the 1000 limit split into parts 0, 1 and 2, hence "2" continuations.
  const std::string bytes = mixedBytes(2600, 3);
  ana.add(ana.file("cortado.bin", bytes), "BRUNO");
  ASSERT_EQ(ana.model.rowCount(), 1u) << ana.errorLog();
  ASSERT_EQ(ana.model.row(0)[C::Continuations], "2");
  // The partition folder is read from the row now; the part isns stored there are what the resend
  // depends on.
  const std::string folder = ana.model.row(0)[C::PartitionFolder];
  // The key combines context, sender and addressee, and the same key is needed to read each part's
  // isn back.
  const std::string key = f_ChaveIsnParte(ExchangeServer::kContext, ExchangeServer::kAdmin, "BRUNO");

  SignalRecorder rec(*ana.s.controller);
  OutboxBatchResult r = ana.tx.p_TransmitirArquivos(false);
  ASSERT_EQ(r.v_QtdTxErro, 1);
  // The code 7 injected by the fault surfaces as the batch's last error, and the row counts as one
  // failed transmission.
  EXPECT_EQ(r.lastErrorCode, 7);
  const std::int32_t part2 = f_LeIsnParte(folder, 2, key);
  const std::int32_t part1 = f_LeIsnParte(folder, 1, key);
  EXPECT_NE(part2, 0);
  EXPECT_NE(part1, 0);
  // Parts 2 and 1 read back a non-zero isn while part 0 reads 0, matching a cut at part 0's
  // announcement.
  EXPECT_EQ(f_LeIsnParte(folder, 0, key), 0);
  // The recipient logs on only after the cut, so its listing shows what the server holds while
  // part 0 is still missing.
  Recipient bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  EXPECT_TRUE(bruno.entries().empty()) << "held parts are never listed";

  // Sent again: only part 0 travels, chained to the stored parts.
  rec.events.clear();
  r = ana.tx.p_TransmitirArquivos(false);
  ASSERT_EQ(r.v_QtdTxOk, 1) << ana.errorLog() << server.log();
  // A single start:2004 event proves parts 1 and 2 were not transmitted again.
  EXPECT_EQ(count(rec, "start:2004"), 1) << rec.all();
  EXPECT_EQ(ana.model.row(0)[C::State], c_EnviadoOk);

  const std::vector<T_RegItemListaArquivos> seen = bruno.entries();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(fs::path(seen[0].v_NomeArquivo).filename(), "cortado.bin");
  EXPECT_EQ(tree(bruno.receive(seen[0].v_IsnArquivo)), (std::map<std::string, std::string>{{"cortado.bin", digest(bytes)}}));
}

TEST(OutboxDelivery, PreparedPackagesSentInOneBatchArriveWithEveryEntryIntact) {
  ExchangeServer server;
  BoxesScope boxes;
  Sender ana(server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // Packages are prepared with mcPacote configured; the ciphered case passes its own method to the
  // preparation.
  ana.cfg().v_MetodoCompact = mcPacote;
  const fs::path a = ana.file("a.txt", test::textBytes(20000));
  const fs::path b = ana.file("b.bin", test::randomBytes(7000, 9));
  ana.file("Projeto/memorial.txt", test::textBytes(3000));
  ana.file("Projeto/plantas/terreo.dxf", test::randomBytes(4000, 10));
  ana.file("Projeto/plantas/corte.dxf", test::randomBytes(10, 11));
  const fs::path projeto = ana.s.root / "envio" / "Projeto";
  // Digests of the Projeto tree by relative path, taken before any package is built, are the
  // reference for every case that contains the folder.
  const std::map<std::string, std::string> arvore = tree(projeto);

  struct Case {
    const char* name;
    std::vector<fs::path> items;
    std::uint8_t method;
    t_TipoPacote type;
    std::map<std::string, std::string> expected;
  };
  std::map<std::string, std::string> projetoNaPasta;
  // A folder inside a package arrives under its own name, so the expected keys get the "Projeto/"
  // prefix.
  for (const auto& [path, bytes] : arvore) projetoNaPasta["Projeto/" + path] = bytes;
  std::map<std::string, std::string> doisItens = projetoNaPasta;
  doisItens["a.txt"] = digest(test::readFile(a));
  // Both files of the ciphered package are expected at the top level of the reception folder.
  std::map<std::string, std::string> cifrado = {{"a.txt", digest(test::readFile(a))}, {"b.bin", digest(test::readFile(b))}};
  const std::vector<Case> cases = {
      {"a single file", {a}, mcPacote, t_TipoPacote::tpPacoteSimples, {{"a.txt", digest(test::readFile(a))}}},
      {"a folder", {projeto}, mcPacote, t_TipoPacote::tpPacotePasta, projetoNaPasta},
      {"two items", {a, projeto}, mcPacote, t_TipoPacote::tpPacoteComposto, doisItens},
      {"a ciphered package", {a, b}, mcPacoteCifrado, t_TipoPacote::tpPacoteComposto, cifrado},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedPackage p = ana.addPackage(c.items, c.method, "BRUNO");
    EXPECT_EQ(p.v_TipoPacote, c.type);
    // Only a ciphered package carries a key; every plain one must have an empty v_ChaveCripto.
    EXPECT_EQ(p.v_ChaveCripto.empty(), c.method != mcPacoteCifrado);
  }
  ASSERT_EQ(ana.model.rowCount(), cases.size());
  // Each row's subject becomes its case name, so the recipient can find each entry by v_Assunto
  // instead of relying on listing order.
  for (std::size_t row = 0; row < cases.size(); ++row) ana.model.setCell(row, C::Subject, cases[row].name);
  // The key of a ciphered package travels only while the ciphered method is
  // configured; the plain packages go unchanged with it.
  ana.cfg().v_MetodoCompact = mcPacoteCifrado;

  // All four rows go in one batch; any failure shows the sender's and the server's logs.
  const OutboxBatchResult r = ana.tx.p_TransmitirArquivos(false);
  EXPECT_EQ(r.v_QtdTxOk, static_cast<int>(cases.size())) << ana.errorLog() << server.log();
  EXPECT_FALSE(r.error) << r.summary;

  Recipient bruno(server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const std::vector<T_RegItemListaArquivos> seen = bruno.entries();
  ASSERT_EQ(seen.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = std::find_if(seen.begin(), seen.end(),
                                 [&](const T_RegItemListaArquivos& e) { return e.v_Assunto == c.name; });
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->v_TipoPacote, c.type);
    EXPECT_EQ(tree(bruno.receive(it->v_IsnArquivo)), c.expected);
  }
}

TEST(OutboxDelivery, AddresseesWithoutTheRightToBeSentToAreRefusedAndReportedWhileTheOthersGetTheFile) {
  // The three users are created with a password line each; CARLA gets HaRestricoes set to "Sim"
  // and one permission per addressee, and DAVI's entry is "receive" alone.
  ExchangeServer server({.setup = {{{"add-user", "DEMO", "CARLA"}, "carla-pw\n"},
                                   {{"add-user", "DEMO", "DAVI"}, "davi-pw\n"},
                                   {{"add-user", "DEMO", "EVA"}, "eva-pw\n"},
                                   {{"set-right", "DEMO", "CARLA", "HaRestricoes", "Sim"}},
                                   {{"set-permission", "DEMO", "CARLA", "BRUNO", "send"}},
                                   {{"set-permission", "DEMO", "CARLA", "EVA", "send,receive"}},
                                   {{"set-permission", "DEMO", "CARLA", "DAVI", "receive"}}}});
  BoxesScope boxes;
  Sender carla(server, "CARLA", "carla-pw");
  // The first row has DAVI as its only addressee, so nothing of it is delivered; the second mixes
  // him with BRUNO and EVA, who must still get the file.
  carla.add(carla.file("recusado.txt", test::textBytes(500)), "DAVI");
  carla.add(carla.file("todos.txt", test::textBytes(600)), "BRUNO DAVI EVA");
  ASSERT_EQ(carla.model.rowCount(), 2u) << carla.errorLog();

  const OutboxBatchResult r = carla.tx.p_TransmitirArquivos(false);
  // The batch reports an error even though one row went through; the two counts split the outcome.
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.v_QtdTxOk, 1);
  EXPECT_EQ(r.v_QtdTxErro, 1);
  EXPECT_EQ(r.summary,
            "* Houve erro no envio de arquivos *\n >> Quantidade de arquivos enviados com sucesso: 1"
            "\n >> Quantidade de arquivos em que houve erro: 1");
  // The refused row shows the server's refusal and stays marked.
  const std::string refusal = errorText(ErrorCode::NoPermissionForFunction);
  // The row's State holds the same text errorText gives for NoPermissionForFunction.
  EXPECT_EQ(carla.model.row(0)[C::State], refusal);
  EXPECT_TRUE(carla.model.marks().marked(0));
  EXPECT_EQ(carla.model.row(1)[C::State], c_EnviadoOk);
  // The addressee refused in the link call is reported through the engine.
  const std::string log = carla.errorLog();
  const std::size_t linkLine = log.find("destinatário: DAVI");
  ASSERT_NE(linkLine, std::string::npos) << log;
  // rfind returns npos when the match is on the first line, and npos + 1 wraps to 0 for size_t, so
  // lineStart is then the start of the log.
  const std::size_t lineStart = log.rfind('\n', linkLine) + 1;
  // The refusal text must appear on the same log line as DAVI's name and before it.
  EXPECT_NE(log.substr(lineStart, linkLine - lineStart).find(refusal), std::string::npos) << log;

  for (const char* who : {"BRUNO", "EVA"}) {
    SCOPED_TRACE(who);
    // BRUNO is the fixture's standard user; EVA uses the password set up for her.
    Recipient rx(server, who, who == std::string("BRUNO") ? ExchangeServer::kUserPassword : "eva-pw");
    const std::vector<T_RegItemListaArquivos> seen = rx.entries();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(fs::path(seen[0].v_NomeArquivo).filename(), "todos.txt");
    EXPECT_EQ(tree(rx.receive(seen[0].v_IsnArquivo)),
              (std::map<std::string, std::string>{{"todos.txt", digest(test::textBytes(600))}}));
  }
  Recipient davi(server, "DAVI", "davi-pw");
  t_FiltrosConsulta f;
  f.v_Destinatario = "DAVI";
  const std::optional<ErrorValue> nada = queryInbox(*davi.s.controller, f, davi.inbox);
  EXPECT_TRUE(davi.inbox.entries().empty());
  // An empty inbox may come back as no error or as NoDataForQuery; both are accepted, provided no
  // entry is listed.
  EXPECT_TRUE(!nada || nada->v_CodErro == wireCode(ErrorCode::NoDataForQuery));
}

}  // namespace
}  // namespace velmar
