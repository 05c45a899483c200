// The executor's own rules, against the real exchange server: the procedure
// installed for a code runs in place of the plain exchange with the request
// the caller filled, executions nest and each restores the running flag, an
// exception in a procedure becomes error 23, and nothing runs without a
// connection.

#include <gtest/gtest.h>

#include <stdexcept>

#include "../support/exchange_server.h"
#include "../support/loopback_ports.h"
#include "../support/session_fixture.h"
#include "transport/socket_component.h"
#include "wire/error_table.h"

namespace velmar {
namespace {

using test::ExchangeServer;
using test::Session;

// An answer no server sends: the caller sees it only when the procedure,
// not an exchange, produced the answer.
T_RegTransacao marca() {
  T_RegErro r{4242, "do procedimento"};
  return makeTransacao('7', r);
}

void logon(Session& s) {
  s.engine->p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr,
                           ExchangeServer::kContext);
  ASSERT_TRUE(s.engine->session.v_Logado) << s.errorLog();
}

TEST(TransactionExecutor, InstalledProcedureRunsInsteadOfTheExchangeAndNestsWithTheFlagRestored) {
  ExchangeServer server;
  Session s(server.port());
  TfrCliente& e = *s.engine;
  logon(s);

  int chamadas = 0;
  e.p_InstalaProcedimento(TransactionCode::Transmissao, [&](TfrCliente& c, TransactionRequest& p) {
    ++chamadas;
    EXPECT_EQ(&c, &e);
    EXPECT_TRUE(c.transaction.v_ExecutandoTransacao);
    EXPECT_TRUE(s.cancelar.Enabled());  // enabled while the execution runs
    EXPECT_EQ(p.v_NomeArqLocal, "relatorio.txt");
    EXPECT_EQ(p.v_DirPadraoRx, "<RX>");
    EXPECT_EQ(p.v_TrataArqRxExistente, rxe_Sequencia);
    EXPECT_EQ(p.v_RegTx, makeTransacao(c_TipoRegInicioTransm, T_RegErro{1, "pedido"}));
    c.session.v_RegLogonEnvia.v_CodRestart = "RESTART";

    // A nested execution (the keep-alive identification) is a plain
    // exchange answered by the server; the outer one still runs after it.
    c.connection.v_IdServidor = T_InfoMaquina{};
    EXPECT_TRUE(c.f_AtualizaInformacoesEstacao(nullptr)) << s.errorLog();
    EXPECT_FALSE(c.connection.v_IdServidor.v_NomeProgRemoto.empty());
    EXPECT_TRUE(c.transaction.v_ExecutandoTransacao);

    p.v_DirPadraoRx = "/pasta/usada/";
    p.v_NovoNome = "/pasta/usada/relatorio.txt";
    p.v_NomeDadosProtocolo = "/pasta/usada/relatorio.txt.PTD";
    p.v_RegRx = marca();
  });

  TransactionRequest pedido(e.SockSincrono(), TransactionCode::Transmissao);
  pedido.v_BotaoCancelar = &s.cancelar;
  pedido.v_NomeArqLocal = "relatorio.txt";
  pedido.v_DirPadraoRx = "<RX>";
  pedido.v_TrataArqRxExistente = rxe_Sequencia;
  pedido.v_RegTx = makeTransacao(c_TipoRegInicioTransm, T_RegErro{1, "pedido"});
  e.p_ExecutaTransacaoCompletaEx(pedido);

  EXPECT_EQ(chamadas, 1);
  EXPECT_EQ(pedido.v_RegRx, marca());  // no exchange replaced the procedure's answer
  EXPECT_EQ(pedido.v_DirPadraoRx, "/pasta/usada/");
  EXPECT_EQ(pedido.v_NovoNome, "/pasta/usada/relatorio.txt");
  EXPECT_EQ(pedido.v_NomeDadosProtocolo, "/pasta/usada/relatorio.txt.PTD");
  EXPECT_FALSE(e.transaction.v_ExecutandoTransacao);
  EXPECT_FALSE(s.cancelar.Enabled());
  // The restart code names a transfer only while its procedure runs.
  EXPECT_TRUE(e.session.v_RegLogonEnvia.v_CodRestart.empty());

  // Codes without a procedure are one exchange: the server answers.
  const auto rx = std::make_unique<T_RegTransacao>();
  e.p_ExecutaTransacao(e.SockSincrono(), TransactionCode::IdentificaMaquina, nullptr, *rx,
                       makeTransacao(c_TipoRegPedido, e.connection.v_IdServidor));
  EXPECT_EQ(rx->v_TipoReg, c_TipoRegPedido) << s.errorLog();
  EXPECT_EQ(chamadas, 1);
}

TEST(TransactionExecutor, ProcedureExceptionBecomesError23AndNestedExecutionsKeepTheOuterFlag) {
  ExchangeServer server;
  Session s(server.port());
  TfrCliente& e = *s.engine;
  logon(s);

  e.p_InstalaProcedimento(TransactionCode::Recepcao, [](TfrCliente& c, TransactionRequest&) {
    c.transaction.v_Passo = 21;
    throw std::runtime_error("pasta sumiu");
  });
  bool depoisDaInterna = false;
  e.p_InstalaProcedimento(TransactionCode::Transmissao, [&](TfrCliente& c, TransactionRequest& p) {
    TransactionRequest interna(c.SockSincrono(), TransactionCode::Recepcao);
    c.p_ExecutaTransacaoCompletaEx(interna);
    ASSERT_EQ(interna.v_RegRx.v_TipoReg, c_TipoRegErro);
    const ErrorValue erro = f_ErroResposta(interna.v_RegRx);
    EXPECT_EQ(erro.v_CodErro, 23);
    EXPECT_NE(erro.v_Descricao.find("passo=21"), std::string::npos) << erro.v_Descricao;
    EXPECT_NE(erro.v_Descricao.find("pasta sumiu"), std::string::npos) << erro.v_Descricao;
    depoisDaInterna = c.transaction.v_ExecutandoTransacao;
    p.v_RegRx = marca();
  });

  TransactionRequest pedido(e.SockSincrono(), TransactionCode::Transmissao);
  e.p_ExecutaTransacaoCompletaEx(pedido);
  EXPECT_TRUE(depoisDaInterna);
  EXPECT_EQ(pedido.v_RegRx, marca());
  EXPECT_FALSE(e.transaction.v_ExecutandoTransacao);
  EXPECT_EQ(e.transaction.v_CodUltimoErro, 23);  // the last "E" answer was the inner one
  EXPECT_NE(s.errorLog().find("pasta sumiu"), std::string::npos);
  EXPECT_TRUE(e.session.v_Logado);
}

TEST(TransactionExecutor, WithoutAConnectionNothingRunsAndTheAnswerIsError1) {
  Session s(test::closedPort());
  TfrCliente& e = *s.engine;
  bool rodou = false;
  e.p_InstalaProcedimento(TransactionCode::Transmissao, [&](TfrCliente&, TransactionRequest&) { rodou = true; });
  TransactionRequest pedido(e.SockSincrono(), TransactionCode::Transmissao);
  e.p_ExecutaTransacaoCompletaEx(pedido);
  EXPECT_FALSE(rodou);
  ASSERT_EQ(pedido.v_RegRx.v_TipoReg, c_TipoRegErro);
  EXPECT_EQ(f_ErroResposta(pedido.v_RegRx).v_CodErro, 1);
  EXPECT_EQ(e.transaction.v_CodUltimoErro, 1);
  EXPECT_FALSE(e.transaction.v_ExecutandoTransacao);
}

}  // namespace
}  // namespace velmar
