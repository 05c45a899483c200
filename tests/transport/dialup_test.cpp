#include "transport/dialup.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "../support/qt_app.h"
#include "transport/dialup_scripted.h"

namespace velmar {
namespace {

class DialUp : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    ras.OnDetalhe = [this](const std::string& l) { detalhes.push_back(l); };
    servico.textosErro[678] = "O computador remoto não respondeu.";
  }
  bool disse(const std::string& linha) const {
    return std::find(detalhes.begin(), detalhes.end(), linha) != detalhes.end();
  }

  TDialUpRoteirizado servico;
  TConexaoRas ras{servico};
  std::vector<std::string> detalhes;
};

TEST(DialUpNull, EveryServiceCallGivesTheConfigurationError) {
  test::qtApp();
  TDialUpIndisponivel servico;
  TConexaoRas ras(servico);
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "d", 3, 0, false), ras::kErroConfiguracao);
  EXPECT_EQ(ras.f_ErroRasString(ras.ErroRas()),
            "Problema na configuração do Dial-Up (RAS) desta estação, ou estação não configurada para acessar "
            "rede dial-up.");
  EXPECT_FALSE(ras.f_PortaAberta());
  EXPECT_EQ(ras.f_AtualizaListaConexoes(), ras::kErroConfiguracao);
  EXPECT_EQ(ras.QtdListaConexoes(), 0u);
  EXPECT_EQ(ras.f_NomeConexao(1), "");
  EXPECT_FALSE(ras.f_ConexaoEstahAtiva("Provedor"));
  EXPECT_EQ(ras.QtdConexoesAtivas(), 0u);
  EXPECT_EQ(ras.f_Desconecta(), ras::kPortaJaFechada);
  EXPECT_EQ(ras.f_ErroRasString(ras::kPortaJaFechada), "Porta já fechada");
  // A service code's text cannot be fetched either: the failure says why.
  EXPECT_EQ(ras.f_ErroRasString(678),
            "Falha na configuração do seu sistema operacional para operações de Dial-Up: Serviço de acesso remoto "
            "(dial-up) não disponível nesta estação");
}

TEST_F(DialUp, ConnectsAndHangsUp) {
  servico.discagens = {DiscagemRoteirizada::conecta(5)};
  EXPECT_EQ(ras.f_Conecta("Provedor", "ana", "segredo", "EMPRESA", 1, 0, false), 0u);
  ASSERT_EQ(servico.discados.size(), 1u);
  EXPECT_EQ(servico.discados[0].entrada, "Provedor");
  EXPECT_EQ(servico.discados[0].usuario, "ana");
  EXPECT_EQ(servico.discados[0].senha, "segredo");
  EXPECT_EQ(servico.discados[0].dominio, "EMPRESA");
  EXPECT_TRUE(ras.f_PortaAberta());
  EXPECT_TRUE(ras.f_ConexaoEstahAtiva("Provedor"));
  EXPECT_EQ(ras.f_ConexaoAtiva(1).v_StatusString, "Conectado");
  EXPECT_EQ(detalhes, (std::vector<std::string>{"Executando conexão \"Provedor\"", "Porta aberta...",
                                                "Conectando device modem (modem0)...", "Conectado...",
                                                "Conexão OK"}));
  EXPECT_EQ(ras.f_Desconecta(), 0u);
  EXPECT_FALSE(ras.f_PortaAberta());
  EXPECT_EQ(ras.QtdConexoesAtivas(), 0u);
  EXPECT_EQ(ras.f_Desconecta(), ras::kPortaJaFechada);
}

TEST_F(DialUp, AnActiveConnectionOfTheEntryCountsAsUpWithoutDialing) {
  servico.ativas.push_back({42, "Provedor", "modem0", "modem", ras::kEstadoConectado, 0, "Conectado"});
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 3, 5, false), 0u);
  EXPECT_TRUE(servico.discados.empty());
  EXPECT_TRUE(detalhes.empty());
  EXPECT_EQ(ras.f_Desconecta(), 0u);
  EXPECT_EQ(servico.desligados, std::vector<t_HandleRas>{42});
}

TEST_F(DialUp, RetriesAfterErrorsAndHangsUpEachFailedLine) {
  servico.discagens = {DiscagemRoteirizada::falha(678), DiscagemRoteirizada::falha(678),
                       DiscagemRoteirizada::conecta()};
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 3, 0, false), 0u);
  EXPECT_EQ(servico.discados.size(), 3u);
  EXPECT_EQ(servico.desligados.size(), 2u);
  EXPECT_TRUE(disse("Tentativa 3 de 3."));
  EXPECT_TRUE(disse("678 - Erro: Falha na configuração do seu sistema operacional para operações de Dial-Up: O "
                    "computador remoto não respondeu."));
}

TEST_F(DialUp, FailsWithTheLastErrorWhenNoAttemptConnects) {
  servico.discagens = {DiscagemRoteirizada::falha(678), DiscagemRoteirizada::falha(680)};
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 2, 0, false), 680u);
  EXPECT_FALSE(ras.f_PortaAberta());
  EXPECT_EQ(ras.QtdConexoesAtivas(), 0u);
}

TEST_F(DialUp, ADialThatCannotStartEndsTheAttempts) {
  servico.discagens = {DiscagemRoteirizada{623, {}}, DiscagemRoteirizada::conecta()};
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 3, 0, false), 623u);
  EXPECT_EQ(servico.discados.size(), 1u);
}

TEST_F(DialUp, ExhaustedServiceScriptIsAConfigurationError) {
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 1, 0, false), ras::kErroConfiguracao);
}

TEST_F(DialUp, CancelBeforeAnyErrorGives9996AndHangsUpTheOpenedPort) {
  servico.discagens = {{0, {{0, ras::kEstadoPortaAberta, 0}, {60000, ras::kEstadoConectado, 0}}},
                       DiscagemRoteirizada::conecta()};
  QTimer::singleShot(50, [this] { ras.p_Cancela(); });
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 3, 0, false), ras::kCancelado);
  EXPECT_EQ(servico.discados.size(), 1u);
  EXPECT_EQ(servico.desligados.size(), 1u);
  EXPECT_FALSE(ras.f_PortaAberta());
}

TEST_F(DialUp, StopAtErrorsKeepsOnlyTheLastAttemptOpenUntilTheUserCancels) {
  servico.discagens = {DiscagemRoteirizada::falha(678), DiscagemRoteirizada::falha(678),
                       DiscagemRoteirizada::falha(680)};
  QElapsedTimer relogio;
  bool cancelou = false;
  // The user cancels once the last error has shown.
  ras.OnDetalhe = [&](const std::string& l) {
    detalhes.push_back(l);
    if (l.starts_with("680 - Erro: ")) {
      relogio.start();
      QTimer::singleShot(150, [&] {
        cancelou = true;
        ras.p_Cancela();
      });
    }
  };
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 3, 0, true), 680u);
  EXPECT_TRUE(cancelou);
  EXPECT_GE(relogio.elapsed(), 140);
  EXPECT_EQ(servico.discados.size(), 3u);
}

TEST_F(DialUp, RedialAfterAnErrorStartsTheAttemptsAgain) {
  servico.discagens = {DiscagemRoteirizada::falha(678), DiscagemRoteirizada::conecta()};
  ras.OnDetalhe = [&](const std::string& l) {
    detalhes.push_back(l);
    if (l.starts_with("678 - Erro: ")) QTimer::singleShot(0, [&] { ras.p_Redisca(); });
  };
  int avisos = 0;
  ras.OnAguardando = [&](const std::string&) { ++avisos; };
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 1, 30, true), 0u);
  EXPECT_EQ(servico.discados.size(), 2u);
  EXPECT_EQ(avisos, 0);  // chosen by the user after the error: no pause
}

TEST_F(DialUp, PortInUseIsAcceptedOnlyWhenTheUserAgrees) {
  const DiscagemRoteirizada emUso{0, {{0, ras::kEstadoConectandoDevice, ras::kPortaJaAberta}}};
  int perguntas = 0;
  ras.OnPortaEmUso = [&] {
    ++perguntas;
    return true;
  };
  servico.discagens = {emUso};
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 1, 0, true), 0u);
  EXPECT_TRUE(ras.f_PortaAberta());
  EXPECT_EQ(perguntas, 1);
  ras.f_Desconecta();

  // Without stop-at-errors nobody is asked and 602 is the result.
  servico.discagens = {emUso};
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 1, 0, false), ras::kPortaJaAberta);
  EXPECT_EQ(perguntas, 1);
}

TEST_F(DialUp, WaitsTheIntervalBetweenAttemptsCountingDown) {
  servico.discagens = {DiscagemRoteirizada::falha(678), DiscagemRoteirizada::conecta()};
  std::vector<std::string> avisos;
  ras.OnAguardando = [&](const std::string& t) { avisos.push_back(t); };
  QElapsedTimer relogio;
  relogio.start();
  EXPECT_EQ(ras.f_Conecta("Provedor", "u", "s", "", 2, 1, false), 0u);
  EXPECT_GE(relogio.elapsed(), 990);
  EXPECT_EQ(avisos, (std::vector<std::string>{"Aguardando para nova tentativa... (1 seg.)", ""}));
}

TEST_F(DialUp, ListsEntries) {
  servico.entradas = {"Provedor", "Reserva"};
  EXPECT_EQ(ras.f_AtualizaListaConexoes(), 0u);
  EXPECT_EQ(ras.QtdListaConexoes(), 2u);
  EXPECT_EQ(ras.f_NomeConexao(2), "Reserva");
  EXPECT_EQ(ras.f_NomeConexao(3), "");
  EXPECT_EQ(ras.f_NomeConexao(0), "");
}

TEST(DialUpTexts, StatesAndOwnCodes) {
  EXPECT_EQ(f_TextoEstadoRas(0), "Abrindo porta");
  EXPECT_EQ(f_TextoEstadoRas(4099), "Senha expirada");
  EXPECT_EQ(f_TextoEstadoRas(8193), "Desconectado");
  EXPECT_EQ(f_TextoEstadoRas(22), "");
  EXPECT_EQ(f_TextoCodigoRas(9996), "Cancelado pelo operador");
  EXPECT_EQ(f_TextoCodigoRas(9997), "Conexão dial-up não efetuada");
  EXPECT_EQ(f_TextoCodigoRas(9998), "Porta já aberta por outro processo");
}

}  // namespace
}  // namespace velmar
