#include "wire/packet_framer.h"

#include <array>
#include <mutex>

#include "wire/packet_cut.h"
#include "wire/packet_wire.h"
#include "wire/received_blocks.h"

namespace velmar {

t_Corte f_RecebePacoteDaFilaDeBlocos(t_ListaDadosRx& lista, T_Pacote& v_Pacote, bool v_Descompacta,
                                     const PacketCodecErrorLog& errorLog) {
  std::lock_guard guard(lista.lock());
  // The header is looked at where it waits; the packet is taken out of the
  // blocks only once all of it has arrived.
  std::array<std::uint8_t, kPacketHeaderSize + kInfoAreaSize> bytes;
  const std::span header = std::span(bytes).first(kPacketHeaderSize);
  if (!lista.f_PeekExato(header)) return {};
  PacketCut cut = cutPacket(header, v_Pacote);
  if (cut.result == PacketCutResult::Oversized) return {t_ResultadoCorte::Grande, cut.announced};
  const std::span whole = std::span(bytes).first(cut.size);
  if (!lista.f_TiraExato(whole)) return {};
  cut = cutPacket(whole, v_Pacote);

  const bool expand = v_Descompacta && serverSendsCompressed(v_Pacote.v_CodTransacao);
  if (!expandReceivedPacket(v_Pacote, expand, errorLog)) return {t_ResultadoCorte::Ilegivel, cut.announced};
  return {t_ResultadoCorte::Pacote, cut.announced};
}

}  // namespace velmar
