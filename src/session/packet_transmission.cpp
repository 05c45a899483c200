// Sending packets: compression, the transmit queue and the writes the sender
// thread makes.

#include <QMetaObject>

#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "common/event_wait.h"
#include "wire/packet_wire.h"
#include "session/sender_thread.h"
#include "transport/socket_component.h"

namespace velmar {

bool TfrCliente::f_TransmitePacote(TSockets& v_Sockets, T_Pacote& v_Pacote,
                                   std::int64_t v_TamCorpoAdicional64) {
  std::vector<std::uint8_t> wire;
  wire.reserve(kPacketHeaderSize + v_Pacote.v_TamInfo);
  appendPacketToWire(v_Pacote, clientSendsCompressed(v_Pacote.v_CodTransacao), wire,
                     [this](const std::string& line) { p_LogErros(line); });
  // A cancel left over from an earlier exchange must not stop this write.
  transaction.v_TcpCancela = false;
  return f_PoeNaFilaTransmitir(v_Sockets, wire, v_TamCorpoAdicional64);
}

bool TfrCliente::f_PoeNaFilaTransmitir(TSockets& v_Sockets, std::span<const std::uint8_t> v_Buffer,
                                       std::int64_t v_TamCorpoAdicional64) {
  // An upload never has more than one block queued.
  if (transaction.v_FazendoUpload)
    waitUntil([this] { return v_TrataFilaTx->f_FilaTxVazia() || v_TrataFilaTx->f_Terminado(); },
              24 * 3600 * 1000);
  v_TrataFilaTx->p_Poe(&v_Sockets, v_Buffer, v_TamCorpoAdicional64);
  return true;
}

bool TfrCliente::f_FilaTxVazia() const { return v_TrataFilaTx->f_FilaTxVazia(); }

bool TfrCliente::f_FilaTxOciosa() const { return v_TrataFilaTx->f_Ocioso(); }

// On the sender thread.
bool TfrCliente::f_TransmiteBufferAgora(const t_ItemFilaTx& item) {
  TSockets& sock = *item.v_Sockets;
  if (!sock.Connected()) return false;
  QMetaObject::invokeMethod(v_Contexto.get(), [this] { p_ReiniciaInatividade(); },
                            Qt::QueuedConnection);
  const int socket = sock.SocketNumber();
  const char* data = reinterpret_cast<const char*>(item.v_Buffer.data());
  std::size_t restante = item.v_Buffer.size();
  while (restante > 0) {
    int n = static_cast<int>(std::min<std::size_t>(restante, 1 << 20));
    sock.SSend(socket, data, n);
    if (n < 0) return false;
    data += n;
    restante -= static_cast<std::size_t>(n);
    if (restante == 0) break;
    // The socket is full: wait until it drains (or the connection goes,
    // the operation is cancelled or the engine ends).
    while (!sock.WaitWritable(socket, 200)) {
      if (!sock.Connected() || sock.SocketNumber() != socket || transaction.v_TcpCancela ||
          v_TrataFilaTx->f_Terminado())
        return false;
    }
  }
  return true;
}

}  // namespace velmar
