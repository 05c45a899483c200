#include "wire/session_records.h"

namespace velmar {

bool f_ConectadoMonitor(const T_InfoMaquina& identificacaoServidor) {
  static constexpr std::string_view kMonitor = "RUDUDOVA";
  const std::string& name = identificacaoServidor.v_NomeProgRemoto;
  if (name.size() < kMonitor.size()) return false;
  // Only ASCII letters can upper-case into the marker, and the first eight
  // characters are all ASCII exactly when the first eight bytes are.
  for (std::size_t i = 0; i < kMonitor.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kMonitor[i]) return false;
  }
  return true;
}

}  // namespace velmar
