// A validation plug-in for the outbox tests, loaded by its bare name from
// the test program's folder. What it does follows the subject it is given:
// "rejeitar" refuses with 7; "renomear" sends "<name>.validado" instead of
// "<name>.orig" and marks the subject; anything else is accepted untouched.
// A record of the wrong size is refused with 99.

#include <cstdio>
#include <cstring>
#include <string>

#include "mailboxes/upload_validation.h"

extern "C" __attribute__((visibility("default"))) std::int32_t velmar_valida(velmar::t_RegValidaUpload* reg) {
  if (reg->v_TamRegValidaUpload != sizeof(velmar::t_RegValidaUpload)) return 99;
  const std::string assunto = reg->v_Descricao;
  if (assunto.find("rejeitar") != std::string::npos) return 7;
  if (assunto.find("renomear") != std::string::npos) {
    std::string caminho = reg->v_NomePathArquivoOrigem;
    const std::size_t at = caminho.rfind(".orig");
    if (at == std::string::npos) return 98;
    caminho.replace(at, 5, ".validado");
    std::snprintf(reg->v_NomePathArquivoOrigem, reg->v_CapacidadeTexto, "%s", caminho.c_str());
    std::snprintf(reg->v_Descricao, reg->v_CapacidadeTexto, "%s [validado]", assunto.c_str());
  }
  return 0;
}
