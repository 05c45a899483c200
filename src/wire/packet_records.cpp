/*
 * Fills a transaction record from raw payload bytes and reads back its valid information, keeping
 * v_TamInfo and the area in agreement.
 */
#include "wire/packet_records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmar {

void setPayload(T_RegTransacao& t, char tipoReg, std::span<const std::uint8_t> payload) {
  if (payload.size() > kInfoAreaSize) throw std::length_error("payload larger than the information area");
  t.v_TipoReg = tipoReg;
  t.v_TamInfo = static_cast<std::uint16_t>(payload.size());
  t.v_Informacao.fill(0);
  if (!payload.empty()) std::memcpy(t.v_Informacao.data(), payload.data(), payload.size());
}

std::span<const std::uint8_t> validInformacao(const T_RegTransacao& t) {
  // The min guards against a received v_TamInfo above 16384; for example, 20000 yields the whole
  // 16384-byte area.
  return std::span<const std::uint8_t>(t.v_Informacao).first(std::min<std::size_t>(t.v_TamInfo, kInfoAreaSize));
}

}  // namespace velmar
