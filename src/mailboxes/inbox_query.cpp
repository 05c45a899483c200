/*
 * Builds the file-list query from the user's filters and runs it page by page. f_MontaConsulta
 * splits each filter date into day and time before handing it to f_MontaConsultaArquivos. The
 * paged f_ConsultaArquivos repeats the ListaArquivos transaction, passing each page's items to a
 * callback, until the server reports no more pages or a check fails; the other overload gathers
 * every page into one vector. Every failure takes a single path that optionally reports it and
 * stores it in the result.
 */
#include "mailboxes/inbox_query.h"

#include <bit>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "mailboxes/inbox_filters.h"

namespace velmar {

namespace {

ErrorValue f_DadosInvalidos(const std::string& v_Motivo) {
  return makeErrorValue(ErrorCode::InvalidDataReceived,
                        errorText(ErrorCode::InvalidDataReceived) + " (" + v_Motivo + ")");
}

}  // namespace

T_RegConsultaArquivos f_MontaConsulta(const t_FiltrosConsulta& v_Filtros) {
  InboxFilters f;
  f.v_Destino = v_Filtros.v_Destinatario;
  f.v_Origem = v_Filtros.v_Origem;
  f.v_Status = v_Filtros.v_StatusUsuario;
  f.v_FlagData = v_Filtros.v_FlagData;
  // The whole part is the day and the fraction is the time: 45123.75 gives day 45123 and time
  // 0.75. fabs keeps the time positive for a negative date, so -1.25 gives day -1 and time 0.25.
  f.v_DataRef = std::trunc(v_Filtros.v_Data);
  f.v_HoraEntrada = std::fabs(v_Filtros.v_Data - std::trunc(v_Filtros.v_Data));
  f.v_UsaHora = v_Filtros.v_UsaHora;
  f.v_DataRefFinal = std::trunc(v_Filtros.v_DataFinal);
  f.v_HoraEntradaFinal = std::fabs(v_Filtros.v_DataFinal - std::trunc(v_Filtros.v_DataFinal));
  f.v_UsuarioLogon = v_Filtros.v_UsuarioLogon;
  PurgeFilterValues expurgo;  // not a purge query: its part stays neutral
  expurgo.v_OrigemExclusao.clear();
  return f_MontaConsultaArquivos(f, expurgo, true);
}

t_ResultadoConsulta f_ConsultaArquivos(TfrCliente& v_Cliente, const T_RegConsultaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, bool v_MostraErro) {
  t_ResultadoConsulta resultado;
  std::vector<T_RegItemListaArquivos> itens;
  // Pages are appended in arrival order and this callback never fails, so only server or
  // consistency errors end the query early; even then, the items gathered so far are returned in
  // v_Itens.
  resultado = f_ConsultaArquivos(v_Cliente, v_Pedido, v_BotaoCancelar, v_MostraErro,
                                 [&](std::span<const T_RegItemListaArquivos> pagina, std::size_t) {
                                   itens.insert(itens.end(), pagina.begin(), pagina.end());
                                   return std::optional<ErrorValue>();
                                 });
  resultado.v_Itens = std::move(itens);
  return resultado;
}

t_ResultadoConsulta f_ConsultaArquivos(TfrCliente& v_Cliente, const T_RegConsultaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, bool v_MostraErro,
                                       const t_ReceptorPagina& v_Pagina) {
  t_ResultadoConsulta resultado;
  std::size_t v_Total = 0;
  // The caller's continuation fields are cleared so that the first request always asks for the
  // first page.
  T_RegConsultaArquivos pedido = v_Pedido;
  pedido.v_NomeContinuacao.clear();
  pedido.v_ContinuacaoA = 0;
  pedido.v_ContinuacaoB = 0;

  // Every continuation sent so far: one that comes back would loop for ever.
  // Dates are compared as their bits: a NaN must not match everything.
  std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::uint64_t>> continuacoes;
  // Heap buffers reused for every page.
  auto tx = std::make_unique<T_RegTransacao>();
  auto rx = std::make_unique<T_RegTransacao>();
  auto pagina = std::make_unique<T_RespListaArquivos>();
  // Reports the error under "Consulta de arquivos" only when v_MostraErro is set, stores it, and
  // hands back the result with the pages counted so far.
  const auto falha = [&](ErrorValue erro) {
    if (v_MostraErro) v_Cliente.reporter().p_TrataErroEx(erro, "Consulta de arquivos", true);
    resultado.v_Erro = std::move(erro);
    return std::move(resultado);
  };

  for (;;) {
    setPayload(*tx, c_TipoRegPedido, pedido);
    v_Cliente.p_ExecutaTransacao(v_Cliente.SockSincrono(), TransactionCode::ListaArquivos, v_BotaoCancelar,
                                 *rx, *tx);
    if (rx->v_TipoReg == c_TipoRegErro) {
      const T_RegErro e = payloadAs<T_RegErro>(*rx);
      return falha({e.v_CodErro, e.v_Descricao});
    }
    // Counted before the checks, so a page that fails is included in v_Paginas.
    ++resultado.v_Paginas;
    const std::size_t tamanho = validInformacao(*rx).size();
    // tamanhoPaginaLista(0) is the size of a page with no items; anything shorter cannot be
    // decoded.
    if (tamanho < tamanhoPaginaLista(0))
      return falha(f_DadosInvalidos("página de " + std::to_string(tamanho) + " bytes"));
    decodeRecord(validInformacao(*rx), *pagina);
    const std::size_t n = pagina->v_Quantidade;
    // The declared count must fit both the page's array and the bytes received; a count of 5 in a
    // payload with room for only 3 items is refused.
    if (n > c_ItensPorPagina || tamanhoPaginaLista(n) > tamanho)
      return falha(f_DadosInvalidos("página diz " + std::to_string(n) + " arquivos em " +
                                    std::to_string(tamanho) + " bytes"));
    // Limits the total across pages before the callback sees the page, so the result never grows
    // beyond c_MaxItensConsulta.
    if (v_Total + n > c_MaxItensConsulta)
      return falha(f_DadosInvalidos("mais de " + std::to_string(c_MaxItensConsulta) + " arquivos"));
    v_Total += n;
    if (auto erro = v_Pagina(std::span<const T_RegItemListaArquivos>(pagina->v_Itens.data(), n), v_Total))
      return falha(std::move(*erro));
    // Without a further page the query ends successfully, even after an empty page.
    if (!pagina->v_HaMais) return resultado;
    if (n == 0) return falha(f_DadosInvalidos("página vazia com continuação"));

    // The next request continues after the last item, using its name and file date together with
    // the server's two continuation values.
    const T_RegItemListaArquivos& ultimo = pagina->v_Itens[n - 1];
    pedido.v_NomeContinuacao = ultimo.v_NomeArquivo;
    pedido.v_DataEnvio = ultimo.v_DataArquivo;
    pedido.v_ContinuacaoA = pagina->v_ContinuacaoA;
    pedido.v_ContinuacaoB = pagina->v_ContinuacaoB;
    // emplace reports no insertion when this exact continuation was already sent, and the loop
    // then ends with an error.
    if (!continuacoes
             .emplace(pedido.v_ContinuacaoA, pedido.v_ContinuacaoB, pedido.v_NomeContinuacao,
                      std::bit_cast<std::uint64_t>(pedido.v_DataEnvio))
             .second)
      return falha(f_DadosInvalidos("continuação repetida"));
  }
}

}  // namespace velmar
