#pragma once
// The text a headless logon prints: the server's identification and the
// rights and settings the logon answer gave the user, one "name: value" line
// each.

#include <string>

#include "wire/session_records.h"

namespace velmar {

std::string f_RelatorioIdentificacao(const T_InfoMaquina& servidor);
std::string f_RelatorioDireitos(const T_RespLogonOk& resposta);

}  // namespace velmar
