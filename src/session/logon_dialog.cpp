/*
 * Carries the logon dialog's work on top of the engine. f_Abre must come first: it fills the
 * fields from the configuration and marks the session as identifying. f_LogonAutomatico or
 * f_Confirma then log on through the engine's p_ExecutaLogon and read success back from
 * session.v_Logado. Only a logon made with the dialog's own fields ends in p_Grava, which stores
 * the logon keys, the server entry and the context list.
 */
#include "session/logon_dialog.h"

#include <algorithm>

#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "wire/error_codes.h"

namespace velmar {

TDialogoLogon::TDialogoLogon(TfrCliente& engine) : v_Engine(engine) {}

TDialogoLogon::~TDialogoLogon() {
  // v_Aberto is set only by a successful f_Abre, so a refused dialog never clears the engine's
  // flag.
  if (v_Aberto) v_Engine.session.v_Identificando = false;
}

bool TDialogoLogon::f_Abre(bool v_AutomaticoPedido) {
  // A refused open changes no field and leaves v_Aberto false.
  if (!v_Engine.f_PodeIniciarComando()) return false;
  v_Aberto = true;
  v_Engine.session.v_Identificando = true;
  v_Engine.session.v_Logado = false;
  v_Automatico = v_AutomaticoPedido;
  ConfiguracaoCliente& config = v_Engine.config();
  v_Contextos = config.p_LerComboContextos();
  // The context is chosen in this order: the list's selected entry (a nonnegative index is taken
  // to lie within nomes), then the first name, then the configured context.
  if (v_Contextos.selecionado >= 0)
    v_Contexto = v_Contextos.nomes[static_cast<std::size_t>(v_Contextos.selecionado)];
  else if (!v_Contextos.nomes.empty())
    v_Contexto = v_Contextos.nomes.front();
  else
    v_Contexto = config.v_RegCfgCliente.v_Contexto;
  const ConfiguracaoCliente::Logon logon = config.f_LeLogon();
  v_Usuario = logon.usuario;
  v_Memorizar = logon.memorizar;
  // A password that was not remembered starts empty, so the fields never show an old one.
  v_Senha = logon.memorizar ? logon.senha : std::string();
  return true;
}

bool TDialogoLogon::f_Logon(const std::string& usuario, const std::string& senha, const std::string& contexto,
                            TBotaoCancelar* botao) {
  v_Engine.p_ExecutaLogon(usuario, senha, botao, contexto);
  // Success is read from the session flag that p_ExecutaLogon leaves, not from a return value.
  return v_Engine.session.v_Logado;
}

bool TDialogoLogon::f_LogonAutomatico(TBotaoCancelar* v_BotaoCancelar) {
  const T_Script& script = v_Engine.script();
  bool ok = false;
  // A script's identification, or the one the command line gave ("/ID:").
  if ((script.v_Ativo || script.v_IdParam) && script.Identificacao().v_Ativa) {
    const t_ScriptIdentificacao& id = script.Identificacao();
    ok = f_Logon(id.v_Usuario, id.v_Senha, id.v_Contexto, v_BotaoCancelar);
    // The second try runs only when the first failed with AccessDenied and an alternative password
    // exists; any other error ends the attempt here.
    if (!ok && v_Engine.transaction.v_CodUltimoErro == wireCode(ErrorCode::AccessDenied) && !id.v_SenhaAlternativa.empty())
      ok = f_Logon(id.v_Usuario, id.v_SenhaAlternativa, id.v_Contexto, v_BotaoCancelar);
    // The script's identification is not the user's: nothing is remembered.
  } else if (v_Automatico && v_Memorizar) {
    ok = f_Logon(v_Usuario, v_Senha, v_Contexto, v_BotaoCancelar);
    if (ok) p_Grava();
  } else {
    // With no identification to try, v_MostrarJanela keeps its value.
    return false;
  }
  v_MostrarJanela = !ok;
  return ok;
}

bool TDialogoLogon::f_Confirma(TBotaoCancelar* v_BotaoCancelar) {
  if (!f_Logon(v_Usuario, v_Senha, v_Contexto, v_BotaoCancelar)) return false;
  p_Grava();
  return true;
}

void TDialogoLogon::p_Grava() {
  ConfiguracaoCliente& config = v_Engine.config();
  config.p_GravaLogon(v_Usuario, v_Contexto, v_Memorizar, v_Senha);
  // The context text is kept as typed, as the logon read its server entry.
  const std::string& nome = v_Contexto;
  config.p_GravaConfigServidor(nome);
  // Example: with nomes {"a","b"} and v_Contexto "c", the name is appended and selecionado becomes
  // 2; with "b" only the selection moves, to 1, so a name is never listed twice.
  const auto it = std::find(v_Contextos.nomes.begin(), v_Contextos.nomes.end(), nome);
  if (it == v_Contextos.nomes.end()) {
    v_Contextos.nomes.push_back(nome);
    v_Contextos.selecionado = static_cast<int>(v_Contextos.nomes.size()) - 1;
  } else {
    v_Contextos.selecionado = static_cast<int>(it - v_Contextos.nomes.begin());
  }
  config.p_GravaComboContextos(v_Contextos);
}

}  // namespace velmar
