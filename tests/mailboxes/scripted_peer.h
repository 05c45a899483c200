/*
 * Runs a background thread that takes one loopback connection at a time, reads each framed packet,
 * expands it and then either answers it itself or records it and asks the script for a reply. The
 * constructor starts that thread and the destructor stops and joins it, so the peer serves only
 * while its object lives. The recorded requests are shared between the server thread and the test,
 * so both sides reach them under v_Mutex, and pedidos() hands out a copy. Replies are compressed
 * or not according to serverSendsCompressed for their code, and requests are expanded according to
 * clientSendsCompressed.
 */
#pragma once
// A small packet peer for the mailbox tests: it accepts the engine's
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

#include "../transport/loopback_peer.h"
#include "wire/packet_wire.h"
#include "wire/session_records.h"
#include "wire/transaction_codes.h"

namespace velmar::test {

// One request after expansion: the header's code and type letter, and the information cut to the
// size the packet announces once expanded.
struct PedidoRecebido {
  std::uint16_t code = 0;
  char tipoReg = 0;
  std::vector<std::uint8_t> info;  // expanded
};

// The type letter defaults to '0', the same letter the peer uses for its own identification and
// logon answers.
struct RespostaRoteiro {
  char tipoReg = '0';
  std::vector<std::uint8_t> info;
};

class ScriptedPeer {
 public:
  using Roteiro = std::function<std::optional<RespostaRoteiro>(const PedidoRecebido&)>;

  // The thread starts in the body, after every member it reads has been constructed.
  explicit ScriptedPeer(Roteiro roteiro) : v_Roteiro(std::move(roteiro)) {
    v_Thread = std::thread([this] { run(); });
  }
  // Setting v_Stop lets the accept and poll loops, which wake every 100 ms, see the request and
  // return so join can finish.
  ~ScriptedPeer() {
    v_Stop = true;
    v_Thread.join();
  }
  // Copying is deleted because the running thread holds this object's address.
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return v_Listener.port(); }

  // The requests of the script's transactions, in order.
  std::vector<PedidoRecebido> pedidos() const {
    std::lock_guard lock(v_Mutex);
    return v_Pedidos;
  }

  // Encodes any wire record as a reply with the given letter, as in resposta('E', erro) for an
  // error answer.
  template <WireRecord R>
  static RespostaRoteiro resposta(char tipoReg, const R& record) {
    return {tipoReg, encodeRecord(record)};
  }

 private:
  // Frames the information with the compression chosen for the code and writes the whole frame to
  // the socket; the size is narrowed to 16 bits.
  static void send(int fd, std::uint16_t code, char tipoReg, std::span<const std::uint8_t> info) {
    auto p = std::make_unique<T_Pacote>();
    p->v_CodTransacao = code;
    p->v_TipoReg = tipoReg;
    p->v_TamInfo = static_cast<std::uint16_t>(info.size());
    std::memcpy(p->v_InfoPacote.data(), info.data(), info.size());
    std::vector<std::uint8_t> wire;
    appendPacketToWire(*p, serverSendsCompressed(code), wire, {});
    writeAll(fd, reinterpret_cast<const char*>(wire.data()), wire.size());
  }

  void run() {
    while (!v_Stop) {
      // A negative result means no connection arrived within 100 ms; the loop retries so v_Stop is
      // checked often.
      const int fd = v_Listener.accept(100);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  void serve(int fd) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // Waits in 100 ms slices so a stop request is seen while the engine sends nothing.
      while (!v_Stop && ::poll(&p, 1, 100) == 0) {
      }
      if (v_Stop) return;
      const std::string header = readExactly(fd, kPacketHeaderSize);
      // A short header means the engine closed the connection; serve returns and run closes the
      // socket and accepts the next one.
      if (header.size() < kPacketHeaderSize) return;
      const PacketHeader h = readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(
          reinterpret_cast<const std::uint8_t*>(header.data()), kPacketHeaderSize));
      const std::string body = readExactly(fd, h.v_TamInfo);
      auto packet = std::make_unique<T_Pacote>();
      packet->v_CodTransacao = h.v_CodTransacao;
      packet->v_TipoReg = h.v_TipoReg;
      packet->v_TamInfo = h.v_TamInfo;
      std::memcpy(packet->v_InfoPacote.data(), body.data(), body.size());
      // A packet that fails to expand also ends the connection.
      if (!expandReceivedPacket(*packet, clientSendsCompressed(h.v_CodTransacao), {})) return;
      PedidoRecebido pedido{h.v_CodTransacao, h.v_TipoReg,
                            {packet->v_InfoPacote.begin(), packet->v_InfoPacote.begin() + packet->v_TamInfo}};
      // Identification and logon are answered here and never recorded, so pedidos() holds only the
      // script's transactions.
      if (pedido.code == wireCode(TransactionCode::IdentificaMaquina)) {
        T_InfoMaquina id;
        id.v_NomeProgRemoto = "PeerDeTeste";
        send(fd, pedido.code, '0', encodeRecord(id));
      } else if (pedido.code == wireCode(TransactionCode::LogonUsuario)) {
        T_RespLogonOk ok;
        // Any logon succeeds as ANA, whatever credentials were sent.
        ok.v_Usuario = "ANA";
        send(fd, pedido.code, '0', encodeRecord(ok));
      } else {
        {
          // Recorded before the script runs, under the mutex, since the test may read pedidos() at
          // the same time.
          std::lock_guard lock(v_Mutex);
          v_Pedidos.push_back(pedido);
        }
        // An empty result sends nothing, and the loop goes on waiting for the next request on the
        // same connection.
        if (const auto r = v_Roteiro(pedido)) send(fd, pedido.code, r->tipoReg, r->info);
      }
    }
  }

  Roteiro v_Roteiro;
  Listener v_Listener;
  // Written by the destructor's thread and read by the server thread.
  std::atomic<bool> v_Stop{false};
  mutable std::mutex v_Mutex;
  std::vector<PedidoRecebido> v_Pedidos;
  std::thread v_Thread;
};

}  // namespace velmar::test
