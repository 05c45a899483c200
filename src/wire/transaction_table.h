#pragma once
// The transactions 2001..2134: each one's name (used in log lines) and how
// the engine treats it. Any other code is invalid.

#include <optional>
#include <string_view>

#include "wire/transaction_codes.h"

namespace velmar {

struct T_InfoTransacao {
  std::string_view v_NomeTransacao;  // UTF-8
  bool v_PrecisaLogon = true;        // needs a logged-on session
  bool v_ParametrosXml = false;      // the information is an XML packet
  bool v_RespostaAssincrona = false; // the answer is dispatched to a registered handler

  bool operator==(const T_InfoTransacao&) const = default;
};

inline constexpr int kPrimeiraTransacao = wireCode(TransactionCode::Logon);
inline constexpr int kUltimaTransacao = wireCode(TransactionCode::TrAprovaArquivo);

constexpr bool transacaoValida(int code) { return code >= kPrimeiraTransacao && code <= kUltimaTransacao; }

T_InfoTransacao infoTransacao(TransactionCode code);

// A number off the wire: nothing for a code outside 2001..2134.
std::optional<T_InfoTransacao> infoTransacao(int code);

}  // namespace velmar
