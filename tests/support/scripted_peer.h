#pragma once
// A small packet peer for tests that play the server: it accepts the engine's
// connections on a loopback port, answers the station identification and
// the logon itself, and hands every other request to the test's script,
// which returns the answer's type letter and information (or nothing, to
// stay silent). Each request is kept for the test to look at.

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "packet_client.h"
#include "wire/packet_wire.h"
#include "wire/session_records.h"
#include "wire/transaction_codes.h"

namespace velmar::test {

struct PedidoRecebido {
  std::uint16_t code = 0;
  char tipoReg = 0;
  std::vector<std::uint8_t> info;  // expanded
};

struct RespostaRoteiro {
  RespostaRoteiro(char tipo = '0', std::vector<std::uint8_t> bytes = {}) : tipoReg(tipo), info(std::move(bytes)) {}
  char tipoReg = '0';
  std::vector<std::uint8_t> info;
  // The answer already framed for the wire (ScriptedPeer::emQuadro): sent as
  // it is, so a benchmark measures the client, not the peer's compression.
  std::shared_ptr<const std::vector<std::uint8_t>> quadro;
};

class ScriptedPeer {
 public:
  using Roteiro = std::function<std::optional<RespostaRoteiro>(const PedidoRecebido&)>;

  explicit ScriptedPeer(Roteiro roteiro) : v_Roteiro(std::move(roteiro)) {
    v_Thread = std::thread([this] { run(); });
  }
  ~ScriptedPeer() {
    v_Stop = true;
    v_Thread.join();
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return v_Listener.port(); }

  // The requests of the script's transactions, in order.
  std::vector<PedidoRecebido> pedidos() const {
    std::lock_guard lock(v_Mutex);
    return v_Pedidos;
  }

  template <WireRecord R>
  static RespostaRoteiro resposta(char tipoReg, const R& record) {
    return {tipoReg, encodeRecord(record)};
  }

  // `r` framed once as the answer to `code`.
  static RespostaRoteiro emQuadro(std::uint16_t code, RespostaRoteiro r) {
    r.quadro = std::make_shared<const std::vector<std::uint8_t>>(frame(code, r.tipoReg, r.info));
    return r;
  }

 private:
  static std::vector<std::uint8_t> frame(std::uint16_t code, char tipoReg, std::span<const std::uint8_t> info) {
    auto p = std::make_unique<T_Pacote>();
    p->v_CodTransacao = code;
    p->v_TipoReg = tipoReg;
    p->v_TamInfo = static_cast<std::uint16_t>(info.size());
    if (!info.empty()) std::memcpy(p->v_InfoPacote.data(), info.data(), info.size());
    std::vector<std::uint8_t> wire;
    appendPacketToWire(*p, serverSendsCompressed(code), wire, {});
    return wire;
  }

  static void send(int fd, std::uint16_t code, char tipoReg, std::span<const std::uint8_t> info) {
    const std::vector<std::uint8_t> wire = frame(code, tipoReg, info);
    writeAll(fd, reinterpret_cast<const char*>(wire.data()), wire.size());
  }

  void run() {
    while (!v_Stop) {
      const int fd = v_Listener.accept(100);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  void serve(int fd) {
    std::vector<std::uint8_t> received;
    auto packet = std::make_unique<T_Pacote>();
    for (;;) {
      if (!readPacket(fd, received, *packet, [this] { return v_Stop.load(); })) return;
      if (!expandReceivedPacket(*packet, clientSendsCompressed(packet->v_CodTransacao), {})) return;
      PedidoRecebido pedido{packet->v_CodTransacao, packet->v_TipoReg,
                            {packet->v_InfoPacote.begin(), packet->v_InfoPacote.begin() + packet->v_TamInfo}};
      if (pedido.code == wireCode(TransactionCode::IdentificaMaquina)) {
        T_InfoMaquina id;
        id.v_NomeProgRemoto = "PeerDeTeste";
        send(fd, pedido.code, '0', encodeRecord(id));
      } else if (pedido.code == wireCode(TransactionCode::LogonUsuario)) {
        T_RespLogonOk ok;
        ok.v_Usuario = "ANA";
        send(fd, pedido.code, '0', encodeRecord(ok));
      } else {
        {
          std::lock_guard lock(v_Mutex);
          v_Pedidos.push_back(pedido);
        }
        if (const auto r = v_Roteiro(pedido)) {
          if (r->quadro) writeAll(fd, reinterpret_cast<const char*>(r->quadro->data()), r->quadro->size());
          else send(fd, pedido.code, r->tipoReg, r->info);
        }
      }
    }
  }

  Roteiro v_Roteiro;
  Listener v_Listener;
  std::atomic<bool> v_Stop{false};
  mutable std::mutex v_Mutex;
  std::vector<PedidoRecebido> v_Pedidos;
  std::thread v_Thread;
};

}  // namespace velmar::test
