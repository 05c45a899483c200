#pragma once
// The logging switches and file names of the configuration (its "LOGS"
// section). File names are kept as configured (path macros unexpanded) and
// expanded at each write.

#include <string>

namespace velmar {

struct LogSettings {
  bool v_LogEventos = false;
  std::string v_ArqEventos;
  bool v_LogErros = false;
  std::string v_ArqErros;
  bool v_GeraLogTx = false;
  std::string v_ArqLogTx;
  bool v_GeraLogRx = false;
  std::string v_ArqLogRx;
};

}  // namespace velmar
