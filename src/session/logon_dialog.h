#pragma once
// What the logon dialog (TfrmIDENTIFICACAO) does, without its window: it
// proposes the contexts and the last user (with the remembered password when
// the user asked for it), logs on by itself when opened as automatic or when
// an automation script supplies the identification, logs on with what was
// typed on OK, and after a successful logon writes the Logon keys, the
// context's server entry and the context list.
//
//   TDialogoLogon dlg(engine);
//   if (!dlg.f_Abre(automatico)) return;          // refused: a transaction runs
//   ... the window shows dlg.v_Contextos, dlg.v_Usuario, dlg.v_Senha, dlg.v_Memorizar
//   if (dlg.f_LogonAutomatico(cancel)) close with OK;
//   ... on OK: copy the fields back, then
//   if (dlg.f_Confirma(cancel)) close with OK;    // else stay open
//
// v_Identificando is set from f_Abre until the object goes away.

#include <string>

#include "config/client_configuration.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;

class TDialogoLogon {
 public:
  explicit TDialogoLogon(TfrCliente& engine);
  ~TDialogoLogon();
  TDialogoLogon(const TDialogoLogon&) = delete;
  TDialogoLogon& operator=(const TDialogoLogon&) = delete;

  // Opens the dialog: false, with a beep, while a transaction runs. Ends the
  // logged-on state and fills the fields from the configuration.
  bool f_Abre(bool v_Automatico);

  // The identification that needs no typing: the automation script's (with
  // its alternative password after error 11), or the remembered password
  // when the dialog was opened as automatic. False when there was none or it
  // failed; a failed try asks for the window to come back into view
  // (v_MostrarJanela).
  bool f_LogonAutomatico(TBotaoCancelar* v_BotaoCancelar);

  // The OK button: logs on with the fields; on success writes what the
  // dialog remembers. True when the dialog closes with OK.
  bool f_Confirma(TBotaoCancelar* v_BotaoCancelar);

  // The fields of the window.
  ListaContextos v_Contextos;
  std::string v_Usuario;
  std::string v_Senha;
  bool v_Memorizar = false;
  // The context text as typed or chosen ("ctx", "ctx@server"...).
  std::string v_Contexto;

  bool v_MostrarJanela = false;

 private:
  bool f_Logon(const std::string& usuario, const std::string& senha, const std::string& contexto,
               TBotaoCancelar* botao);
  void p_Grava();

  TfrCliente& v_Engine;
  bool v_Automatico = false;
  bool v_Aberto = false;
};

}  // namespace velmar
