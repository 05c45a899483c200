#pragma once
// Cutting packets out of a connection's received bytes. A packet is taken
// only once all of it has arrived, so a reader never waits inside the cut and
// the stream never goes out of step: a header announcing more than a packet
// can hold, or an information area that will not expand, is reported and the
// connection has to be closed.

#include <cstddef>

#include "compression/packet_block_codec.h"
#include "wire/packet_records.h"

namespace velmar {

class t_ListaDadosRx;

enum class t_ResultadoCorte {
  Incompleto,   // not all of the next packet has arrived (nothing taken)
  Pacote,       // one packet taken (and expanded when asked)
  Grande,       // the header announces v_TamInfo > 16384 (nothing taken)
  Ilegivel,     // the packet was taken but its information would not expand
};

struct t_Corte {
  t_ResultadoCorte v_Resultado = t_ResultadoCorte::Incompleto;
  std::size_t v_TamInfoAnunciado = 0;  // the header's v_TamInfo (for Grande)
};

// f_RecebePacoteDaFilaDeBlocos: takes the next packet of `lista` into
// `v_Pacote`. With `v_Descompacta`, the information is expanded unless the
// code is one the server sends plain (2058, 2061).
t_Corte f_RecebePacoteDaFilaDeBlocos(t_ListaDadosRx& lista, T_Pacote& v_Pacote, bool v_Descompacta,
                                     const PacketCodecErrorLog& errorLog);

}  // namespace velmar
