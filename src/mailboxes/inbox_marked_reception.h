#pragma once
// Receiving the inbox rows the user marked, one file after the other, into
// the reception folder: each row shows how it went in column 4 ("*Recebido
// Ok*" or "* Erro *") and a received row is unmarked; at the end, the text
// that sums the reception up.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmar {

class InboxModel;
class SessionController;

inline constexpr const char* c_RecebidoOk = "*Recebido Ok*";
inline constexpr const char* c_ErroLinha = "* Erro *";

struct MarkedReception {
  int ok = 0;
  int errors = 0;
  bool cancelled = false;             // the last error was a cancel (4)
  std::vector<std::string> paths;     // the files received, in order
};

// Receives `rows` (model rows, in the order shown) of `inbox` into `folder`
// under the existing-file rule `rule`. After a failure with more rows to
// go, `continueAfterError` (none: go on) decides whether the next row is
// received.
MarkedReception receiveInboxRows(SessionController& controller, InboxModel& inbox,
                                 const std::vector<std::size_t>& rows, const std::string& folder, std::uint8_t rule,
                                 const std::function<bool()>& continueAfterError = {});

// The end text: "Recepção executada com sucesso", "Nenhum arquivo recebido",
// or the error summary with the counts.
std::string receptionEndText(const MarkedReception& r);

}  // namespace velmar
