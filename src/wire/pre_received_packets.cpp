/*
 * Holds early packets as heap copies in arrival order. Lookups scan from the front, so the oldest
 * packet with a code, or any packet for code 0, is found first.
 */
#include "wire/pre_received_packets.h"

#include <algorithm>

namespace velmar {

void t_PacotesPreRecebidos::p_PoePacoteEmPreRecebidos(const T_Pacote& v_Pacote) {
  v_Lista.push_back(std::make_unique<T_Pacote>(v_Pacote));
}

int t_PacotesPreRecebidos::f_IndPacoteDisponivel(int v_CodTran) const {
  for (std::size_t i = 0; i < v_Lista.size(); ++i)
    if (corresponde(*v_Lista[i], v_CodTran)) return static_cast<int>(i);
  return -1;
}

bool t_PacotesPreRecebidos::f_PegaPacoteDisponivel(int v_CodTran, T_Pacote& v_Pacote) {
  const int i = f_IndPacoteDisponivel(v_CodTran);
  if (i < 0) return false;
  v_Pacote = *v_Lista[static_cast<std::size_t>(i)];
  // Erasing by the index just found leaves later packets of the same code in arrival order.
  v_Lista.erase(v_Lista.begin() + i);
  return true;
}

void t_PacotesPreRecebidos::p_LimpaListaPacotesDisponiveis(int v_CodTrans) {
  std::erase_if(v_Lista, [&](const auto& p) { return corresponde(*p, v_CodTrans); });
}

}  // namespace velmar
