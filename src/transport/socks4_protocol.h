#pragma once
// SOCKS4 and SOCKS4a CONNECT, as pure routines: the request is built in its
// own record (T_PedidoSocks4, never in a packet's memory) and the 8-byte
// reply is read from the bytes the proxy sent. Opening the connection to the
// proxy, sending and waiting are the connection's business.
//
// Request on the wire: VN 4, CD 1, destination port and IPv4 address in
// network byte order, the user id and a zero byte; for SOCKS4a the address is
// 0.0.0.1 and the destination host name and a zero byte follow the user id.
// Texts go out as Windows-1252. The user id (and the host name) must fit the
// record's 255-byte area with their zero bytes: at most 254 bytes of user id,
// or 253 bytes of user id and host name together.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wire/packet_records.h"

namespace velmar {

// A request that cannot be built (too long, a character the proxy cannot be
// sent, an empty host name); the message says which.
class ErroPedidoSocks4 : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint8_t kSocks4Versao = 4;
inline constexpr std::uint8_t kSocks4Conectar = 1;
inline constexpr std::uint32_t kSocks4aEndereco = 1;  // 0.0.0.1: "the proxy resolves the name"
inline constexpr std::size_t kSocks4TamResposta = 8;

// SOCKS4: to an IPv4 address (host byte order: a.b.c.d = a<<24 | ... | d).
T_PedidoSocks4 f_MontaPedidoSocks4(std::uint16_t porta, std::uint32_t enderecoIPv4,
                                   std::string_view usuario);
// SOCKS4a: to a host name the proxy resolves.
T_PedidoSocks4 f_MontaPedidoSocks4a(std::uint16_t porta, std::string_view host,
                                    std::string_view usuario);

// The bytes to send: the first v_Tamanho bytes of the encoded record.
std::vector<std::uint8_t> f_BytesPedidoSocks4(const T_PedidoSocks4& pedido);

// The destination as the connection's configuration gives it: the port text
// is a TCP service name or a number (empty: "1024"); the address text a
// dotted IPv4 address. Nothing when the address is not dotted (the caller then
// resolves the name itself, and on failure sends SOCKS4a).
std::uint16_t f_PortaDestinoSocks4(const std::string& portaTexto);
std::optional<std::uint32_t> f_EnderecoIPv4(const std::string& texto);

// The user id sent: the configured proxy user, or the name of the user this
// program runs as when none is configured.
std::string f_UsuarioSocks4(const std::string& usuarioProxy);

// What the proxy answered.
enum class t_ResultadoSocks4 : std::uint8_t {
  Concedido,         // CD 90: the connection is through
  Recusado,          // CD 91, or any CD other than 90..93
  SemIdent,          // CD 92: the proxy could not reach the client's ident service
  IdentDivergente,   // CD 93: the ident service gave another user id
  VersaoErrada,      // VN not 0
  SemResposta,       // nothing came
  Incompleta,        // the stream ended (or the wait ran out) before 8 bytes
};

struct T_RespostaSocks4 {
  t_ResultadoSocks4 resultado = t_ResultadoSocks4::SemResposta;
  std::uint8_t VN = 0;
  std::uint8_t CD = 0;
  std::uint16_t DSTPORT = 0;   // host byte order; meaningful for BIND only
  std::uint32_t DSTIP = 0;
  // The text shown for anything but Concedido: "<VN> - Erro versão resposta
  // proxy socks4", "<CD> - Erro proxy socks4", "Sem resposta proxy".
  std::string texto;

  bool concedido() const { return resultado == t_ResultadoSocks4::Concedido; }
};

// Reads the reply from the bytes received so far (only the first 8 count;
// anything after them belongs to the tunnelled stream).
T_RespostaSocks4 f_LeRespostaSocks4(std::span<const std::uint8_t> bytes);

}  // namespace velmar
