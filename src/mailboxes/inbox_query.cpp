#include "mailboxes/inbox_query.h"

#include <bit>
#include <memory>
#include <set>
#include <tuple>

#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "mailboxes/query_date.h"

namespace velmar {

namespace {

// Codes that mean "any": empty, "*", or beginning like "(QUALQUER)".
std::string f_CodigoOuVazio(const std::string& v_Codigo) {
  if (v_Codigo == "*" || v_Codigo.rfind(std::string_view("(QUALQUER)").substr(0, 8), 0) == 0) return {};
  return v_Codigo;
}

ErrorValue f_DadosInvalidos(const std::string& v_Motivo) {
  return makeErrorValue(ErrorCode::InvalidDataReceived,
                        errorText(ErrorCode::InvalidDataReceived) + " (" + v_Motivo + ")");
}

}  // namespace

T_RegConsultaArquivos f_MontaConsulta(const t_FiltrosConsulta& v_Filtros) {
  T_RegConsultaArquivos c;
  c.v_Destinatario = f_CodigoOuVazio(v_Filtros.v_Destinatario);
  c.v_Origem = f_CodigoOuVazio(v_Filtros.v_Origem);
  c.v_StatusUsuario = v_Filtros.v_StatusUsuario;
  c.v_FlagData = v_Filtros.v_FlagData;
  c.v_DataEnvio = f_AjustaData(v_Filtros.v_FlagData == 6 ? 0 : v_Filtros.v_Data);
  c.v_DataEnvioFinal = f_AjustaData(v_Filtros.v_DataFinal);
  c.v_UsaHora = v_Filtros.v_UsaHora;
  c.v_UsuarioLogon = v_Filtros.v_UsuarioLogon;
  c.v_RefArquivo = "*.*";
  c.v_FlagDataExclusao = 6;  // a purge query without its own filter: any date
  return c;
}

t_ResultadoConsulta f_ConsultaArquivos(TfrCliente& v_Cliente, const T_RegConsultaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, bool v_MostraErro) {
  t_ResultadoConsulta resultado;
  T_RegConsultaArquivos pedido = v_Pedido;
  pedido.v_NomeContinuacao.clear();
  pedido.v_ContinuacaoA = 0;
  pedido.v_ContinuacaoB = 0;

  // Every continuation sent so far: one that comes back would loop for ever.
  // Dates are compared as their bits: a NaN must not match everything.
  std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::uint64_t>> continuacoes;
  auto tx = std::make_unique<T_RegTransacao>();
  auto rx = std::make_unique<T_RegTransacao>();
  auto pagina = std::make_unique<T_RespListaArquivos>();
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
    ++resultado.v_Paginas;
    const std::size_t tamanho = validInformacao(*rx).size();
    if (tamanho < tamanhoPaginaLista(0))
      return falha(f_DadosInvalidos("página de " + std::to_string(tamanho) + " bytes"));
    decodeRecord(validInformacao(*rx), *pagina);
    const std::size_t n = pagina->v_Quantidade;
    if (n > c_ItensPorPagina || tamanhoPaginaLista(n) > tamanho)
      return falha(f_DadosInvalidos("página diz " + std::to_string(n) + " arquivos em " +
                                    std::to_string(tamanho) + " bytes"));
    if (resultado.v_Itens.size() + n > c_MaxItensConsulta)
      return falha(f_DadosInvalidos("mais de " + std::to_string(c_MaxItensConsulta) + " arquivos"));
    resultado.v_Itens.insert(resultado.v_Itens.end(), pagina->v_Itens.begin(),
                             pagina->v_Itens.begin() + static_cast<std::ptrdiff_t>(n));
    if (!pagina->v_HaMais) return resultado;
    if (n == 0) return falha(f_DadosInvalidos("página vazia com continuação"));

    const T_RegItemListaArquivos& ultimo = pagina->v_Itens[n - 1];
    pedido.v_NomeContinuacao = ultimo.v_NomeArquivo;
    pedido.v_DataEnvio = ultimo.v_DataArquivo;
    pedido.v_ContinuacaoA = pagina->v_ContinuacaoA;
    pedido.v_ContinuacaoB = pagina->v_ContinuacaoB;
    if (!continuacoes
             .emplace(pedido.v_ContinuacaoA, pedido.v_ContinuacaoB, pedido.v_NomeContinuacao,
                      std::bit_cast<std::uint64_t>(pedido.v_DataEnvio))
             .second)
      return falha(f_DadosInvalidos("continuação repetida"));
  }
}

}  // namespace velmar
