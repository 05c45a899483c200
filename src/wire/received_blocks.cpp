/*
 * Keeps received chunks as a deque of blocks with a running byte count, v_TamTotal, which every
 * add, take and clear updates under the recursive lock. Single-block take and peek serve the front
 * block only. The exact forms first compare v_TamTotal with the requested size, so they move
 * either all bytes or none, and they loop over blocks for a packet that spans chunks.
 */
#include "wire/received_blocks.h"

#include <algorithm>
#include <cstring>

namespace velmar {

void t_ListaDadosRx::p_PoeBloco(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(v_CsFilaRx);
  while (!bytes.empty()) {
    // A 40000-byte chunk becomes blocks of 16384, 16384 and 7232 bytes.
    const std::size_t n = std::min(bytes.size(), kTamMaxBlocoRx);
    v_Blocos.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n), 0});
    v_TamTotal += n;
    bytes = bytes.subspan(n);
  }
}

std::size_t t_ListaDadosRx::p_TiraBlocoDaLista(std::span<std::uint8_t> v_Dados,
                                               std::size_t v_TamRequerido) {
  std::lock_guard guard(v_CsFilaRx);
  if (v_Blocos.empty()) return 0;
  t_BlocoRx& first = v_Blocos.front();
  std::size_t n = std::min(first.v_Tam(), v_TamRequerido);
  if (!v_Dados.empty()) {
    n = std::min(n, v_Dados.size());
    std::memcpy(v_Dados.data(), first.v_Bloco.data() + first.v_Inicio, n);
  }
  first.v_Inicio += n;
  v_TamTotal -= n;
  // Dropping an emptied block keeps every block in the list non-empty, which the exact forms rely
  // on to make progress.
  if (first.v_Tam() == 0) v_Blocos.pop_front();
  return n;
}

std::size_t t_ListaDadosRx::p_PeekBlocoDaLista(std::span<std::uint8_t> v_Dados,
                                               std::size_t v_TamRequerido) const {
  std::lock_guard guard(v_CsFilaRx);
  if (v_Blocos.empty()) return 0;
  const t_BlocoRx& first = v_Blocos.front();
  const std::size_t n = std::min({first.v_Tam(), v_TamRequerido, v_Dados.size()});
  std::memcpy(v_Dados.data(), first.v_Bloco.data() + first.v_Inicio, n);
  return n;
}

bool t_ListaDadosRx::f_TiraExato(std::span<std::uint8_t> v_Dados) {
  std::lock_guard guard(v_CsFilaRx);
  // Because v_TamTotal covers the request, each take below returns at least one byte and the loop
  // ends.
  if (v_TamTotal < v_Dados.size()) return false;
  std::size_t done = 0;
  while (done < v_Dados.size())
    done += p_TiraBlocoDaLista(v_Dados.subspan(done), v_Dados.size() - done);
  return true;
}

bool t_ListaDadosRx::f_PeekExato(std::span<std::uint8_t> v_Dados) const {
  std::lock_guard guard(v_CsFilaRx);
  if (v_TamTotal < v_Dados.size()) return false;
  std::size_t done = 0;
  // The size check above ensures the iterator never runs past the last block.
  for (auto it = v_Blocos.begin(); done < v_Dados.size(); ++it) {
    const std::size_t n = std::min(it->v_Tam(), v_Dados.size() - done);
    std::memcpy(v_Dados.data() + done, it->v_Bloco.data() + it->v_Inicio, n);
    done += n;
  }
  return true;
}

bool t_ListaDadosRx::f_HaDadosDisponiveis() const {
  std::lock_guard guard(v_CsFilaRx);
  return v_TamTotal > 0;
}

std::size_t t_ListaDadosRx::bytesWaiting() const {
  std::lock_guard guard(v_CsFilaRx);
  return v_TamTotal;
}

void t_ListaDadosRx::p_Limpa() {
  std::lock_guard guard(v_CsFilaRx);
  v_Blocos.clear();
  v_TamTotal = 0;
}

}  // namespace velmar
