#pragma once
// One execution of the transaction executor: what the caller asks for and
// what the procedure of the code hands back. Ordinary transactions use the
// connection, the code, the cancel control and the two records; the file
// transmission (2004) and reception (2013) also the names and the rule.

#include <cstdint>
#include <string>

#include "config/config_record.h"
#include "wire/error_value.h"
#include "wire/packet_records.h"
#include "wire/transaction_codes.h"

namespace velmar {

class TBotaoCancelar;
class TSockets;

struct TransactionRequest {
  TransactionRequest(TSockets& sockets, TransactionCode codTransacao)
      : v_Sockets(&sockets), v_CodTransacao(codTransacao) {}

  TSockets* v_Sockets;  // the control connection, or the transfer connection for its identification
  TransactionCode v_CodTransacao;
  // Body bytes streamed after the request packet.
  std::int64_t v_TamCorpoAdicional64 = 0;
  // Enabled while the execution runs; cancels it.
  TBotaoCancelar* v_BotaoCancelar = nullptr;

  // Reception: the folder the file goes to, in (may hold path macros) and
  // out (the folder used).
  std::string v_DirPadraoRx;
  // Transmission: the local file to send.
  std::string v_NomeArqLocal;
  // Transmission: the prepared work file (packages), in. Reception: the
  // local name, in (optional) and out (final).
  std::string v_NovoNome;
  // Reception: what to do with an existing local file of the same name.
  std::uint8_t v_TrataArqRxExistente = rxe_Suprime;
  // Transmission: the protocol data file to send. Reception: the protocol
  // data file to produce, computed when empty (out).
  std::string v_NomeDadosProtocolo;

  // The request, in; the procedures update it (a transmission leaves the
  // stored file's number in it).
  T_RegTransacao v_RegTx;
  // The answer, or an "E" record.
  T_RegTransacao v_RegRx;
};

// The error an "E" answer carries, and an "E" answer made of an error.
ErrorValue f_ErroResposta(const T_RegTransacao& v_RegRx);
void p_PoeErro(T_RegTransacao& v_RegRx, const ErrorValue& v_Erro);

}  // namespace velmar
