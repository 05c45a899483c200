/*
 * Builds package settings from the platform temporary folder and the error log.
 */
#include "transfer/package_environment.h"

namespace velmar {

T_AmbientePacote f_AmbientePacote(const PastasPlataforma& pastas, const EventLogs& logs) {
  return {pastas.temporaria, [&logs](const std::string& texto) { logs.p_LogErros(texto); }};
}

}  // namespace velmar
