/*
 * Runs one worker thread that takes queued byte buffers one at a time and hands each to the writer
 * callback, then calls the after-write callback. One mutex guards the queue and the writing and
 * ending flags. The condition variable wakes the worker on p_Poe and on destruction.
 */
#include "session/sender_thread.h"

namespace velmar {

TTrataFilaTx::TTrataFilaTx(Escritor escritor, AoEsvaziar aoEscrever)
    : v_Escritor(std::move(escritor)), v_AoEscrever(std::move(aoEscrever)) {
  v_Thread = std::thread([this] { p_TrataFilaTx(); });
}

TTrataFilaTx::~TTrataFilaTx() {
  {
    std::lock_guard guard(v_CSFilaTx);
    v_Terminado = true;
  }
  v_Acorda.notify_all();
  v_Thread.join();
}

void TTrataFilaTx::p_Poe(TSockets* v_Sockets, std::span<const std::uint8_t> v_Buffer,
                         std::int64_t v_TamCorpoAdicional64) {
  t_ItemFilaTx item{v_Sockets, {}, v_TamCorpoAdicional64};
  if (!v_Buffer.empty()) item.v_Buffer.assign(v_Buffer.begin(), v_Buffer.end());
  {
    std::lock_guard guard(v_CSFilaTx);
    v_FilaTx.push_back(std::move(item));
  }
  v_Acorda.notify_one();
}

bool TTrataFilaTx::f_FilaTxVazia() const {
  std::lock_guard guard(v_CSFilaTx);
  return v_FilaTx.empty();
}

bool TTrataFilaTx::f_Ocioso() const {
  std::lock_guard guard(v_CSFilaTx);
  return v_FilaTx.empty() && !v_Escrevendo;
}

bool TTrataFilaTx::f_Terminado() const {
  std::lock_guard guard(v_CSFilaTx);
  return v_Terminado;
}

void TTrataFilaTx::p_TrataFilaTx() {
  std::unique_lock lock(v_CSFilaTx);
  for (;;) {
    v_Acorda.wait(lock, [this] { return v_Terminado || !v_FilaTx.empty(); });
    // Ending is tested before the queue, so items still queued at destruction are never written.
    if (v_Terminado) return;
    t_ItemFilaTx item = std::move(v_FilaTx.front());
    v_FilaTx.pop_front();
    // v_Escrevendo is set under the same lock as the pop, so f_Ocioso never sees an empty queue
    // with no write in progress. The lock is then released so that the writer and the callback
    // never block p_Poe or the queries, which would deadlock on this non-recursive mutex.
    v_Escrevendo = true;
    lock.unlock();
    v_Escritor(item);
    lock.lock();
    v_Escrevendo = false;
    lock.unlock();
    if (v_AoEscrever) v_AoEscrever();
    lock.lock();
  }
}

}  // namespace velmar
