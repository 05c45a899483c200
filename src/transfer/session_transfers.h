#pragma once
// What the transfer layer gives a session controller's engine: the executor's
// transmission (2004) and reception (2013) procedures and a progress view that hands every refresh to the
// controller as plain numbers and texts (its progressCaption and progress
// signals), and everything to the transfer window when one is set. One per
// controller, living as long as the controller is used.

#include "session/session_controller.h"
#include "transfer/transfer_progress.h"

namespace velmar {

class SessionTransfers : public VistaProgresso {
 public:
  explicit SessionTransfers(SessionController& controller);
  ~SessionTransfers() override;
  SessionTransfers(const SessionTransfers&) = delete;
  SessionTransfers& operator=(const SessionTransfers&) = delete;

  void legenda(const std::string& texto) override;
  void quadro(const T_QuadroProgresso& quadro) override;
  void abre(const T_JanelaTransf& janela, ProgressoTransferencia& progresso) override;
  void finalizando(bool sim) override;
  void fecha() override;

  // The window each transfer opens; null for none.
  void setWindow(VistaProgresso* window) { v_Window = window; }

 private:
  SessionController& v_Controller;
  VistaProgresso* v_Window = nullptr;
};

}  // namespace velmar
