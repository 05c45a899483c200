// One file sent by itself to one or more addressees, and one file received
// by its number, through the engine's single-file operations against the
// real server. The server's fault hooks refuse chosen link requests, so the
// way addressees are split into calls shows.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "../support/transfer_fixture.h"
#include "common/windows1252.h"
#include "mailboxes/single_file_transfer.h"
#include "mailboxes/inbox_query.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ExchangeServer;
using test::TwoUsers;

// ANA sends `local` with the single-file operation.
int envia(TwoUsers& u, const fs::path& local, const std::string& destinos, std::string& msg,
          const std::string& assunto = "Assunto do envio", std::vector<t_ErroLink>* recusados = nullptr) {
  return f_TransmiteArquivoIndividual(*u.ana.engine, local.string(), assunto, destinos, "", false, false, msg,
                                      nullptr, recusados);
}

// The files waiting in the mailbox of `destinatario` (a user or a group the
// user belongs to), as `quem` sees it; `papel`: an administrator's query in
// another user's place.
std::vector<T_RegItemListaArquivos> caixa(test::Session& quem, const std::string& destinatario,
                                          const std::string& papel = {}) {
  t_FiltrosConsulta f;
  f.v_Destinatario = destinatario;
  f.v_UsuarioLogon = papel;
  const t_ResultadoConsulta r = f_ConsultaArquivos(*quem.engine, f_MontaConsulta(f), nullptr, false);
  EXPECT_TRUE(r.ok()) << r.v_Erro->v_CodErro << " " << r.v_Erro->v_Descricao;
  return r.v_Itens;
}

std::size_t ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1)) ++n;
  return n;
}

// The error the server's fault hooks answer with.
constexpr const char* c_ErroInesperado = "9";

// Link errors in an error log: the whole call's "(Arquivo: name)" or an
// addressee's "(Arquivo: name, destinatário: X)".
std::size_t errosDeLink(const std::string& log) { return ocorrencias(log, "(Arquivo: "); }

TEST(SingleFile, ThreeAddresseesTakeOneTransmissionAndOneLink) {
  TwoUsers u({.setup = {{{"add-user", "DEMO", "CARLA"}, "carla-pw\n"},
                        {{"add-group", "DEMO", "G01"}},
                        {{"add-member", "DEMO", "G01", "CARLA"}}},
              .serveArgs = {"--test-faults", "--fault-error", std::string("2107/2=") + c_ErroInesperado}});
  const fs::path local = u.files / "tres.txt";
  test::writeFile(local, test::textBytes(20000));
  std::string msg;
  ASSERT_EQ(envia(u, local, "BRUNO;EQUIPE;G01", msg, "Para os três"), 0) << msg << u.ana.errorLog();
  EXPECT_EQ(msg, "");
  EXPECT_EQ(errosDeLink(u.ana.errorLog()), 0u) << u.ana.errorLog();  // one call: the second would be refused

  const auto bruno = caixa(u.bruno, "BRUNO");
  ASSERT_EQ(bruno.size(), 1u);
  EXPECT_EQ(bruno[0].v_NomeArquivo, "tres.txt");
  EXPECT_EQ(bruno[0].v_Assunto, "Para os três");
  EXPECT_EQ(bruno[0].v_Origem, "ANA");
  EXPECT_EQ(bruno[0].v_Tamanho, 20000u);
  // ANA is in EQUIPE; CARLA only in G01, seen by the administrator in her place.
  const auto equipe = caixa(u.ana, "EQUIPE");
  ASSERT_EQ(equipe.size(), 1u);
  EXPECT_EQ(equipe[0].v_IsnArquivo, bruno[0].v_IsnArquivo);
  const auto g01 = caixa(u.ana, "G01", "CARLA");
  ASSERT_EQ(g01.size(), 1u);
  EXPECT_EQ(g01[0].v_IsnArquivo, bruno[0].v_IsnArquivo);
}

std::string grupo(int n) {
  char nome[8];
  std::snprintf(nome, sizeof nome, "G%02d", n);
  return nome;
}

TEST(SingleFile, SixtyAddresseesTakeTwoLinkCallsOfFiftyAndNine) {
  // Groups G01..G59; ANA belongs only to G59, so her copy can only come from
  // the second link call. The fourth link request the server receives (the
  // second call of the second send) is refused.
  ExchangeServer::Options options;
  for (int g = 1; g <= 59; ++g) options.setup.push_back({{"add-group", "DEMO", grupo(g)}});
  options.setup.push_back({{"add-member", "DEMO", "G59", "ANA"}});
  options.serveArgs = {"--test-faults", "--fault-error", "2107/4=" + std::string(c_ErroInesperado)};
  TwoUsers u(std::move(options));

  std::string todos = "BRUNO";
  for (int g = 1; g <= 59; ++g) todos += ";" + grupo(g);
  const fs::path primeiro = u.files / "primeiro.txt";
  test::writeFile(primeiro, "sessenta destinatários\n");
  std::string msg;
  ASSERT_EQ(envia(u, primeiro, todos, msg), 0) << msg;
  EXPECT_EQ(errosDeLink(u.ana.errorLog()), 0u) << u.ana.errorLog();
  ASSERT_EQ(caixa(u.bruno, "BRUNO").size(), 1u);
  ASSERT_EQ(caixa(u.ana, "G59").size(), 1u);

  // The 50th further addressee is unknown and the 51st too: the first is
  // reported by itself, the second goes down with its whole call (refused
  // here), which shows where the first call ended.
  std::string marcados = "BRUNO";
  for (int g = 1; g <= 59; ++g)
    marcados += ";" + (g == 50 ? std::string("FANTASMA") : g == 51 ? std::string("ESPECTRO") : grupo(g));
  const fs::path segundo = u.files / "segundo.txt";
  test::writeFile(segundo, "outra vez\n");
  ASSERT_EQ(envia(u, segundo, marcados, msg), 0) << msg;
  const std::string log = u.ana.errorLog();
  EXPECT_EQ(ocorrencias(log, "destinat\xE1rio: FANTASMA"), 1u) << log;
  EXPECT_EQ(ocorrencias(log, "ESPECTRO"), 0u) << log;
  EXPECT_EQ(ocorrencias(log, std::string(" ") + c_ErroInesperado + " - "), 1u) << log;
  EXPECT_EQ(errosDeLink(log), 2u) << log;
  EXPECT_EQ(caixa(u.bruno, "BRUNO").size(), 2u);
}

TEST(SingleFile, UnknownAddresseeIsReportedByItselfAndTheOthersGetTheFile) {
  TwoUsers u;
  const fs::path local = u.files / "relatorio.txt";
  test::writeFile(local, "conteúdo\n");
  std::string msg;
  std::vector<t_ErroLink> recusados;
  ASSERT_EQ(envia(u, local, "BRUNO;NINGUEM;EQUIPE", msg, "Assunto", &recusados), 0) << msg;
  ASSERT_EQ(recusados.size(), 1u);
  EXPECT_EQ(recusados[0].v_Destino, "NINGUEM");
  EXPECT_EQ(recusados[0].v_Erro.v_CodErro, 13);
  const std::string log = u.ana.errorLog();
  EXPECT_NE(log.find("13 - Erro Destinat\xE1rio N\xE3o Existe (Arquivo: relatorio.txt, destinat\xE1rio: NINGUEM)"),
            std::string::npos)
      << log;
  EXPECT_EQ(errosDeLink(log), 1u) << log;
  EXPECT_EQ(caixa(u.bruno, "BRUNO").size(), 1u);
  EXPECT_EQ(caixa(u.ana, "EQUIPE").size(), 1u);

  // Unknown as the first addressee: the transmission itself is refused and
  // nobody else is reached.
  const fs::path outro = u.files / "outro.txt";
  test::writeFile(outro, "outro\n");
  EXPECT_EQ(envia(u, outro, "NINGUEM;BRUNO", msg, "Assunto", &recusados), 13);
  EXPECT_TRUE(recusados.empty());
  EXPECT_NE(u.ana.errorLog().find(", arquivo: " + outro.string()), std::string::npos) << u.ana.errorLog();
  EXPECT_EQ(caixa(u.bruno, "BRUNO").size(), 1u);
}

// Gives the file a modification time on an even second (DOS dates have two
// seconds of resolution).
void poeData(const fs::path& p, std::time_t quando) {
  const utimbuf t{quando, quando};
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

std::time_t dataDe(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST(SingleFile, ReceivesByNumberIntoTheGivenOrTheConfiguredFolder) {
  TwoUsers u;
  const std::string bytesA = test::randomBytes(300001, 4), bytesB = test::textBytes(70000);
  const fs::path a = u.files / "envio" / "dados.bin", b = u.files / "envio" / "texto.txt";
  test::writeFile(a, bytesA);
  test::writeFile(b, bytesB);
  const std::time_t quando = 1589710830;  // 2020-05-17, an even second
  poeData(a, quando);
  std::string msg;
  ASSERT_EQ(envia(u, a, "BRUNO", msg), 0) << msg;
  ASSERT_EQ(envia(u, b, "BRUNO", msg), 0) << msg;
  const auto itens = caixa(u.bruno, "BRUNO");
  ASSERT_EQ(itens.size(), 2u);

  // A folder of the caller's, made on the way.
  const fs::path dada = u.files / "dada" / "sub";
  std::string caminho;
  TfrCliente& bruno = *u.bruno.engine;
  ASSERT_EQ(f_RecebeArquivoIndividual(bruno, itens[0].v_IsnArquivo, dada.string(), caminho, rxe_Sequencia), 0)
      << u.bruno.errorLog();
  EXPECT_TRUE(bruno.lastTransfer.v_ProcedeuRecepcao);
  EXPECT_EQ(caminho, (dada / "dados.bin").string());
  EXPECT_TRUE(test::readFile(caminho) == bytesA);
  EXPECT_EQ(dataDe(caminho), quando);

  // No folder: the configured one. The existing-file rule given stands
  // only for the call.
  T_RegCfgCliente& cfg = u.bruno.config->v_RegCfgCliente;
  const fs::path configurada = u.files / "configurada";
  cfg.v_DirPadraoRx = configurada.string();
  const std::uint8_t regra = cfg.v_TrataArqRxExistente;
  const std::uint8_t outraRegra = regra == rxe_Suprime ? rxe_Sequencia : rxe_Suprime;
  ASSERT_EQ(f_RecebeArquivoIndividual(bruno, itens[1].v_IsnArquivo, "", caminho, outraRegra), 0)
      << u.bruno.errorLog();
  EXPECT_EQ(caminho, (configurada / "texto.txt").string());
  EXPECT_TRUE(test::readFile(caminho) == bytesB);
  EXPECT_TRUE(caixa(u.bruno, "BRUNO").empty());
  EXPECT_EQ(cfg.v_TrataArqRxExistente, regra);

  // A number the server does not know: its error, and no path.
  EXPECT_NE(f_RecebeArquivoIndividual(bruno, 987654, "", caminho, rxe_Sequencia), 0);
  EXPECT_EQ(caminho, "");
}

TEST(SingleFile, TheFolderTheCallerChoseStandsWhenTheSenderSuggestsOneOutsideTheStations) {
  TwoUsers u;
  T_RegCfgCliente& cfg = u.bruno.config->v_RegCfgCliente;
  cfg.v_DirPadraoRx = (u.files / "configurada").string();
  const fs::path escolhida = u.files / "escolhida";
  struct Caso {
    const char* nome;
    std::string sugerida;
    bool obrigatoria;
    fs::path onde;  // where the file lands when received into `escolhida`
  } casos[] = {
      {"a folder outside", "/etc", false, escolhida},
      {"a mandatory folder outside", (u.files / "fora").string(), true, escolhida},
      {"a macro of no station folder", "<<TEMP>>", false, escolhida},
      {"inside the reception folder", (u.files / "configurada" / "clientes").string(), false,
       u.files / "configurada" / "clientes"},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string nome = "sugerida" + std::to_string(++n) + ".txt";
    test::writeFile(u.files / "envio" / nome, c.nome);
    std::string msg;
    ASSERT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, (u.files / "envio" / nome).string(), "Assunto", "BRUNO",
                                           c.sugerida, c.obrigatoria, false, msg, nullptr),
              0)
        << msg;
    const auto itens = caixa(u.bruno, "BRUNO");
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_TRUE(itens[0].v_OutroDirDnload);
    std::string caminho;
    ASSERT_EQ(f_RecebeArquivoIndividual(*u.bruno.engine, itens[0].v_IsnArquivo, escolhida.string(), caminho,
                                        rxe_Sequencia),
              0)
        << u.bruno.errorLog();
    EXPECT_EQ(caminho, (c.onde / nome).string());
    EXPECT_EQ(test::readFile(c.onde / nome), c.nome);
  }
  EXPECT_FALSE(fs::exists(u.files / "fora"));
  EXPECT_FALSE(fs::exists(u.files / "configurada" / "sugerida1.txt"));
}

TEST(SingleFile, AFileTheServerAlreadyHoldsForTheAddresseeIsNotSentAgainAndSaysSo) {
  TwoUsers u;
  const fs::path local = u.files / "repetido.txt";
  test::writeFile(local, test::textBytes(5000));
  std::string msg;
  bool jaEnviado = true;
  ASSERT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, local.string(), "Assunto", "BRUNO", "", false, false, msg,
                                         nullptr, nullptr, &jaEnviado),
            0)
      << msg;
  EXPECT_FALSE(jaEnviado);
  // The same file again: the earlier sending stands; a further addressee
  // still gets it by a link.
  std::vector<t_ErroLink> recusados;
  ASSERT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, local.string(), "Assunto", "BRUNO;EQUIPE", "", false, false,
                                         msg, nullptr, &recusados, &jaEnviado),
            0)
      << msg;
  EXPECT_TRUE(jaEnviado);
  EXPECT_TRUE(recusados.empty());
  const auto bruno = caixa(u.bruno, "BRUNO");
  ASSERT_EQ(bruno.size(), 1u);
  const auto equipe = caixa(u.ana, "EQUIPE");
  ASSERT_EQ(equipe.size(), 1u);
  EXPECT_EQ(equipe[0].v_IsnArquivo, bruno[0].v_IsnArquivo);
  EXPECT_TRUE(u.server.waitForLog("was already made as ISN " + std::to_string(bruno[0].v_IsnArquivo)));

  // Changed contents make another file: sent again.
  test::writeFile(local, test::textBytes(5001));
  ASSERT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, local.string(), "Assunto", "BRUNO", "", false, false, msg,
                                         nullptr, nullptr, &jaEnviado),
            0)
      << msg;
  EXPECT_FALSE(jaEnviado);
  EXPECT_EQ(caixa(u.bruno, "BRUNO").size(), 2u);
}

TEST(SingleFile, NothingStartsWhileATransactionRuns) {
  TwoUsers u;
  const fs::path local = u.files / "ocupado.txt";
  test::writeFile(local, "x");
  std::string msg;
  u.ana.engine->transaction.v_ExecutandoTransacao = true;
  EXPECT_EQ(envia(u, local, "BRUNO", msg), 130);  // "Transação anterior ainda aguardando resposta"
  EXPECT_EQ(u.ana.beeps, 1);
  u.ana.engine->transaction.v_ExecutandoTransacao = false;
  EXPECT_TRUE(caixa(u.bruno, "BRUNO").empty());

  ASSERT_EQ(envia(u, local, "BRUNO", msg), 0) << msg;
  const std::int32_t isn = caixa(u.bruno, "BRUNO").at(0).v_IsnArquivo;
  std::string caminho = "antes";
  const fs::path pasta = u.files / "rx";
  u.bruno.engine->transaction.v_ExecutandoTransacao = true;
  EXPECT_EQ(f_RecebeArquivoIndividual(*u.bruno.engine, isn, pasta.string(), caminho, rxe_Sequencia),
            85);  // "Erro na execução da transação"
  EXPECT_EQ(u.bruno.beeps, 1);
  EXPECT_EQ(caminho, "");
  EXPECT_FALSE(fs::exists(pasta));
  u.bruno.engine->transaction.v_ExecutandoTransacao = false;
  EXPECT_EQ(caixa(u.bruno, "BRUNO").size(), 1u);  // still waiting
}

TEST(SingleFile, RefusedBeforeAnythingIsSent) {
  TwoUsers u;
  const fs::path existe = u.files / "existe.txt", japones = u.files / "日本.txt",
                 nove = u.files / "123456789.txt", extensao = u.files / "curto.text";
  for (const fs::path& p : {existe, japones, nove, extensao}) test::writeFile(p, "x");
  struct Caso {
    const char* nome;
    fs::path local;
    std::string assunto;
    std::string destinos;
    bool soNomesCurtos;
    std::string inicio;
  } casos[] = {
      {"empty subject", existe, "", "BRUNO", false,
       "Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, "},
      {"no addressee", existe, "Assunto", ";BRUNO", false,
       "Erro ao tentar transmitir arquivo: Assunto ou Destinatário não preenchido, "},
      {"missing file", u.files / "falta.txt", "Assunto", "BRUNO", false, "Erro: arquivo não acessível: "},
      {"outside Windows-1252", japones, "Assunto", "BRUNO", false,
       "Erro: nome de arquivo com caracteres não representáveis no servidor: "},
      {"nine before the dot", nove, "Assunto", "BRUNO", true, "Erro: nome longo não permitido no contexto: "},
      {"four after the dot", extensao, "Assunto", "BRUNO", true,
       "Erro: nome longo não permitido no contexto: "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    u.ana.engine->session.v_RegRespLogon.v_ConverterNomesLongos = c.soNomesCurtos;
    std::string msg;
    EXPECT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, c.local.string(), c.assunto, c.destinos, "", false,
                                           false, msg, nullptr),
              187);  // "Erro - Iniciando transação. Veja mensagem auxiliar de retorno"
    EXPECT_EQ(msg, c.inicio + c.local.string());
  }
  // An 8.3 name passes when only short names are allowed; nothing else went.
  u.ana.engine->session.v_RegRespLogon.v_ConverterNomesLongos = true;
  std::string msg;
  const fs::path curto = u.files / "12345678.txt";
  test::writeFile(curto, "x");
  EXPECT_EQ(envia(u, curto, "BRUNO", msg), 0) << msg;
  const auto itens = caixa(u.bruno, "BRUNO");
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0].v_NomeArquivo, "12345678.txt");
}

TEST(SingleFile, RequestNameKeepsTheWholeFileNameAndCutsTheFolderFromTheLeft) {
  const std::string nome50(46, 'n');
  const std::string pasta(200, 'p');
  const std::string nome119(115, 'm');
  struct Caso {
    std::string caminho;
    std::string esperado;
  } casos[] = {
      {"/home/ana/relatorio.txt", "/home/ana/relatorio.txt"},
      // 120 characters pass as they are.
      {"/" + std::string(100, 'a') + "/" + std::string(14, 'b') + ".txt",
       "/" + std::string(100, 'a') + "/" + std::string(14, 'b') + ".txt"},
      // One more: the first folder goes, the rest stays.
      {"/" + std::string(100, 'a') + "/" + std::string(15, 'b') + ".txt", "/" + std::string(15, 'b') + ".txt"},
      {"/um/" + pasta + "/dois/tres/" + nome50 + ".txt", "/dois/tres/" + nome50 + ".txt"},
      // Cut at a separator, never inside a folder's name.
      {"/" + pasta + "/" + std::string(60, 'q') + "/" + nome50 + ".txt",
       "/" + std::string(60, 'q') + "/" + nome50 + ".txt"},
      {"/" + pasta + "/" + nome119 + ".txt", "/" + nome119 + ".txt"},
      // Accented letters are one character each on the wire.
      {"/" + std::string(100, 'a') + "/ãããããããããã.txt", "/" + std::string(100, 'a') + "/ãããããããããã.txt"},
      // A name of 120 characters travels alone; a longer one cannot travel.
      {"/" + pasta + "/" + std::string(116, 'z') + ".txt", std::string(116, 'z') + ".txt"},
      {"/" + pasta + "/" + std::string(117, 'z') + ".txt", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caminho);
    const std::string r = f_NomeParaRequisicao(c.caminho);
    EXPECT_EQ(r, c.esperado);
    EXPECT_LE(toWindows1252(r).size(), c_MaxNomeArquivo);
  }
}

}  // namespace
}  // namespace velmar
