// Links, the inbox query and the automatic query through the client engine
// against the real exchange server. Files enter the store through the
// server's "deliver" administration command, as if their sender had sent
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "../support/exchange_server.h"
#include "../support/session_fixture.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_polling.h"
#include "mailboxes/inbox_query.h"

namespace velmar {
namespace {

using test::ExchangeServer;

constexpr const char* kCarla = "CARLA";
constexpr const char* kDavi = "DAVI";

// The demo context (ANA administrator, BRUNO in group EQUIPE) plus CARLA
// and DAVI, and a small file to deliver.
struct Ambiente {
  Ambiente()
      : server({.setup = {{{"add-user", "DEMO", kCarla}, "carla-pw\n"}, {{"add-user", "DEMO", kDavi}, "davi-pw\n"}}}) {
    std::ofstream(arquivo()) << "conteúdo do arquivo\n";
  }
  std::filesystem::path arquivo() const { return server.dataDir().parent_path() / "relatorio.txt"; }
  // Delivers the file `count` times as sent by `sender` to `addressee`.
  void entrega(const std::string& sender, const std::string& addressee, int count = 1,
               const std::string& subject = "Assunto") {
    ASSERT_EQ(server.admin({"deliver", "DEMO", sender, addressee, arquivo().string(), "--subject", subject,
                            "--count", std::to_string(count)}),
              0)
        << server.log();
  }
  ExchangeServer server;
};

struct Logado {
  Logado(const ExchangeServer& server, const char* user, const char* password) : s(server.port()) {
    s.engine->p_ExecutaLogon(user, password, nullptr, ExchangeServer::kContext);
    EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  }
  t_ResultadoConsulta consulta(const std::string& destinatario, std::uint8_t status = rxNaoRecebido) {
    t_FiltrosConsulta f;
    f.v_Destinatario = destinatario;
    f.v_StatusUsuario = status;
    return f_ConsultaArquivos(*s.engine, f_MontaConsulta(f), nullptr, true);
  }
  test::Session s;
};

TEST(Mailbox, QueryOfEightyFilesArrivesInThreePagesInAStableOrder) {
  Ambiente a;
  a.entrega("BRUNO", "ANA", 80, "Relatório mensal");
  a.entrega("BRUNO", kCarla);  // someone else's file stays out
  Logado ana(a.server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const t_ResultadoConsulta r = ana.consulta("ANA");
  ASSERT_TRUE(r.ok()) << r.v_Erro->v_Descricao;
  EXPECT_EQ(r.v_Paginas, 3);
  ASSERT_EQ(r.v_Itens.size(), 80u);
  std::set<std::int32_t> isns;
  for (const T_RegItemListaArquivos& e : r.v_Itens) {
    EXPECT_TRUE(isns.empty() || e.v_IsnArquivo > *isns.rbegin());  // ascending: resumable
    isns.insert(e.v_IsnArquivo);
    EXPECT_EQ(e.v_Origem, "BRUNO");
    EXPECT_EQ(e.v_Destinatario, "ANA");
    EXPECT_EQ(e.v_NomeArquivo, "relatorio.txt");
    EXPECT_EQ(e.v_Assunto, "Relatório mensal");
    EXPECT_EQ(e.v_Tamanho, std::filesystem::file_size(a.arquivo()));
    EXPECT_EQ(e.v_Status, c_EstadoNaoRecebido);
    EXPECT_GT(e.v_DataEnvio, 0);
  }
  // The same query again gives the same list; a sender filter that matches
  // nobody gives an empty one.
  EXPECT_EQ(ana.consulta("ANA").v_Itens, r.v_Itens);
  t_FiltrosConsulta f;
  f.v_Destinatario = "ANA";
  f.v_Origem = kDavi;
  const t_ResultadoConsulta vazio = f_ConsultaArquivos(*ana.s.engine, f_MontaConsulta(f), nullptr, true);
  ASSERT_TRUE(vazio.ok());
  EXPECT_TRUE(vazio.v_Itens.empty());
  EXPECT_EQ(vazio.v_Paginas, 1);
}

TEST(Mailbox, QueryFiltersOnDatesAndRole) {
  Ambiente a;
  a.entrega("ANA", "BRUNO", 2);
  Logado bruno(a.server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const TDateTime hoje = nowDateTime();
  struct Caso {
    std::uint8_t flag;
    TDateTime data;
    std::size_t esperados;
  } casos[] = {{0, hoje, 2}, {3, hoje, 2}, {4, hoje, 0}, {1, hoje, 0}, {7, hoje - 3, 2}, {5, hoje, 0}, {6, 0, 2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(int(c.flag));
    t_FiltrosConsulta f;
    f.v_Destinatario = "BRUNO";
    f.v_FlagData = c.flag;
    f.v_Data = c.data;
    f.v_DataFinal = hoje;
    const t_ResultadoConsulta r = f_ConsultaArquivos(*bruno.s.engine, f_MontaConsulta(f), nullptr, true);
    ASSERT_TRUE(r.ok()) << r.v_Erro->v_Descricao;
    EXPECT_EQ(r.v_Itens.size(), c.esperados);
  }
  // Only an administrator may play another user's role.
  t_FiltrosConsulta papel;
  papel.v_UsuarioLogon = "ANA";
  const t_ResultadoConsulta recusada = f_ConsultaArquivos(*bruno.s.engine, f_MontaConsulta(papel), nullptr, false);
  ASSERT_FALSE(recusada.ok());
  EXPECT_EQ(recusada.v_Erro->v_CodErro, 57);
  Logado ana(a.server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  papel.v_UsuarioLogon = "BRUNO";
  EXPECT_EQ(f_ConsultaArquivos(*ana.s.engine, f_MontaConsulta(papel), nullptr, true).v_Itens.size(), 2u);
}

TEST(Mailbox, LinkReachesNewAddresseesAndReportsUnknownOnesEach) {
  Ambiente a;
  a.entrega("ANA", "BRUNO");
  Logado ana(a.server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // The sender finds the file among those it sent to BRUNO.
  const t_ResultadoConsulta enviados = ana.consulta("BRUNO", rxQualquer);
  ASSERT_EQ(enviados.v_Itens.size(), 1u);
  const T_RegItemListaArquivos& arq = enviados.v_Itens[0];

  const auto erros = p_LinkArquivo(*ana.s.engine, arq.v_IsnArquivo, "C:\\dados\\" + arq.v_NomeArquivo, 0,
                                   arq.v_Tamanho, {kCarla, "NINGUEM", kDavi, "FANTASMA"}, nullptr);
  ASSERT_EQ(erros.size(), 2u);
  EXPECT_EQ(erros[0].v_Destino, "NINGUEM");
  EXPECT_EQ(erros[1].v_Destino, "FANTASMA");
  EXPECT_NE(erros[0].v_Erro.v_CodErro, 0);
  // Each reported on its own (the log is in Windows-1252).
  EXPECT_NE(ana.s.errorLog().find("13 - Erro Destinat\xE1rio N\xE3o Existe (Arquivo: relatorio.txt, destinat\xE1rio: NINGUEM)"),
            std::string::npos)
      << ana.s.errorLog();
  EXPECT_NE(ana.s.errorLog().find("destinat\xE1rio: FANTASMA"), std::string::npos);

  for (const char* user : {kCarla, kDavi}) {
    Logado l(a.server, user, user == std::string(kCarla) ? "carla-pw" : "davi-pw");
    const t_ResultadoConsulta r = l.consulta(user);
    ASSERT_EQ(r.v_Itens.size(), 1u) << user;
    EXPECT_EQ(r.v_Itens[0].v_IsnArquivo, arq.v_IsnArquivo);
    EXPECT_EQ(r.v_Itens[0].v_Origem, "ANA");
  }
}

TEST(Mailbox, SixtyAddresseesTakeTwoLinkCalls) {
  Ambiente a;
  a.entrega("BRUNO", "ANA");
  Logado ana(a.server, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const t_ResultadoConsulta r = ana.consulta("ANA");
  ASSERT_EQ(r.v_Itens.size(), 1u);
  // A recipient forwards the file: 58 times to CARLA (the 50 of the first
  // call and 8 of the second; each after the first is told she has it
  // already), then DAVI and the group EQUIPE in the second call.
  std::vector<std::string> destinos(58, kCarla);
  destinos.push_back(kDavi);
  destinos.push_back("EQUIPE");
  const auto erros = p_LinkArquivo(*ana.s.engine, r.v_Itens[0].v_IsnArquivo, r.v_Itens[0].v_NomeArquivo, 0,
                                   r.v_Itens[0].v_Tamanho, destinos, nullptr);
  ASSERT_EQ(erros.size(), 57u);
  for (const auto& e : erros) {
    EXPECT_EQ(e.v_Destino, kCarla);
    EXPECT_EQ(e.v_Erro.v_CodErro, 82);
  }
  Logado davi(a.server, kDavi, "davi-pw");
  EXPECT_EQ(davi.consulta(kDavi).v_Itens.size(), 1u);
  Logado bruno(a.server, ExchangeServer::kUser, ExchangeServer::kUserPassword);  // in EQUIPE
  const t_ResultadoConsulta viaGrupo = bruno.consulta("EQUIPE");
  ASSERT_EQ(viaGrupo.v_Itens.size(), 1u);
  Logado carla(a.server, kCarla, "carla-pw");
  EXPECT_EQ(carla.consulta(kCarla).v_Itens.size(), 1u);
}

TEST(Mailbox, OnlySenderAndRecipientsMayLink) {
  Ambiente a;
  a.entrega("ANA", "BRUNO");
  Logado bruno(a.server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const std::int32_t isn = bruno.consulta("BRUNO").v_Itens.at(0).v_IsnArquivo;
  Logado carla(a.server, kCarla, "carla-pw");
  const auto erros = p_LinkArquivo(*carla.s.engine, isn, "relatorio.txt", 0, 1, {kCarla, kDavi}, nullptr);
  ASSERT_EQ(erros.size(), 2u);
  EXPECT_EQ(erros[0].v_Erro.v_CodErro, 5);  // to her the file does not exist
  EXPECT_TRUE(carla.consulta(kCarla).v_Itens.empty());
}

TEST(Mailbox, PollingBeforeAndAfterADelivery) {
  Ambiente a;
  Logado bruno(a.server, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  T_RegCfgCliente& cfg = bruno.s.config->v_RegCfgCliente;
  const t_ResultadoPergunta antes = f_PerguntaArquivos(*bruno.s.engine, f_MontaPergunta(cfg, bruno.s.engine->session.v_RegRespLogon, 0), nullptr);
  ASSERT_TRUE(antes.ok());
  EXPECT_FALSE(antes.v_HaArquivos);
  EXPECT_GT(antes.v_DataProximaConsulta, 0);

  a.entrega("ANA", "BRUNO");
  const auto pergunta = f_MontaPergunta(cfg, bruno.s.engine->session.v_RegRespLogon, antes.v_DataProximaConsulta);
  const t_ResultadoPergunta depois = f_PerguntaArquivos(*bruno.s.engine, pergunta, nullptr);
  ASSERT_TRUE(depois.ok());
  EXPECT_TRUE(depois.v_HaArquivos);
  // Since the date of that answer nothing new arrived.
  const t_ResultadoPergunta seguinte = f_PerguntaArquivos(
      *bruno.s.engine, f_MontaPergunta(cfg, bruno.s.engine->session.v_RegRespLogon, depois.v_DataProximaConsulta), nullptr);
  EXPECT_FALSE(seguinte.v_HaArquivos);

  // A group of the user may be asked about; another user's mailbox may not.
  cfg.v_UsrDestinoAut = "EQUIPE";
  EXPECT_TRUE(f_PerguntaArquivos(*bruno.s.engine, f_MontaPergunta(cfg, bruno.s.engine->session.v_RegRespLogon, 0), nullptr).ok());
  cfg.v_UsrDestinoAut = "ANA";
  const t_ResultadoPergunta recusada =
      f_PerguntaArquivos(*bruno.s.engine, f_MontaPergunta(cfg, bruno.s.engine->session.v_RegRespLogon, 0), nullptr);
  ASSERT_FALSE(recusada.ok());
  EXPECT_EQ(recusada.v_Erro->v_CodErro, 57);
}

}  // namespace
}  // namespace velmar
