// Adding files to the outbox: wildcard references with and without matches,
// package requests, the rows' columns, files around the fragmentation limit,
// names that cannot travel, multi-file selections, prepared packages, the
// limit from the logon answer and from the configuration, and the shared
// partition folders and package names.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/controller_fixture.h"
#include "../support/temp_folder.h"
#include "common/integrity.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/prepared_package.h"
#include "session/cliente_engine.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;
using test::writeFile;

// The fragmentation limit in bytes for the plain fixture. Files up to this size stay whole and
// larger ones are split into parts of this size: 1000 bytes gives one row with "0" continuations,
// and 1001 bytes gives parts of 1000 and 1 with "1" continuation.
constexpr std::int64_t kLimite = 1000;

// An outbox with its controller; not logged on, the limit read from the
// configuration (kLimite) unless a test logs on.
class OutboxAdditions : public ::testing::Test {
 protected:
  // The default port of 1 means this fixture never logs on. OutboxAdditionsLoggedOn passes its
  // server's port instead, so the same setup serves both suites.
  explicit OutboxAdditions(int port = 1) : s(port) {
    ConfiguracaoCliente& config = s.controller->config();
    // Partition folders are made under this folder, as
    // AFileOfTheLimitIsWholeAndOneByteMoreGivesTwoParts checks. AFileThatCannotBeSplitIsSkipped
    // puts a plain file at this path so that splitting fails.
    config.v_RegCfgCliente.v_DirTmpRx = (s.root / "tmprx").string();
    config.v_RegCfgCliente.v_Contexto = ExchangeServer::kContext;
    // Stores kLimite under the same context set just above. This stored value is what
    // f_LimiteFragmentacao returns when no logon answer gives a limit.
    EXPECT_TRUE(config.p_GravaLimiteFragmentar(ExchangeServer::kContext, kLimite));
    envio = s.root / "envio";
  }

  // Builds the default addition from the current client configuration, with subject "Assunto",
  // suggested folder "<<MSGRX>>" and the given addressees, and hands it to p_AdicionaReferencia.
  // Rows land in model and message texts land in mensagens through host.
  OutboxAdditionResult adiciona(const std::string& referencia, const std::string& destinos = "ana") {
    OutboxAddition a = f_AdicaoPadrao(s.controller->config().v_RegCfgCliente, referencia, "Assunto", true,
                                      "<<MSGRX>>", destinos);
    return p_AdicionaReferencia(host, a);
  }
  // Writes a file of tamanho bytes, all one letter picked by size modulo 26; for example, 10 bytes
  // gives ten 'k's. Files of equal size therefore have equal content.
  fs::path arquivo(const std::string& nome, std::size_t tamanho) {
    const fs::path p = envio / nome;
    writeFile(p, std::string(tamanho, static_cast<char>('a' + tamanho % 26)));
    return p;
  }

  ControllerSession s;
  OutboxModel model;
  std::vector<std::string> mensagens;
  // Members are initialised in declaration order, so host must stay below s, model and mensagens:
  // it is built from model and the controller and captures this for the message callback. envio is
  // set in the constructor body, so its place does not matter.
  OutboxAdditionHost host{model, *s.controller, {}, [this](const std::string& t) { mensagens.push_back(t); }};
  fs::path envio;
};

TEST_F(OutboxAdditions, AWildcardAddsEveryMatchingFileAsAMarkedRow) {
  arquivo("b.txt", 20);
  arquivo("a.txt", 10);
  arquivo("c.dat", 5);
  fs::create_directories(envio / "pasta.txt");  // folders never match
  s.controller->config().v_RegCfgCliente.v_MetodoCompact = mcRapido;
  s.controller->config().v_RegCfgCliente.v_DirPadraoTx = "C:\\Velmar\\Tx";

  // The addressee text mixes blanks, commas and a bar as separators. Each row receives the names
  // upper-cased and joined by ';'. The rows come out in name order, so a.txt is row 0 although it
  // was written second.
  const OutboxAdditionResult r = adiciona((envio / "*.txt").string(), " ana bruno,carla|davi ");
  EXPECT_TRUE(mensagens.empty());
  ASSERT_EQ(r.v_Linhas, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(r.v_LinhasSemDestinatario.empty());
  EXPECT_TRUE(r.v_InicializaCampos);
  // After a successful add, the reference field is reset to the configured default send folder
  // plus "*.*". For example, "C:\Velmar\Tx" becomes "C:\Velmar\Tx\*.*".
  EXPECT_EQ(r.v_CampoReferencia, "C:\\Velmar\\Tx\\*.*");
  EXPECT_FALSE(r.v_Erro);
  ASSERT_EQ(model.rowCount(), 2u);
  std::set<std::string> chaves;
  for (std::size_t i = 0; i < 2; ++i) {
    const OutboxRow& row = model.row(i);
    SCOPED_TRACE(row[OutboxColumn::Name]);
    EXPECT_TRUE(model.marks().marked(i));
    EXPECT_EQ(row[OutboxColumn::Name], i == 0 ? "a.txt" : "b.txt");
    EXPECT_EQ(row[OutboxColumn::Subject], "Assunto");
    EXPECT_EQ(row[OutboxColumn::Addressees], "ANA;BRUNO;CARLA;DAVI");
    EXPECT_EQ(row[OutboxColumn::Size], i == 0 ? "10" : "20");
    // Only the length of the file date text is checked here, not its value.
    EXPECT_EQ(row[OutboxColumn::FileDate].size(), 19u);
    EXPECT_EQ(row[OutboxColumn::State], "Não enviado");
    EXPECT_EQ(row[OutboxColumn::Folder], envio.string());
    EXPECT_EQ(row[OutboxColumn::SuggestedFolder], "<<MSGRX>>");
    EXPECT_EQ(row[OutboxColumn::Mandatory], "Sim");
    EXPECT_EQ(row[OutboxColumn::PackageType], "0");
    EXPECT_EQ(row[OutboxColumn::WorkPath], "");
    EXPECT_EQ(row[OutboxColumn::PartitionFolder], "");
    EXPECT_EQ(row[OutboxColumn::Continuations], "0");
    const std::string& chave = row[OutboxColumn::CipherKey];
    ASSERT_EQ(chave.size(), c_TamChaveGerada);
    // Every character of a generated key must fall between 32 and 125. The printed int shows which
    // character broke the range.
    for (char c : chave) EXPECT_TRUE(c >= 32 && c <= 125) << int(c);
    chaves.insert(chave);
  }
  EXPECT_EQ(chaves.size(), 2u) << "every row gets its own key";

  // The package methods add single packages.
  for (const t_MetodoCompact m : {mcAuto, mcRapido, mcLento, mcPacote, mcPacoteCifrado}) {
    // Only the compaction method decides the package type. The test relies on the enum order:
    // mcPacote and anything after it give a single package, and every earlier method gives the
    // legacy type.
    T_RegCfgCliente cfg;
    cfg.v_MetodoCompact = m;
    EXPECT_EQ(f_AdicaoPadrao(cfg, "", "", false, "", "").v_TipoPacote,
              m >= mcPacote ? t_TipoPacote::tpPacoteSimples : t_TipoPacote::tpLegado);
  }
}

TEST_F(OutboxAdditions, AReferenceThatMatchesNothing) {
  struct Case {
    bool script;
    bool erroConsultaVazia;
    bool mensagem;
  };
  // The four cases show that the "does not exist" message is shown unless a script is active and
  // the empty-query error flag is off. Only that last combination stays silent, yet it still
  // reports v_ConsultaVazia.
  for (const Case& c : {Case{false, false, true}, Case{false, true, true}, Case{true, true, true},
                        Case{true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.script) + std::to_string(c.erroConsultaVazia));
    mensagens.clear();
    s.controller->script().v_Ativo = c.script;
    host.v_ErroConsultaVazia = c.erroConsultaVazia;
    // The envio folder holds no files in this test, so the pattern can never match.
    const std::string ref = (envio / "nada*.txt").string();
    const OutboxAdditionResult r = adiciona(ref);
    EXPECT_TRUE(r.v_ConsultaVazia);
    EXPECT_FALSE(r.v_InicializaCampos) << "the reference stays for the user to correct";
    EXPECT_EQ(r.v_CampoReferencia, "");
    EXPECT_EQ(r.v_Erro, c.mensagem);
    if (c.mensagem)
      EXPECT_EQ(mensagens, (std::vector<std::string>{"5 - Erro: Arquivo/Referência " + ref + " não existe."}));
    else
      EXPECT_TRUE(mensagens.empty());
    EXPECT_EQ(model.rowCount(), 0u);
  }
  // Restores the script flag that the last loop case left active.
  s.controller->script().v_Ativo = false;
}

// Answers questions from a script and keeps what was asked.
class ScriptedAnswers : public MessagePresenter {
 public:
  // Answers are used in order, and once they run out every further question is answered No. With
  // {false, true}, the first question gets No, the second Yes, and any third No.
  explicit ScriptedAnswers(std::vector<bool> answers) : answers_(std::move(answers)) {}
  MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int,
                     MessageAlignment) override {
    // Every message is recorded, questions or not, as "caption: text".
    asked.push_back(caption + ": " + text);
    // Messages that are not questions return Close without using up a scripted answer.
    if (kind != MessageKind::Question) return MessageResult::Close;
    const bool yes = next_ < answers_.size() && answers_[next_++];
    return yes ? MessageResult::Yes : MessageResult::No;
  }
  std::vector<std::string> asked;

 private:
  std::vector<bool> answers_;
  std::size_t next_ = 0;
};

TEST_F(OutboxAdditions, AddingAsksBeforeAWildcardWhenTheUserMayBeAsked) {
  arquivo("a.txt", 10);
  const std::string ref = (envio / "*.txt").string();
  const std::string question =
      "Por favor, Confirme: Deseja adicionar na caixa de saída todos os arquivos que seguem a referência \"" + ref +
      "\" ?";
  auto owned = std::make_unique<ScriptedAnswers>(std::vector<bool>{false, true});
  ScriptedAnswers& answers = *owned;
  // The presenter passes to setMessagePresenter, so answers is a reference kept only to read asked
  // afterwards. The presenter is swapped for a HeadlessMessageBox at the end, so the scripted
  // answers do not outlive this test.
  setMessagePresenter(std::move(owned));
  const T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;

  OutboxAdditionResult r = p_Adicionar(host, f_AdicaoPadrao(cfg, ref, "S", false, "", "ana"));  // No
  // The first scripted answer is No, so nothing is tried and no row is added.
  EXPECT_TRUE(r.v_NaoTentado);
  EXPECT_EQ(model.rowCount(), 0u);
  r = p_Adicionar(host, f_AdicaoPadrao(cfg, ref, "S", false, "", "ana"));  // Yes
  EXPECT_FALSE(r.v_NaoTentado);
  EXPECT_EQ(model.rowCount(), 1u);
  EXPECT_EQ(answers.asked, (std::vector<std::string>{question, question}));

  // A plain file needs no question; a script that may not ask adds at once.
  p_Adicionar(host, f_AdicaoPadrao(cfg, (envio / "a.txt").string(), "S", false, "", "ana"));
  // While a script is active and may not interact, the wildcard is added without asking. That is
  // why asked stays at the two questions while rows reach three: a.txt from the Yes, a.txt added
  // plainly, and a.txt again.
  s.controller->script().v_Ativo = true;
  s.controller->script().v_RegScript.v_Execucao.v_Interagir = false;
  p_Adicionar(host, f_AdicaoPadrao(cfg, ref, "S", false, "", "ana"));
  s.controller->script().v_Ativo = false;
  EXPECT_EQ(answers.asked.size(), 2u);
  EXPECT_EQ(model.rowCount(), 3u);

  // Blank: said so, nothing tried.
  r = p_Adicionar(host, f_AdicaoPadrao(cfg, "   ", "S", false, "", "ana"));
  EXPECT_TRUE(r.v_NaoTentado);
  // A blank reference is reported through the host's message callback rather than the presenter.
  EXPECT_EQ(mensagens, (std::vector<std::string>{"Por favor, informe Arquivo/Referência para adicionar."}));
  setMessagePresenter(std::make_unique<HeadlessMessageBox>());
}

// A folder, with or without a trailing slash, or a ';'-separated list of paths, is not added as
// rows. It comes back as a package request carrying the reference without the surrounding blanks.
TEST_F(OutboxAdditions, AFolderOrAListOfPathsIsAPackageRequest) {
  arquivo("a.txt", 10);
  arquivo("b.txt", 10);
  for (const std::string& ref : {envio.string(), envio.string() + "/", (envio / "a.txt").string() + ";" +
                                                                            (envio / "b.txt").string()}) {
    SCOPED_TRACE(ref);
    const OutboxAdditionResult r = adiciona("  " + ref + " ");
    EXPECT_TRUE(r.v_PedidoPacote);
    EXPECT_EQ(r.v_Referencia, ref);
    EXPECT_TRUE(r.v_Linhas.empty());
    EXPECT_FALSE(r.v_InicializaCampos);
  }
  EXPECT_EQ(model.rowCount(), 0u);
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(OutboxAdditions, AFileOfTheLimitIsWholeAndOneByteMoreGivesTwoParts) {
  arquivo("limite.bin", kLimite);
  arquivo("limite1.bin", kLimite + 1);
  const OutboxAdditionResult r = adiciona((envio / "limite*.bin").string());
  ASSERT_EQ(r.v_Linhas.size(), 2u);
  const OutboxRow& inteiro = model.row(0);
  EXPECT_EQ(inteiro[OutboxColumn::PartitionFolder], "");
  EXPECT_EQ(inteiro[OutboxColumn::Continuations], "0");

  const OutboxRow& partido = model.row(1);
  // The partition folder is named from the receive temp folder, the file name, the whole file's
  // checksum in eight hex digits and ".Parts". The WholeChecksum column holds the same checksum in
  // decimal.
  const std::uint32_t soma = f_CheckSumArquivo((envio / "limite1.bin").string());
  const std::string pasta = partido[OutboxColumn::PartitionFolder];
  EXPECT_EQ(pasta, (s.root / "tmprx").string() + "/limite1.bin." + f_Hex8(soma) + ".Parts");
  EXPECT_EQ(partido[OutboxColumn::Continuations], "1");
  EXPECT_EQ(partido[OutboxColumn::WholeChecksum], std::to_string(soma));
  EXPECT_EQ(partido[OutboxColumn::Size], std::to_string(kLimite + 1));
  // Part 0 takes the full limit and part 1 the single remaining byte. The Size column still shows
  // the whole file's 1001 bytes.
  EXPECT_EQ(fs::file_size(f_CaminhoParte(pasta, 0)), static_cast<std::uintmax_t>(kLimite));
  EXPECT_EQ(fs::file_size(f_CaminhoParte(pasta, 1)), 1u);
  EXPECT_TRUE(f_ParticaoIntacta(pasta));
}

TEST_F(OutboxAdditions, AFileThatCannotBeSplitIsSkipped) {
  // With a file where the partition folder should go, a.bin (1001 bytes) cannot be split and is
  // skipped with message 29. b.bin (10 bytes) needs no split and is still added, and v_Erro
  // reports the failure.
  writeFile(s.root / "tmprx", "um arquivo onde a pasta deveria estar");
  arquivo("a.bin", kLimite + 1);
  arquivo("b.bin", 10);
  const OutboxAdditionResult r = adiciona((envio / "*.bin").string());
  EXPECT_EQ(mensagens, (std::vector<std::string>{"29 - Não foi possível particionar o arquivo a.bin"}));
  EXPECT_TRUE(r.v_Erro);
  ASSERT_EQ(model.rowCount(), 1u);
  EXPECT_EQ(model.row(0)[OutboxColumn::Name], "b.bin");
}

TEST_F(OutboxAdditions, RowsWithoutAddresseeAreReported) {
  arquivo("a.txt", 10);
  arquivo("b.txt", 10);
  // An addressee text made only of separators leaves the column empty. The rows are still added
  // and listed in both v_Linhas and v_LinhasSemDestinatario.
  const OutboxAdditionResult r = adiciona((envio / "*.txt").string(), " , | ");
  EXPECT_EQ(r.v_Linhas, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(r.v_LinhasSemDestinatario, r.v_Linhas);
  EXPECT_EQ(model.row(0)[OutboxColumn::Addressees], "");
}

TEST_F(OutboxAdditions, ANameTheRequestCannotCarryIsShownAsAnError) {
  // The request's name field holds 120 Windows-1252 characters; a longer
  // path is cut from the left, so only the file name itself must fit.
  const std::string longFolder = std::string(150, 'p');
  struct Case {
    std::string name;
    bool travels;
  };
  // The length cases trace the 120-character field: 116 'n's plus ".txt" is 120 characters and
  // fits, while 117 plus ".txt" is 121 and does not. A name that cannot travel still gets a row,
  // but with the error state and unmarked.
  const Case cases[] = {
      {"ação.txt", true},                                   // accents are Windows-1252
      {"\u6587\u66F8.txt", false},                          // not Windows-1252
      {longFolder + "/curto.txt", true},                    // a long path: cut from the left
      {std::string(116, 'n') + ".txt", true},              // a name of 120 characters goes alone
      {std::string(117, 'n') + ".txt", false},             // 121: no room even alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty model and folder, so its only row is row 0.
    model.clear();
    fs::remove_all(envio);
    const fs::path p = arquivo(c.name, 10);
    const OutboxAdditionResult r = adiciona(p.string());
    ASSERT_EQ(r.v_Linhas, (std::vector<std::size_t>{0}));
    EXPECT_EQ(model.row(0)[OutboxColumn::Name], p.filename().string());
    EXPECT_EQ(model.row(0)[OutboxColumn::State], c.travels ? "Não enviado" : "Erro nome arquivo");
    EXPECT_EQ(model.marks().marked(0), c.travels);
  }
}

TEST_F(OutboxAdditions, AMultiFileSelectionIsWalkedUntilAPackageRequest) {
  const fs::path a = arquivo("a.txt", 10);
  const fs::path b = arquivo("b.txt", 10);
  fs::create_directories(envio / "sub");
  std::vector<std::string> selecao{a.string(), (envio / "sub").string(), b.string()};
  OutboxAddition padrao = f_AdicaoPadrao(s.controller->config().v_RegCfgCliente, "", "S", false, "", "ana");
  // The selection is consumed from the front. a.txt becomes a row; then the sub folder stops the
  // walk as a package request and is taken out, leaving only b.txt.
  OutboxAdditionResult r = p_AdicionaSelecao(host, selecao, padrao);
  EXPECT_TRUE(r.v_PedidoPacote);
  EXPECT_EQ(r.v_Referencia, (envio / "sub").string());
  EXPECT_EQ(selecao, (std::vector<std::string>{b.string()}));
  EXPECT_EQ(model.rowCount(), 1u);

  // The second call adds b.txt as row 1, empties the selection and asks for the fields to be
  // reset.
  r = p_AdicionaSelecao(host, selecao, padrao);
  EXPECT_FALSE(r.v_PedidoPacote);
  EXPECT_TRUE(selecao.empty());
  EXPECT_EQ(r.v_Linhas, (std::vector<std::size_t>{1}));
  EXPECT_EQ(model.row(1)[OutboxColumn::Name], "b.txt");
  EXPECT_TRUE(r.v_InicializaCampos);
}

TEST_F(OutboxAdditions, APreparedPackageIsOneRowNamedAfterItsOrigin) {
  const fs::path origem = arquivo("relatorio.pdf", 300);
  const fs::path pacote = arquivo("pacotes/relatorio.vpk", 120);
  PreparedPackage p;
  p.v_NomePacote = pacote.string();
  p.v_AssuntoPacote = "Relatório mensal";
  p.v_TipoPacote = t_TipoPacote::tpPacoteComposto;
  p.v_TamArqEntrada = 300;
  p.v_TamArqSaida = 120;
  p.v_ChaveCripto = "chave do pacote";
  p.v_NomeArquivoOrigem = origem.string();
  p.v_CheckSum = 4242;
  // The row takes its name and folder from the origin file and its work path from the package
  // file. It shows the input size (300) rather than the package size (120). The composite type
  // appears as "2", and the key and checksum come from the package.
  const OutboxAdditionResult r =
      p_AdicionaPacote(host, p, f_AdicaoPadrao(s.controller->config().v_RegCfgCliente, "", "", false, "", "bruno"));
  ASSERT_EQ(r.v_Linhas, (std::vector<std::size_t>{0}));
  const OutboxRow& row = model.row(0);
  EXPECT_EQ(row[OutboxColumn::Name], "relatorio.pdf");
  EXPECT_EQ(row[OutboxColumn::Folder], envio.string());
  EXPECT_EQ(row[OutboxColumn::WorkPath], pacote.string());
  EXPECT_EQ(row[OutboxColumn::Subject], "Relatório mensal");
  EXPECT_EQ(row[OutboxColumn::Addressees], "BRUNO");
  EXPECT_EQ(row[OutboxColumn::Size], "300");
  EXPECT_EQ(row[OutboxColumn::PackageType], "2");
  EXPECT_EQ(row[OutboxColumn::CipherKey], "chave do pacote");
  EXPECT_EQ(row[OutboxColumn::Checksum], "4242");
  EXPECT_EQ(f_ArquivoParticionado(row), pacote.string());
}

TEST_F(OutboxAdditions, ASharedPartitionFolderStaysWhileAPendingRowNamesIt) {
  // 3000 bytes at a limit of 1000 gives a partition folder. The clone appended next copies the
  // row, so it names the same folder.
  arquivo("grande.bin", 3 * kLimite);
  adiciona((envio / "grande.bin").string());
  ASSERT_EQ(model.rowCount(), 1u);
  model.appendRow(model.row(0), true);  // a clone
  const std::string pasta = model.row(0)[OutboxColumn::PartitionFolder];
  ASSERT_TRUE(fs::exists(pasta));

  // Row 0 sent: the clone still needs the parts.
  model.setCell(0, OutboxColumn::State, c_EnviadoOk);
  // Row 0 is sent but the clone is still pending, so the folder counts as in use. Deletion is
  // refused and returns false, leaving the parts intact.
  EXPECT_TRUE(f_ParticaoEmUso(model, pasta, 0));
  EXPECT_FALSE(p_ApagaParticaoSemUso(model, pasta, 0));
  EXPECT_TRUE(f_ParticaoIntacta(pasta));
  // The clone sent too: a sent row needs it no more.
  model.setCell(1, OutboxColumn::State, c_EnviadoOk);
  EXPECT_FALSE(f_ParticaoEmUso(model, pasta));
  // Once every row naming the folder is sent, deletion goes ahead and returns true.
  EXPECT_TRUE(p_ApagaParticaoSemUso(model, pasta, 1));
  EXPECT_FALSE(fs::exists(pasta));

  // Sent again later: the missing folder is split again before sending.
  model.setCell(1, OutboxColumn::State, c_NaoEnviado);
  // The folder path comes from the file name and checksum, so splitting again recreates the same
  // path. 3000 bytes at 1000 gives three parts, shown as "2" continuations.
  ASSERT_EQ(f_GaranteParticao(model, 1, kLimite, (s.root / "tmprx").string()), 0);
  EXPECT_EQ(model.row(1)[OutboxColumn::PartitionFolder], pasta);
  EXPECT_EQ(model.row(1)[OutboxColumn::Continuations], "2");
  EXPECT_TRUE(f_ParticaoIntacta(pasta));
  // With a limit the file now fits, the row goes whole.
  fs::remove_all(pasta);
  // At a limit of 3000 the 3000-byte file fits whole, so the row's partition folder and
  // continuations are cleared.
  ASSERT_EQ(f_GaranteParticao(model, 1, 3 * kLimite, (s.root / "tmprx").string()), 0);
  EXPECT_EQ(model.row(1)[OutboxColumn::PartitionFolder], "");
  EXPECT_EQ(model.row(1)[OutboxColumn::Continuations], "0");
}

TEST_F(OutboxAdditions, APackageNameIsInUseOnlyWhileAPendingRowHoldsIt) {
  const fs::path pacote = arquivo("pacotes/Pacote.vpk", 10);
  // A package path is in use only while a row that is not yet sent holds it as its work path. A
  // sent row releases it, and a different path never matches.
  EXPECT_FALSE(f_PacoteEmUso(model, pacote.string())) << "no row holds it: overwrite";
  OutboxRow row;
  row[OutboxColumn::WorkPath] = pacote.string();
  row[OutboxColumn::State] = c_NaoEnviado;
  model.appendRow(row, true);
  EXPECT_TRUE(f_PacoteEmUso(model, pacote.string()));
  EXPECT_FALSE(f_PacoteEmUso(model, (envio / "pacotes" / "Outro.vpk").string()));
  model.setCell(0, OutboxColumn::State, c_EnviadoOk);
  EXPECT_FALSE(f_PacoteEmUso(model, pacote.string()));
}

// Against the exchange server: the limit the logon answer gives.
class OutboxAdditionsLoggedOn : public OutboxAdditions {
 protected:
  // One server serves every test of this suite, with BRUNO's fragmentation right set to 500. It is
  // created before any fixture of the suite is constructed, which the constructor below needs for
  // the port, and deleted after the last test.
  static void SetUpTestSuite() {
    server = new ExchangeServer(
        {.setup = {{{"set-right", "DEMO", "BRUNO", "LimiteTamArqFragmentar", "500"}}}});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  OutboxAdditionsLoggedOn() : OutboxAdditions(server->port()) {}
  static ExchangeServer* server;
};
ExchangeServer* OutboxAdditionsLoggedOn::server = nullptr;

TEST_F(OutboxAdditionsLoggedOn, TheLimitComesFromTheLogonAnswerElseFromTheConfiguration) {
  SessionController& c = *s.controller;
  // Not logged on, no logon offered: the configuration's value.
  EXPECT_EQ(f_LimiteFragmentacao(c, {}), kLimite);
  // A logon that fails: the configuration's value, the connection it opened closed again.
  int tentativas = 0;
  bool conectadoNoLogon = false;
  // A logon that fails leaves the result at the configured 1000. The callback runs exactly once,
  // and the connection it opened is closed again before f_LimiteFragmentacao returns.
  EXPECT_EQ(f_LimiteFragmentacao(c,
                                 [&] {
                                   ++tentativas;
                                   s.logon(ExchangeServer::kUser, "senha errada");
                                   conectadoNoLogon = c.engine().SockSincrono().Connected();
                                 }),
            kLimite);
  EXPECT_EQ(tentativas, 1);
  EXPECT_TRUE(conectadoNoLogon) << "the failed logon left its connection open";
  EXPECT_FALSE(c.engine().SockSincrono().Connected());
  // The logon the dialog makes: the answer's value.
  EXPECT_EQ(f_LimiteFragmentacao(c, [&] { s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword); }), 500);
  EXPECT_TRUE(c.engine().SockSincrono().Connected());
  // Logged on: no logon asked for.
  EXPECT_EQ(f_LimiteFragmentacao(c, [&] { ADD_FAILURE() << "logon asked while logged on"; }), 500);
  // The logon wrote it to the configuration for the next time.
  EXPECT_EQ(c.config().f_LeLimiteFragmentar(ExchangeServer::kContext), 500);

  // The worker splits at the answer's limit.
  arquivo("f.bin", 1200);
  // Both the answer and the configuration now say 500, so 1200 bytes split into 500, 500 and 200,
  // which is two continuations. At the old 1000 it would have been one.
  adiciona((envio / "f.bin").string());
  ASSERT_EQ(model.rowCount(), 1u);
  EXPECT_EQ(model.row(0)[OutboxColumn::Continuations], "2");
}

TEST_F(OutboxAdditionsLoggedOn, AContextOfShortNamesRefusesLongOnes) {
  ASSERT_TRUE(s.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
  // The short-names flag is set on the logon answer after logging on. Adding then refuses
  // nome-comprido.txt and curto.html with one message each, and only curto.txt becomes a row.
  s.controller->engine().session.v_RegRespLogon.v_ConverterNomesLongos = true;
  arquivo("curto.txt", 10);
  arquivo("nome-comprido.txt", 10);
  arquivo("curto.html", 10);
  const OutboxAdditionResult r = adiciona((envio / "*").string());
  EXPECT_TRUE(r.v_Erro);
  ASSERT_EQ(model.rowCount(), 1u);
  EXPECT_EQ(model.row(0)[OutboxColumn::Name], "curto.txt");
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0], "Erro: não foi possível obter o nome curto deste arquivo (" + (envio / "curto.html").string() +
                              "). Neste Contexto não é permitido o envio de arquivos com nomes longos. ");
}

}  // namespace
}  // namespace velmar
