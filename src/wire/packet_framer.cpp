#include "wire/packet_framer.h"

#include <array>
#include <mutex>

#include "wire/packet_wire.h"
#include "wire/received_blocks.h"

namespace velmar {

t_Corte f_RecebePacoteDaFilaDeBlocos(t_ListaDadosRx& lista, T_Pacote& v_Pacote, bool v_Descompacta,
                                     const PacketCodecErrorLog& errorLog) {
  std::lock_guard guard(lista.lock());
  std::array<std::uint8_t, kPacketHeaderSize> header{};
  if (!lista.f_PeekExato(header)) return {};
  const PacketHeader h = readPacketHeader(header);
  if (h.v_TamInfo > kInfoAreaSize) return {t_ResultadoCorte::Grande, h.v_TamInfo};
  if (lista.bytesWaiting() < kPacketHeaderSize + h.v_TamInfo) return {};

  lista.f_TiraExato(header);
  v_Pacote.v_CodTransacao = h.v_CodTransacao;
  v_Pacote.v_TipoReg = h.v_TipoReg;
  v_Pacote.v_Filler = header[3];
  v_Pacote.v_TamInfo = h.v_TamInfo;
  v_Pacote.v_TamElemento = h.v_TamElemento;
  lista.f_TiraExato(std::span(v_Pacote.v_InfoPacote.data(), h.v_TamInfo));
  const bool expand = v_Descompacta && serverSendsCompressed(h.v_CodTransacao);
  if (!expandReceivedPacket(v_Pacote, expand, errorLog))
    return {t_ResultadoCorte::Ilegivel, h.v_TamInfo};
  return {t_ResultadoCorte::Pacote, h.v_TamInfo};
}

}  // namespace velmar
