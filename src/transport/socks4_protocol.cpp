/*
 * Builds SOCKS4 and SOCKS4a CONNECT requests into a T_PedidoSocks4 record, turns that record into
 * the exact bytes to send, and parses the proxy's 8-byte reply. Both builders convert their texts
 * with textoParaProxy and check that the texts fit the 255-byte USERID area with their zero bytes.
 * They then fill the fixed fields through cabecalho and set v_Tamanho, and f_BytesPedidoSocks4
 * cuts the encoded record to that length. A request that cannot be built is thrown as
 * ErroPedidoSocks4, while a bad reply comes back as a result value with its text.
 */
#include "transport/socks4_protocol.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "common/windows1252.h"
#include "transport/tcp_port.h"

namespace velmar {
namespace {

// USERID is 255 bytes; v_Nulo after it stays zero as a guard.
constexpr std::size_t kAreaUsuario = std::tuple_size_v<decltype(T_PedidoSocks4::USERID)>;

// The text as the proxy receives it: Windows-1252, no zero byte inside.
std::string textoParaProxy(std::string_view utf8, const char* oQue) {
  // toWindows1252Exact gives nothing when some character has no Windows-1252 byte. A zero byte
  // inside the text would end the field early on the wire, so both cases are refused instead of
  // sent.
  const auto bytes = toWindows1252Exact(utf8);
  if (!bytes)
    throw ErroPedidoSocks4(std::string(oQue) + " para o proxy socks4 tem caracteres que não podem ser enviados");
  if (bytes->find('\0') != std::string::npos)
    throw ErroPedidoSocks4(std::string(oQue) + " para o proxy socks4 contém um caractere nulo");
  return *bytes;
}

// Sets the fields shared by SOCKS4 and SOCKS4a: version 4, command CONNECT, and the destination
// port and address as given.
T_PedidoSocks4 cabecalho(std::uint16_t porta, std::uint32_t endereco) {
  T_PedidoSocks4 p;
  p.VN = kSocks4Versao;
  p.CD = kSocks4Conectar;
  p.DSTPORT = porta;
  p.DSTIP = endereco;
  return p;
}

}  // namespace

T_PedidoSocks4 f_MontaPedidoSocks4(std::uint16_t porta, std::uint32_t enderecoIPv4, std::string_view usuario) {
  const std::string id = textoParaProxy(usuario, "A identificação do usuário");
  // The +1 is the terminating zero. A 254-byte id fills 255 bytes and passes, while a 255-byte id
  // is refused.
  if (id.size() + 1 > kAreaUsuario)
    throw ErroPedidoSocks4("Identificação do usuário para o proxy socks4 longa demais (máximo " +
                           std::to_string(kAreaUsuario - 1) + " caracteres)");
  T_PedidoSocks4 p = cabecalho(porta, enderecoIPv4);
  std::copy(id.begin(), id.end(), p.USERID.begin());
  // Eight header bytes plus the id and its zero byte: the id "ana" gives 3 + 9 = 12 bytes.
  p.v_Tamanho = static_cast<std::int32_t>(id.size() + 9);
  return p;
}

T_PedidoSocks4 f_MontaPedidoSocks4a(std::uint16_t porta, std::string_view host, std::string_view usuario) {
  const std::string id = textoParaProxy(usuario, "A identificação do usuário");
  const std::string nome = textoParaProxy(host, "O nome do servidor");
  if (nome.empty()) throw ErroPedidoSocks4("Nome do servidor vazio no pedido ao proxy socks4a");
  // Both zero bytes must fit. For example, a 100-byte id and a 153-byte name use all 255 bytes and
  // pass.
  if (id.size() + 1 + nome.size() + 1 > kAreaUsuario)
    throw ErroPedidoSocks4("Identificação do usuário e nome do servidor longos demais para o proxy socks4a (máximo " +
                           std::to_string(kAreaUsuario - 2) + " caracteres juntos)");
  T_PedidoSocks4 p = cabecalho(porta, kSocks4aEndereco);
  auto fim = std::copy(id.begin(), id.end(), p.USERID.begin());
  // Writing at fim + 1 leaves one byte after the id for the id's zero terminator.
  std::copy(nome.begin(), nome.end(), fim + 1);
  // Header, id, zero, name, zero: the id "ana" and the name "example.org" (11 bytes) give 3 + 9 +
  // 11 + 1 = 24.
  p.v_Tamanho = static_cast<std::int32_t>(id.size() + 9 + nome.size() + 1);
  return p;
}

std::vector<std::uint8_t> f_BytesPedidoSocks4(const T_PedidoSocks4& pedido) {
  std::vector<std::uint8_t> bytes = encodeRecord(pedido);
  // The length is clamped to 0 through 8 + 255, so a bad v_Tamanho can neither go negative nor
  // reach past the header and the user area.
  const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(pedido.v_Tamanho, 0, 8 + kAreaUsuario));
  bytes.resize(n);
  return bytes;
}

std::uint16_t f_PortaDestinoSocks4(const std::string& portaTexto) {
  // An empty port text is treated as "1024" before it is parsed as a service name or number.
  return tcpPortFromText(portaTexto.empty() ? std::string("1024") : portaTexto);
}

std::optional<std::uint32_t> f_EnderecoIPv4(const std::string& texto) {
  in_addr a{};
  if (::inet_pton(AF_INET, texto.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::string f_UsuarioSocks4(const std::string& usuarioProxy) {
  if (!usuarioProxy.empty()) return usuarioProxy;
  // With no configured user, the effective user's account name is sent. If that account cannot be
  // looked up, the id is empty.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return {};
}

T_RespostaSocks4 f_LeRespostaSocks4(std::span<const std::uint8_t> bytes) {
  T_RespostaSocks4 r;
  // An empty span means nothing came, and fewer than 8 bytes means the reply was cut short. In
  // neither case is any field read.
  if (bytes.empty()) {
    r.resultado = t_ResultadoSocks4::SemResposta;
    r.texto = "Sem resposta proxy";
    return r;
  }
  if (bytes.size() < kSocks4TamResposta) {
    r.resultado = t_ResultadoSocks4::Incompleta;
    r.texto = "Resposta incompleta do proxy socks4 (" + std::to_string(bytes.size()) + " de 8 bytes)";
    return r;
  }
  r.VN = bytes[0];
  r.CD = bytes[1];
  // Port and address arrive big-endian and are assembled here into host-order values.
  r.DSTPORT = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  r.DSTIP = std::uint32_t{bytes[4]} << 24 | std::uint32_t{bytes[5]} << 16 | std::uint32_t{bytes[6]} << 8 | bytes[7];
  // A reply's VN must be 0, not 4. Any other value stops here before CD is judged.
  if (r.VN != 0) {
    r.resultado = t_ResultadoSocks4::VersaoErrada;
    r.texto = std::to_string(r.VN) + " - Erro versão resposta proxy socks4";
    return r;
  }
  switch (r.CD) {
    // Only a grant returns with an empty text. CD 91 and every unknown code fall to Recusado.
    case 90: r.resultado = t_ResultadoSocks4::Concedido; return r;
    case 92: r.resultado = t_ResultadoSocks4::SemIdent; break;
    case 93: r.resultado = t_ResultadoSocks4::IdentDivergente; break;
    default: r.resultado = t_ResultadoSocks4::Recusado; break;
  }
  r.texto = std::to_string(r.CD) + " - Erro proxy socks4";
  return r;
}

}  // namespace velmar
