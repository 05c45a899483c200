#pragma once
// The bytes received on one connection, kept as the chunks they arrived in
// and consumed from the front. A packet that spans chunks is assembled by
// repeated takes; a partly taken chunk keeps only its remaining bytes.
//
// Nothing received is ever dropped: a chunk larger than a block is kept as
// several blocks. The owner watches bytesWaiting() to stop reading from the
// connection while too much waits unconsumed.
//
// Only the event-loop thread uses a list, but a take may service events that
// append more blocks, so every access holds the list's re-entrant lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace velmar {

// Largest block kept: a chunk is read at most this size from a connection.
inline constexpr std::size_t kTamMaxBlocoRx = 16384;

class t_ListaDadosRx {
 public:
  // Appends `bytes` as one or more blocks at the end of the list.
  void p_PoeBloco(std::span<const std::uint8_t> bytes);

  // p_TiraBlocoDaLista: removes up to `v_TamRequerido` bytes from the first
  // block only, copying them to `v_Dados` unless it is empty (then they are
  // only discarded). Returns the count removed (0 for an empty list).
  std::size_t p_TiraBlocoDaLista(std::span<std::uint8_t> v_Dados, std::size_t v_TamRequerido);
  // Copies up to `v_TamRequerido` bytes of the first block without removing
  // them; returns the count copied.
  std::size_t p_PeekBlocoDaLista(std::span<std::uint8_t> v_Dados, std::size_t v_TamRequerido) const;

  // Takes exactly `v_Dados.size()` bytes across blocks when that many wait;
  // false (nothing taken) otherwise.
  bool f_TiraExato(std::span<std::uint8_t> v_Dados);
  // Copies the first `v_Dados.size()` bytes across blocks without taking
  // them; false when fewer wait.
  bool f_PeekExato(std::span<std::uint8_t> v_Dados) const;

  bool f_HaDadosDisponiveis() const;
  std::size_t bytesWaiting() const;
  // p_LimpaListaRx: discards every block.
  void p_Limpa();

  std::recursive_mutex& lock() const { return v_CsFilaRx; }

 private:
  struct t_BlocoRx {
    std::vector<std::uint8_t> v_Bloco;
    std::size_t v_Inicio = 0;  // bytes already taken from the front
    std::size_t v_Tam() const { return v_Bloco.size() - v_Inicio; }
  };
  std::deque<t_BlocoRx> v_Blocos;
  std::size_t v_TamTotal = 0;
  mutable std::recursive_mutex v_CsFilaRx;
};

}  // namespace velmar
