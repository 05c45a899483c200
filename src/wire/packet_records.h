#pragma once
// The packet, the transaction record the engine's callers fill and read, the
// error record, the SOCKS4 request that reuses the packet's memory, and the
// record type letters.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "wire/wire_format.h"

namespace velmar {

// The information area of a packet and of a transaction record.
inline constexpr std::size_t kInfoAreaSize = 16384;
using T_Buffer = std::array<std::uint8_t, kInfoAreaSize>;

// Bytes of a packet before its information area; a packet travels as these
// plus the first v_TamInfo bytes of the area.
inline constexpr std::size_t kPacketHeaderSize = 8;

// ---------------------------------------------------------------------------
// Record type letters (v_TipoReg). Any letter an answer carries that is not
// "E" counts as success.

inline constexpr char c_TipoRegPedido = '0';         // ordinary request; first step of a reception
inline constexpr char c_TipoRegFinal = '1';          // final step of a transmission; received file stored; upload acknowledgement
inline constexpr char c_TipoRegControle = '2';       // control packet of a continuous download; answer of a link
inline constexpr char c_TipoRegReciboServidor = '3'; // final transmission answer holding a T_RegReciboServidor
inline constexpr char c_TipoRegInicioTransm = '5';   // first step of a transmission
inline constexpr char c_TipoRegJaEnviado = '6';      // same file already sent by the same sender to the same destination
inline constexpr char c_TipoRegFimSemMarcar = '9';   // end of a reception without marking the file as received
inline constexpr char c_TipoRegErro = 'E';           // the information is a T_RegErro
inline constexpr char c_TipoRegConfirmacaoFalhou = 'X';  // local: file stored but its final confirmation failed

// ---------------------------------------------------------------------------

struct T_Pacote {
  std::uint16_t v_CodTransacao = 0;  // 2001..2134
  char v_TipoReg = 0;
  std::uint8_t v_Filler = 0;
  std::uint16_t v_TamInfo = 0;      // bytes of v_InfoPacote that travel; at most 16384
  std::uint16_t v_TamElemento = 0;  // the client sends 0 and keeps what it receives
  T_Buffer v_InfoPacote{};

  bool operator==(const T_Pacote&) const = default;
};

template <>
struct WireLayout<T_Pacote> {
  using Record = T_Pacote;
  static constexpr std::string_view name = "T_Pacote";
  static constexpr std::size_t size = 16392;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodTransacao, 0, 2),
      VELMAR_FIELD(v_TipoReg, 2, 1),
      VELMAR_FIELD(v_Filler, 3, 1),
      VELMAR_FIELD(v_TamInfo, 4, 2),
      VELMAR_FIELD(v_TamElemento, 6, 2),
      VELMAR_FIELD(v_InfoPacote, 8, 16384),
  };
};

// The SOCKS4 connect request, laid over the start of a packet's memory when a
// proxy connection is opened. Port and address are in network byte order on
// the wire and plain numbers here; only the first v_Tamanho bytes are sent.
struct T_PedidoSocks4 {
  std::uint8_t VN = 0;       // version, 4
  std::uint8_t CD = 0;       // command, 1 = connect
  std::uint16_t DSTPORT = 0;
  std::uint32_t DSTIP = 0;   // IPv4 address as a number (a.b.c.d = a<<24 | ...)
  std::array<std::uint8_t, 255> USERID{};  // user id and its zero; SOCKS4a: then the host name and its zero
  std::uint8_t v_Nulo = 0;
  std::int32_t v_Tamanho = 0;  // bytes of the request to send; not sent itself

  bool operator==(const T_PedidoSocks4&) const = default;
};

template <>
struct WireLayout<T_PedidoSocks4> {
  using Record = T_PedidoSocks4;
  static constexpr std::string_view name = "T_PedidoSocks4";
  static constexpr std::size_t size = 268;
  static constexpr std::tuple fields{
      VELMAR_FIELD(VN, 0, 1),
      VELMAR_FIELD(CD, 1, 1),
      VELMAR_FIELD_AS(DSTPORT, 2, 2, NetworkWord),
      VELMAR_FIELD_AS(DSTIP, 4, 4, NetworkCardinal),
      VELMAR_FIELD(USERID, 8, 255),
      VELMAR_FIELD(v_Nulo, 263, 1),
      VELMAR_FIELD(v_Tamanho, 264, 4),
  };
};

// What callers of the engine fill for a request and receive for an answer.
// v_Informacao holds one payload record at offset 0, of which the first
// v_TamInfo bytes are valid.
struct T_RegTransacao {
  char v_TipoReg = 0;
  std::uint16_t v_TamInfo = 0;
  T_Buffer v_Informacao{};

  bool operator==(const T_RegTransacao&) const = default;
};

template <>
struct WireLayout<T_RegTransacao> {
  using Record = T_RegTransacao;
  static constexpr std::string_view name = "T_RegTransacao";
  static constexpr std::size_t size = 16387;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_TipoReg, 0, 1),
      VELMAR_FIELD(v_TamInfo, 1, 2),
      VELMAR_FIELD(v_Informacao, 3, 16384),
  };
};

// An "E" answer, or a failure the client reports in the same form. Its
// v_TamInfo is always the full 258 bytes, however short the text.
struct T_RegErro {
  std::uint16_t v_CodErro = 0;
  std::string v_Descricao;  // string[255]

  bool operator==(const T_RegErro&) const = default;
};

template <>
struct WireLayout<T_RegErro> {
  using Record = T_RegErro;
  static constexpr std::string_view name = "T_RegErro";
  static constexpr std::size_t size = 258;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodErro, 0, 2),
      VELMAR_FIELD(v_Descricao, 2, 256),
  };
};

// ---------------------------------------------------------------------------
// Filling and reading transaction records.

// Zeroes the record, sets the type letter and copies `payload` (at most
// 16384 bytes, else std::length_error) with v_TamInfo = its length.
void setPayload(T_RegTransacao& t, char tipoReg, std::span<const std::uint8_t> payload);

// The same with a payload record: v_TamInfo is the record's full size.
template <WireRecord R>
void setPayload(T_RegTransacao& t, char tipoReg, const R& payload) {
  static_assert(wireSize<R> <= kInfoAreaSize);
  t.v_TipoReg = tipoReg;
  t.v_TamInfo = static_cast<std::uint16_t>(wireSize<R>);
  t.v_Informacao.fill(0);
  wire_detail::encodeFields(payload, t.v_Informacao.data());
}

template <WireRecord R>
T_RegTransacao makeTransacao(char tipoReg, const R& payload) {
  T_RegTransacao t;
  setPayload(t, tipoReg, payload);
  return t;
}

// The valid bytes of the information: the first v_TamInfo, never past the area.
std::span<const std::uint8_t> validInformacao(const T_RegTransacao& t);

// The answer's payload read as record R; the bytes past v_TamInfo read as zeros.
template <WireRecord R>
R payloadAs(const T_RegTransacao& t) {
  return decodeRecord<R>(validInformacao(t));
}

}  // namespace velmar
