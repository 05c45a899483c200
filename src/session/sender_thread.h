#pragma once
// The transmit queue and the thread that drains it (TTrataFilaTx). Items are
// written in queue order, one at a time; the thread sleeps on a condition
// variable until an item is queued or the engine ends, so a queued packet
// reaches the wire at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace velmar {

class TSockets;

struct t_ItemFilaTx {
  TSockets* v_Sockets = nullptr;
  std::vector<std::uint8_t> v_Buffer;  // private copy: callers reuse their buffers at once
  std::int64_t v_TamCorpoAdicional64 = 0;
};

class TTrataFilaTx {
 public:
  // Writes one item on the sender thread (f_TransmiteBufferAgora); its
  // result is not needed here: a failed write is reported by the socket.
  using Escritor = std::function<bool(const t_ItemFilaTx& item)>;
  // Called on the sender thread each time an item has been written, so that
  // waits on the event loop can test the queue again.
  using AoEsvaziar = std::function<void()>;

  TTrataFilaTx(Escritor escritor, AoEsvaziar aoEscrever);
  // Ends the thread after the item being written; queued items are dropped.
  ~TTrataFilaTx();
  TTrataFilaTx(const TTrataFilaTx&) = delete;
  TTrataFilaTx& operator=(const TTrataFilaTx&) = delete;

  // Appends a private copy of the bytes (none for an empty buffer).
  void p_Poe(TSockets* v_Sockets, std::span<const std::uint8_t> v_Buffer,
             std::int64_t v_TamCorpoAdicional64);
  // Nothing queued (an item being written is no longer queued).
  bool f_FilaTxVazia() const;
  // Nothing queued and nothing being written.
  bool f_Ocioso() const;
  bool f_Terminado() const;

 private:
  void p_TrataFilaTx();

  Escritor v_Escritor;
  AoEsvaziar v_AoEscrever;
  mutable std::mutex v_CSFilaTx;
  std::condition_variable v_Acorda;
  std::deque<t_ItemFilaTx> v_FilaTx;
  bool v_Escrevendo = false;
  bool v_Terminado = false;
  std::thread v_Thread;
};

}  // namespace velmar
