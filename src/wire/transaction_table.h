#pragma once
// The transaction codes 2001..2134: each one's name (used in log lines) and
// how the engine treats it. Any other code is invalid.

#include <optional>
#include <string_view>

namespace velmar {

struct T_InfoTransacao {
  std::string_view v_NomeTransacao;  // UTF-8
  bool v_PrecisaLogon = true;        // needs a logged-on session
  bool v_ParametrosXml = false;      // the information is an XML packet
  bool v_RespostaAssincrona = false; // the answer is dispatched to a registered handler

  bool operator==(const T_InfoTransacao&) const = default;
};

inline constexpr int kPrimeiraTransacao = 2001;
inline constexpr int kUltimaTransacao = 2134;

constexpr bool transacaoValida(int code) { return code >= kPrimeiraTransacao && code <= kUltimaTransacao; }

// Nothing for a code outside 2001..2134.
std::optional<T_InfoTransacao> infoTransacao(int code);

}  // namespace velmar
