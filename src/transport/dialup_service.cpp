/*
 * Backend for a station with no dial-up service: each of its five calls throws a runtime_error
 * with the same message.
 */
#include "transport/dialup_service.h"

#include <stdexcept>

namespace velmar {
namespace {

// [[noreturn]] lets the methods below, which have return types, end without a return statement.
[[noreturn]] void indisponivel() {
  throw std::runtime_error("Serviço de acesso remoto (dial-up) não disponível nesta estação");
}

}  // namespace

std::vector<std::string> TDialUpIndisponivel::EnumEntries() { indisponivel(); }
std::vector<T_ConexaoAtiva> TDialUpIndisponivel::EnumConnections() { indisponivel(); }
std::uint32_t TDialUpIndisponivel::Dial(const T_ParametrosDiscagem&, Notificacao, t_HandleRas&) { indisponivel(); }
std::uint32_t TDialUpIndisponivel::HangUp(t_HandleRas) { indisponivel(); }
std::string TDialUpIndisponivel::ErrorString(std::uint32_t) { indisponivel(); }

}  // namespace velmar
