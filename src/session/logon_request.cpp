/*
 * Turns a typed context text into a context name and an optional server, and builds the logon and
 * password-change records from that name.
 */
#include "session/logon_request.h"

namespace velmar {

t_TextoContexto f_LeTextoContexto(const std::string& v_TextoContexto) {
  // With no ':' the find gives npos and substr keeps the whole text. Example: "ctx@srv:x" gives
  // "ctx@srv", then {"ctx", "srv"}; a second '@' stays in the server part.
  const std::string antesDoisPontos = v_TextoContexto.substr(0, v_TextoContexto.find(':'));
  const auto arroba = antesDoisPontos.find('@');
  if (arroba == std::string::npos) return {antesDoisPontos, {}};
  return {antesDoisPontos.substr(0, arroba), antesDoisPontos.substr(arroba + 1)};
}

T_RegLogon f_MontaRegLogon(const std::string& v_CodUsr, const std::string& v_Senha,
                           const std::string& v_TextoContexto, const std::string& v_Modulo) {
  T_RegLogon reg;
  reg.v_CodUsr = v_CodUsr;
  reg.v_Senha = v_Senha;
  // Only the context name goes into the record; the server part is dropped here.
  reg.v_Contexto = f_LeTextoContexto(v_TextoContexto).v_Contexto;
  reg.v_Modulo = v_Modulo;
  reg.v_BitsModulo = 249;
  return reg;
}

T_RegAltSenha f_MontaRegAltSenha(const std::string& v_CodUsr, const std::string& v_SenhaAtual,
                                 const std::string& v_SenhaNova, const std::string& v_TextoContexto) {
  T_RegAltSenha reg;
  reg.v_CodUsr = v_CodUsr;
  reg.v_senhaanterior = v_SenhaAtual;
  reg.v_senhanova = v_SenhaNova;
  reg.v_Contexto = f_LeTextoContexto(v_TextoContexto).v_Contexto;
  return reg;
}

}  // namespace velmar
