/*
 * Binds a progress view to a session controller's engine. Construction installs the file
 * procedures on the engine and registers this object as the engine's progress view; destruction
 * removes that registration. Each callback is passed to the transfer window when one is set, and
 * captions and frames also go to the controller.
 */
#include "transfer/session_transfers.h"

#include "session/cliente_engine.h"
#include "transfer/file_procedures.h"

namespace velmar {

SessionTransfers::SessionTransfers(SessionController& controller) : v_Controller(controller) {
  TfrCliente& engine = controller.engine();
  p_InstalaProcedimentosArquivo(engine);
  engine.transferSettings.v_VistaProgresso = this;
}

SessionTransfers::~SessionTransfers() {
  TfrCliente& engine = v_Controller.engine();
  // The pointer is cleared only while it still points here, so a view registered later by another
  // owner stays in place.
  if (engine.transferSettings.v_VistaProgresso == this) engine.transferSettings.v_VistaProgresso = nullptr;
}

void SessionTransfers::legenda(const std::string& texto) {
  if (v_Window) v_Window->legenda(texto);
  v_Controller.reportProgressCaption(texto);
}

void SessionTransfers::quadro(const T_QuadroProgresso& q) {
  // The controller gets the same frame, broken into its separate texts and the percentage.
  if (v_Window) v_Window->quadro(q);
  v_Controller.reportProgress(
      {q.percentual, q.transferindo, q.decorrido, q.restante, q.transferidos, q.taxa});
}

void SessionTransfers::abre(const T_JanelaTransf& janela, ProgressoTransferencia& progresso) {
  if (v_Window) v_Window->abre(janela, progresso);
}

void SessionTransfers::finalizando(bool sim) {
  if (v_Window) v_Window->finalizando(sim);
}

void SessionTransfers::fecha() {
  if (v_Window) v_Window->fecha();
}

}  // namespace velmar
