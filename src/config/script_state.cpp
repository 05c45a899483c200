/*
 * Keeps only the run's first error message; clearing resets the flag and kind but not that
 * message.
 */
#include "config/script_state.h"

namespace velmar {

void T_Script::p_MarcaErro(const std::string& message, int kind) {
  v_ErroScript = true;
  v_TipoErroScript = kind;
  if (v_UltMsgErro.empty()) v_UltMsgErro = message;
}

void T_Script::p_LimpaErro() {
  v_ErroScript = false;
  v_TipoErroScript = c_ErroScriptTransacao;
}

}  // namespace velmar
