#pragma once
// The logon and password-change requests built from what the user typed. The
// context text may be "context", "context@server" or carry a further part
// after ":"; only the text before the first ":" is examined, and an "@" in it
// names the server to use instead of the configured one.

#include <string>

#include "wire/session_records.h"

namespace velmar {

struct t_TextoContexto {
  std::string v_Contexto;    // the context name sent to the server
  std::string v_ServidorAt;  // the server after "@", empty when none
};

t_TextoContexto f_LeTextoContexto(const std::string& v_TextoContexto);

// v_RegLogonEnvia for a logon: fields cut to their capacity by the record,
// v_BitsModulo 249, no local login and no restart code.
T_RegLogon f_MontaRegLogon(const std::string& v_CodUsr, const std::string& v_Senha,
                           const std::string& v_TextoContexto, const std::string& v_Modulo);

// v_RegAltSenha: the context taken from the context text as for the logon
// (never with its "@server" part).
T_RegAltSenha f_MontaRegAltSenha(const std::string& v_CodUsr, const std::string& v_SenhaAtual,
                                 const std::string& v_SenhaNova, const std::string& v_TextoContexto);

}  // namespace velmar
