// Decodes every wire record type from arbitrary bytes, as answers from a
// faulty or hostile peer would arrive, and re-encodes it. Decoding must never
// read out of bounds or hit undefined behaviour, and what a decoded record
// encodes to must be stable (decoding it again gives the same bytes).

#include <cstdint>
#include <cstring>
#include <span>

#include "wire/transaction_table.h"
#include "wire/wire_records.h"

using namespace velmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);

  forEachWireRecordType([&]<class R>() {
    const R rec = decodeRecord<R>(in);
    const auto once = encodeRecord(rec);
    const auto twice = encodeRecord(decodeRecord<R>(once));
    if (once != twice) __builtin_trap();
  });

  // The same bytes as an answer: a type letter, a claimed length (possibly
  // past the area) and the information.
  if (size >= 3) {
    T_RegTransacao answer;
    answer.v_TipoReg = static_cast<char>(data[0]);
    answer.v_TamInfo = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::size_t n = std::min(size - 3, kInfoAreaSize);
    std::memcpy(answer.v_Informacao.data(), data + 3, n);
    if (validInformacao(answer).size() > kInfoAreaSize) __builtin_trap();
    if (answer.v_TipoReg == c_TipoRegErro) {
      (void)payloadAs<T_RegErro>(answer);
    } else {
      const auto logon = payloadAs<T_RespLogonOk>(answer);
      (void)keptFragmentLimit(logon.v_LimiteTamArqFragmentar);
      (void)f_ConectadoMonitor(payloadAs<T_InfoMaquina>(answer));
      (void)templateText(payloadAs<t_InfoGabaritoProtocolo>(answer));
    }
    const auto info = infoTransacao(answer.v_TamInfo);
    if (info.has_value() != transacaoValida(answer.v_TamInfo)) __builtin_trap();
  }
  return 0;
}
