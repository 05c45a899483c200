/*
 * Links one stored file to a list of addressees, one transaction per batch of at most
 * c_MaxDestinosLink on the client's synchronous socket, and returns each addressee left unlinked
 * with its error. Each batch sends a T_RegLinkArquivo with the file name, size, date and codes.
 * The answer is either one error record for the whole call or an array of per-addressee error
 * records read in order. Every failure goes through the client's reporter as well as into the
 * returned list. f_SeparaDestinos turns a typed destination text into the code list this takes.
 */
#include "mailboxes/file_link.h"

#include <algorithm>
#include <memory>

#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "wire/mailbox_records.h"

namespace velmar {

namespace {

// The operator (Cancelled) or the engine (Aborted) stopped the exchange.
bool f_Cancelado(int v_CodErro) {
  return v_CodErro == wireCode(ErrorCode::Cancelled) || v_CodErro == wireCode(ErrorCode::Aborted);
}

// Keeps what follows the last "\" or "/": "C:\dir/a.txt" gives "a.txt"; a name with no separator
// comes back whole.
std::string f_NomeSemPasta(std::string_view v_Nome) {
  const auto barra = v_Nome.find_last_of("\\/");
  return std::string(barra == std::string_view::npos ? v_Nome : v_Nome.substr(barra + 1));
}

}  // namespace

// Any run of separators closes at most one item, so "a; b,,c" gives "a", "b", "c" and an empty or
// all-blank text gives an empty list.
std::vector<std::string> f_SeparaDestinos(std::string_view v_Texto) {
  std::vector<std::string> destinos;
  std::string atual;
  const auto fecha = [&] {
    if (!atual.empty()) destinos.push_back(std::move(atual));
    atual.clear();
  };
  for (const char c : v_Texto) {
    if (c == ';' || c == ',' || c == '|' || c == ' ' || c == '\t')
      fecha();
    else
      atual += c;
  }
  // Closes the last item, which has no separator after it.
  fecha();
  return destinos;
}

std::vector<t_ErroLink> p_LinkArquivo(TfrCliente& v_Cliente, std::int32_t v_IsnArquivo,
                                      std::string_view v_NomeArquivo, std::uint32_t v_DataArquivo,
                                      std::uint64_t v_TamArquivo, const std::vector<std::string>& v_Destinos,
                                      TBotaoCancelar* v_BotaoCancelar) {
  std::vector<t_ErroLink> erros;
  const std::string nome = f_NomeSemPasta(v_NomeArquivo);
  const std::string extra = "Arquivo: " + nome;
  // The 64-bit size travels as two halves in the record.
  const LowHigh tamanho = splitLowHigh(v_TamArquivo);

  // With a limit of 50, 120 addressees go in three calls of 50, 50 and 20; an empty list sends
  // nothing and returns nothing.
  for (std::size_t inicio = 0; inicio < v_Destinos.size(); inicio += c_MaxDestinosLink) {
    const std::size_t n = std::min(c_MaxDestinosLink, v_Destinos.size() - inicio);
    T_RegLinkArquivo link;
    link.v_IsnArquivo = v_IsnArquivo;
    link.v_NomeArquivo = nome;
    link.v_LowTamArquivo = tamanho.low;
    link.v_HighTamArquivo = tamanho.high;
    link.v_DataArquivo = v_DataArquivo;
    for (std::size_t i = 0; i < n; ++i) link.v_Destinos[i].v_Codigo = v_Destinos[inicio + i];

    auto pedido = std::make_unique<T_RegTransacao>();
    setPayload(*pedido, c_TipoRegPedido, link);
    // The length counts only the n addressees filled in, not the record's full array.
    pedido->v_TamInfo = static_cast<std::uint16_t>(tamanhoLinkArquivo(n));
    auto resposta = std::make_unique<T_RegTransacao>();
    v_Cliente.p_ExecutaTransacao(v_Cliente.SockSincrono(), TransactionCode::TrLinkArquivo, v_BotaoCancelar,
                                 *resposta, *pedido);

    std::size_t respondidos = 0;
    ErrorValue erroChamada;
    // A whole-call refusal leaves respondidos at 0, so every addressee of the batch falls to the
    // code below.
    if (resposta->v_TipoReg == c_TipoRegErro) {
      const T_RegErro e = payloadAs<T_RegErro>(*resposta);
      erroChamada = {e.v_CodErro, e.v_Descricao};
    } else {
      // The answer's length decides how many records count, capped at n: 18 records for 20 sent
      // gives respondidos 18 and an InvalidDataReceived error "(resposta com 18 de 20
      // destinatários)".
      respondidos = std::min<std::size_t>(n, resposta->v_TamInfo / wireSize<T_RegErro>);
      const T_RespLinkArquivo respostas = payloadAs<T_RespLinkArquivo>(*resposta);
      for (std::size_t i = 0; i < respondidos; ++i) {
        const T_RegErro& e = respostas.v_Erros[i];
        if (e.v_CodErro == wireCode(ErrorCode::Success)) continue;
        const ErrorValue erro{e.v_CodErro, e.v_Descricao};
        v_Cliente.reporter().p_TrataErroEx(erro, extra + ", destinatário: " + v_Destinos[inicio + i], true);
        erros.push_back({v_Destinos[inicio + i], erro});
      }
      if (respondidos < n)
        erroChamada =
            makeErrorValue(ErrorCode::InvalidDataReceived,
                           errorText(ErrorCode::InvalidDataReceived) + " (resposta com " +
                               std::to_string(respondidos) + " de " + std::to_string(n) + " destinatários)");
    }
    // Every addressee got its own record, so any refusals are already reported and listed.
    if (respondidos == n) continue;

    // The call-level error is reported once, however many addressees it covers.
    v_Cliente.reporter().p_TrataErroEx(erroChamada, extra, true);
    // A cancellation stops the link here: every addressee left counts as not linked.
    const std::size_t fim = f_Cancelado(erroChamada.v_CodErro) ? v_Destinos.size() : inicio + n;
    // Addressees past the answered ones get the call's error: batch at 50, 18 of 20 answered,
    // gives entries for addressees 68 and 69.
    for (std::size_t i = inicio + respondidos; i < fim; ++i) erros.push_back({v_Destinos[i], erroChamada});
    // Also ends the loop when this batch was the last one.
    if (fim == v_Destinos.size()) break;
  }
  return erros;
}

}  // namespace velmar
