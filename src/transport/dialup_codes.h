#pragma once
// Result codes and connection states of dial-up, and their texts.

#include <cstdint>
#include <string>

namespace velmar {

namespace ras {
// The service's code for "the port is already open" (another connection
// holds the modem); the connection accepts it as success.
inline constexpr std::uint32_t kPortaJaAberta = 602;
// The dial-up object's own codes.
inline constexpr std::uint32_t kErroConfiguracao = 9995;  // the service is missing or failed
inline constexpr std::uint32_t kCancelado = 9996;
inline constexpr std::uint32_t kNaoEfetuada = 9997;
inline constexpr std::uint32_t kPortaAbertaOutroProcesso = 9998;
inline constexpr std::uint32_t kPortaJaFechada = 9999;

// Connection states the object reacts to.
inline constexpr std::uint32_t kEstadoPortaAberta = 1;
inline constexpr std::uint32_t kEstadoConectandoDevice = 2;
inline constexpr std::uint32_t kEstadoDeviceConectado = 3;
inline constexpr std::uint32_t kEstadoConectado = 8192;
inline constexpr std::uint32_t kEstadoDesconectado = 8193;
}  // namespace ras

// The Portuguese text of a connection state; empty for an unknown state.
std::string f_TextoEstadoRas(std::uint32_t estado);

// The text of the object's own codes (9995..9999); empty for any other code,
// whose text comes from the service (TConexaoRas::f_ErroRasString).
std::string f_TextoCodigoRas(std::uint32_t codigo);

}  // namespace velmar
