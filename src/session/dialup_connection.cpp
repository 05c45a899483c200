// Bringing up and hanging up the dial-up line before and after the
// connection to the server.

#include <exception>
#include <vector>

#include "common/text_routines.h"
#include "config/client_configuration.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "common/event_wait.h"
#include "transport/dialup.h"

namespace velmar {
namespace {

// Splits a "|"-separated list into its fields, with f_Campo counting from 1. An empty string gives
// an empty vector without calling f_QtdCampos.
std::vector<std::string> f_Elementos(const std::string& lista) {
  std::vector<std::string> v;
  if (lista.empty()) return v;
  const int n = f_QtdCampos(lista, '|');
  for (int i = 1; i <= n; ++i) v.push_back(f_Campo(lista, i, '|'));
  return v;
}

}  // namespace

// Tries the entries from index v_Entrada on and returns true at the first that connects. v_Entrada
// is left at one past the entry last tried, so a later call with it starts at the next entry.
bool TfrCliente::f_FazConexaoInterface(std::size_t& v_Entrada, bool v_PararEmErros) {
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  TConexaoRas& ras = *v_ConexaoRas;
  try {
    const std::vector<std::string> entradas = f_Elementos(cfg.v_NomeRasDial);
    const std::vector<std::string> usuarios = f_Elementos(cfg.v_UserNameRasDial);
    const std::vector<std::string> senhas = f_Elementos(cfg.v_PasswordRasDial);
    const std::vector<std::string> dominios = f_Elementos(cfg.v_DominioRasDial);
    // A list shorter than the entries' keeps its last element for the rest.
    std::string usuario, senha, dominio;
    const std::size_t primeira = v_Entrada;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
      // Credentials are taken even for skipped entries, so the inheritance holds when resuming:
      // with users "a|b" and three entries, entry 3 dials as "b".
      if (i < usuarios.size()) usuario = usuarios[i];
      if (i < senhas.size()) senha = senhas[i];
      if (i < dominios.size()) dominio = dominios[i];
      if (i < primeira) continue;
      v_Entrada = i + 1;
      // Every entry after the first one tried waits v_IntervRasDial seconds first. It waits one
      // second per step, so the countdown text updates and a cancel is noticed within a second.
      if (i > primeira) {
        const int segundos = cfg.v_IntervRasDial;
        for (int restam = segundos; restam > 0 && !transaction.v_TcpCancela; --restam) {
          if (ras.OnAguardando)
            ras.OnAguardando("Aguardando para nova tentativa... (" + std::to_string(restam) + " seg.)");
          waitUntil([this] { return transaction.v_TcpCancela.load(); }, 1000);
        }
        if (ras.OnAguardando) ras.OnAguardando(std::string());
        // A cancel during the countdown stops before dialling, and the function returns false.
        if (transaction.v_TcpCancela) break;
      }
      // A line still up from an entry whose servers did not answer goes
      // down before another entry is dialled.
      if (ras.f_PortaAberta() && !ras.f_ConexaoEstahAtiva(entradas[i])) p_DesligaDialUp();
      const std::uint32_t codigo = ras.f_Conecta(entradas[i], usuario, senha, dominio, cfg.v_TentRasDial,
                                                 cfg.v_IntervRasDial,
                                                 v_PararEmErros && i + 1 == entradas.size());
      // kPortaJaAberta counts as connected. The inactivity timer runs in minutes, and a configured
      // value of 0 or less becomes 1 minute (60000 ms).
      if (codigo == 0 || codigo == ras::kPortaJaAberta) {
        if (cfg.v_DescInatRasDial)
          timers.tmDescInatividade.start((cfg.v_TempoInatRasDial > 0 ? cfg.v_TempoInatRasDial : 1) * 60000);
        return true;
      }
      // A failed entry is hung up and recorded as dial-up error code 1 with the RAS text before
      // the loop moves on.
      ras.f_Desconecta();
      v_Erro.v_CodErroTcp = 1;
      v_Erro.v_MsgErroTcp = ras.f_ErroRasString(codigo);
      p_LogErros(std::to_string(codigo) + " - " + v_Erro.v_MsgErroTcp);
      if (codigo == ras::kCancelado) {
        // Setting v_Entrada past the last entry leaves a resumed call with nothing to dial.
        v_Entrada = entradas.size();
        break;
      }
    }
  } catch (const std::exception& e) {
    // Any exception is logged with a beep, and the result is false with v_Entrada as last set.
    p_LogErros(std::string("f_FazConexaoInterface:") + e.what());
    p_Beep();
  }
  return false;
}

void TfrCliente::p_DesligaDialUp() {
  if (v_ConexaoRas->f_PortaAberta()) v_ConexaoRas->f_Desconecta();
}

}  // namespace velmar
