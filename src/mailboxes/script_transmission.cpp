/*
 * Runs an active script's outbox section once. Each transmission becomes a default addition that
 * goes to the add worker, until the script shows an error. Then, with no error and rows in the
 * list, every row is marked and the batch is sent with the section's after-send rules swapped into
 * the configuration for that call only. The result tells whether the section ran, whether it sent,
 * whether the window closes and whether the section was marked done.
 */
#include "mailboxes/script_transmission.h"

#include <exception>

#include "common/path_names.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outbox_model.h"
#include "session/session_controller.h"

namespace velmar {

ScriptTransmissionResult p_TransmissaoScript(OutboxTransmission& transmission, OutboxAdditionHost& additions) {
  ScriptTransmissionResult r;
  SessionController& controller = additions.controller;
  T_Script& script = controller.script();
  t_ScriptCaixaSaida& secao = script.CaixaSaida();
  if (!script.v_Ativo || !secao.v_Ativa) return r;
  r.ran = true;
  T_RegCfgCliente& cfg = controller.config().v_RegCfgCliente;
  OutboxModel& model = additions.model;
  try {
    additions.v_ErroConsultaVazia = secao.v_ErroConsultaVazia;
    additions.v_TransmissaoScript = true;
    for (const t_Transmissoes& t : secao.v_PtTransmissoes) {
      // This is checked before each addition, so an error that appears while adding skips every
      // later transmission.
      if (script.v_ErroScript) break;
      // The fields as reset, then the transmission's own values.
      const std::string referencia =
          t.v_RefArquivos.empty()
              ? f_ComSeparador(controller.config().f_ExpandeMacros(cfg.v_DirPadraoTx)) + "*.*"
              : t.v_RefArquivos;
      const OutboxAddition adicao =
          f_AdicaoPadrao(cfg, referencia, t.v_Descricao, t.v_ForcaDirDnload, t.v_DirDnload, t.v_Destinatario);
      p_AdicionaReferencia(additions, adicao);
    }
    if (!script.v_ErroScript && model.rowCount() > 0) {
      model.marks().p_SelecionarTodos(model, true);
      const T_RegCfgCliente salvo = cfg;
      if (secao.v_AlteraAcaoAposTx) {
        cfg.v_AcaoArqOrigemAposTx = secao.v_AcaoArqOrigemAposTx;
        cfg.v_DirDestArqOrigem = secao.v_DirDestArqOrigem;
      }
      // The destructor writes the saved configuration back when the scope ends, also when
      // p_TransmitirArquivos throws, so the section's after-send action never outlives the batch.
      struct Restaura {
        T_RegCfgCliente& cfg;
        const T_RegCfgCliente& salvo;
        ~Restaura() { cfg = salvo; }
      } restaura{cfg, salvo};
      r.batch = transmission.p_TransmitirArquivos(false);
      r.transmitted = true;
    }
  } catch (const std::exception& e) {
    transmission.p_MostraMensagem(std::string("tmScriptTimer(tx):") + e.what());
  }
  // This is reached on every path out of the try, including after an exception was shown.
  additions.v_TransmissaoScript = false;
  r.closeWindow = secao.v_FecharAoFim;
  // A batch that sent at least one file, or that never started, ends the section. A started batch
  // with nothing sent leaves the section active for another attempt.
  if (r.batch.v_QtdTxOk > 0 || !r.batch.started) {
    secao.v_Ativa = false;
    r.deactivated = true;
  }
  return r;
}

}  // namespace velmar
