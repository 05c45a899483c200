#pragma once
// Packets of the control connection that arrived before anyone asked for
// them, in arrival order, looked up by transaction code. A code of 0 matches
// any packet.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "wire/packet_records.h"
#include "wire/transaction_codes.h"

namespace velmar {

class t_PacotesPreRecebidos {
 public:
  void p_PoePacoteEmPreRecebidos(const T_Pacote& v_Pacote);
  // Index of the first packet with the code, or -1.
  int f_IndPacoteDisponivel(int v_CodTran) const;
  bool f_HaPacoteDisponivel(int v_CodTran) const { return f_IndPacoteDisponivel(v_CodTran) >= 0; }
  bool f_HaPacoteDisponivel(TransactionCode v_CodTran) const {
    return f_HaPacoteDisponivel(wireCode(v_CodTran));
  }
  // Copies the first packet with the code into `v_Pacote` and removes it.
  bool f_PegaPacoteDisponivel(int v_CodTran, T_Pacote& v_Pacote);
  bool f_PegaPacoteDisponivel(TransactionCode v_CodTran, T_Pacote& v_Pacote) {
    return f_PegaPacoteDisponivel(wireCode(v_CodTran), v_Pacote);
  }
  // Removes every packet with the code (all of them for 0).
  void p_LimpaListaPacotesDisponiveis(int v_CodTrans);
  void p_LimpaListaPacotesDisponiveis(TransactionCode v_CodTrans) {
    p_LimpaListaPacotesDisponiveis(wireCode(v_CodTrans));
  }
  std::size_t size() const { return v_Lista.size(); }

 private:
  static bool corresponde(const T_Pacote& p, int code) { return code == 0 || p.v_CodTransacao == code; }
  std::deque<std::unique_ptr<T_Pacote>> v_Lista;
};

}  // namespace velmar
