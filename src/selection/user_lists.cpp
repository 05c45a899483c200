#include "selection/user_lists.h"

#include <memory>
#include <set>
#include <utility>

#include "common/event_pump.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "wire/packet_records.h"

namespace velmar {

namespace {

ErrorValue f_DadosInvalidos(const std::string& v_Motivo) {
  return makeErrorValue(ErrorCode::InvalidDataReceived,
                        errorText(ErrorCode::InvalidDataReceived) + " (" + v_Motivo + ")");
}

// The resume values sent so far in one listing: one that comes back would
// repeat the same pages for ever. The first request's zeros count.
class t_Continuacoes {
 public:
  t_Continuacoes() { p_Reinicia(); }
  void p_Reinicia() {
    v_Enviadas.clear();
    v_Enviadas.emplace(0, 0);
  }
  bool f_Nova(std::int32_t a, std::int32_t b) { return v_Enviadas.emplace(a, b).second; }

 private:
  std::set<std::pair<std::int32_t, std::int32_t>> v_Enviadas;
};

// Services the event loop, then asks the caller whether to go on.
bool f_Prossegue(const t_Continuar& v_Continuar, t_ResultadoLista& r) {
  processPendingEvents();
  if (v_Continuar && !v_Continuar()) {
    r.v_Interrompida = true;
    return false;
  }
  return true;
}

// One request and its answer page, checked: the error that ends the walk,
// or nothing with `v_Pagina` holding the page.
template <class Pedido, class Pagina>
std::optional<ErrorValue> f_PedePagina(TfrCliente& v_Cliente, TransactionCode v_Codigo, const Pedido& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, std::size_t v_TamItem,
                                       std::size_t v_MaxItens, Pagina& v_Pagina, t_ResultadoLista& r) {
  auto tx = std::make_unique<T_RegTransacao>();
  auto rx = std::make_unique<T_RegTransacao>();
  setPayload(*tx, c_TipoRegPedido, v_Pedido);
  v_Cliente.p_ExecutaTransacao(v_Cliente.SockSincrono(), v_Codigo, v_BotaoCancelar, *rx, *tx);
  if (rx->v_TipoReg == c_TipoRegErro) {
    const T_RegErro e = payloadAs<T_RegErro>(*rx);
    r.v_ErroServidor = true;
    return ErrorValue{e.v_CodErro, e.v_Descricao};
  }
  ++r.v_Paginas;
  const std::span<const std::uint8_t> info = validInformacao(*rx);
  if (info.size() < c_TamCabecalhoLista)
    return f_DadosInvalidos("página de " + std::to_string(info.size()) + " bytes");
  decodeRecord(info, v_Pagina);
  const std::size_t n = v_Pagina.v_Quantidade;
  if (n > v_MaxItens || c_TamCabecalhoLista + n * v_TamItem > info.size())
    return f_DadosInvalidos("página diz " + std::to_string(n) + " itens em " + std::to_string(info.size()) +
                            " bytes");
  return std::nullopt;
}

// After a page of `n` items: whether another request follows, or the error
// that ends the walk.
bool f_HaProxima(std::size_t n, bool v_HaMais, std::int32_t a, std::int32_t b, t_Continuacoes& v_Enviadas,
                 t_ResultadoLista& r) {
  if (!v_HaMais) return false;
  if (n == 0) r.v_Erro = f_DadosInvalidos("página vazia com continuação");
  else if (!v_Enviadas.f_Nova(a, b)) r.v_Erro = f_DadosInvalidos("continuação repetida");
  return r.ok();
}

// Hands the page's names over; false (with the error) past c_MaxNomesLista.
bool f_EntregaNomes(const NameListPage& v_Pagina, std::size_t& v_Total,
                    const std::function<void(const std::string&)>& v_Recebe, t_ResultadoLista& r) {
  const std::size_t n = v_Pagina.v_Quantidade;
  if (v_Total + n > c_MaxNomesLista) {
    r.v_Erro = f_DadosInvalidos("mais de " + std::to_string(c_MaxNomesLista) + " nomes");
    return false;
  }
  v_Total += n;
  for (std::size_t i = 0; i < n; ++i) v_Recebe(v_Pagina.v_Itens[i].v_Codigo);
  return true;
}

// Walks one list page by page: each page is asked for and checked, handed to
// `v_Entrega` (false ends the walk), then `v_Reinicia` may start another
// listing (it resets the request and returns true: the loop asks again);
// otherwise the page's resume values go into the next request while "more"
// holds and they are new.
template <class Pedido, class Pagina>
t_ResultadoLista f_PercorrePaginas(TfrCliente& v_Cliente, TransactionCode v_Codigo, Pedido& v_Pedido,
                                   TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                   std::size_t v_TamItem, std::size_t v_MaxItens,
                                   const std::function<bool(const Pagina&, t_ResultadoLista&)>& v_Entrega,
                                   const std::function<bool(const Pagina&, Pedido&)>& v_Reinicia = {}) {
  t_ResultadoLista r;
  t_Continuacoes enviadas;
  auto pagina = std::make_unique<Pagina>();
  while (f_Prossegue(v_Continuar, r)) {
    if (auto erro = f_PedePagina(v_Cliente, v_Codigo, v_Pedido, v_BotaoCancelar, v_TamItem, v_MaxItens, *pagina, r)) {
      r.v_Erro = std::move(erro);
      break;
    }
    if (!v_Entrega(*pagina, r)) break;
    if (v_Reinicia && v_Reinicia(*pagina, v_Pedido)) {
      enviadas.p_Reinicia();
      continue;
    }
    if (!f_HaProxima(pagina->v_Quantidade, pagina->v_HaMais, pagina->v_ContinuacaoA, pagina->v_ContinuacaoB,
                     enviadas, r))
      break;
    v_Pedido.v_ContinuacaoA = pagina->v_ContinuacaoA;
    v_Pedido.v_ContinuacaoB = pagina->v_ContinuacaoB;
  }
  return r;
}

}  // namespace

t_ResultadoLista f_ListaPermissoes(TfrCliente& v_Cliente, const std::string& v_Usuario,
                                   T_TipoSelecao v_TipoSelecao, const std::string& v_GrupoPadraoPermissoes,
                                   TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                   const std::function<bool(std::span<const T_RegUsrPermissoes>)>& v_Recebe) {
  PermissionListRequest pedido;
  pedido.v_Usuario = v_Usuario;
  pedido.v_TipoSelecao = static_cast<std::uint8_t>(v_TipoSelecao);
  pedido.v_GrupoPadraoPermissoes = v_GrupoPadraoPermissoes;
  return f_PercorrePaginas<PermissionListRequest, PermissionListPage>(
      v_Cliente, TransactionCode::ListaUsrPermissoes, pedido, v_BotaoCancelar, v_Continuar,
      wireSize<T_RegUsrPermissoes>, c_PermissoesPorPagina,
      [&v_Recebe](const PermissionListPage& pagina, t_ResultadoLista& r) {
        if (v_Recebe(std::span(pagina.v_Itens.data(), pagina.v_Quantidade))) return true;
        r.v_Interrompida = true;
        return false;
      });
}

t_ResultadoLista f_ListaGruposRecepcao(TfrCliente& v_Cliente, const std::string& v_Usuario,
                                       TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                       const std::function<void(const std::string&)>& v_Recebe) {
  GroupListRequest pedido;
  pedido.v_Usuario = v_Usuario;
  pedido.v_TipoListagem = c_ListagemGruposUsuario;
  std::size_t total = 0;
  return f_PercorrePaginas<GroupListRequest, NameListPage>(
      v_Cliente, TransactionCode::ListaGruposUsuariosSelecao, pedido, v_BotaoCancelar, v_Continuar,
      wireSize<T_RegCodigo>, c_NomesPorPagina,
      [&](const NameListPage& pagina, t_ResultadoLista& r) { return f_EntregaNomes(pagina, total, v_Recebe, r); },
      [](const NameListPage& pagina, GroupListRequest& p) {
        // The first listing is over: the second starts from the beginning.
        if (p.v_TipoListagem != c_ListagemGruposUsuario || pagina.v_ContinuacaoB != 0) return false;
        p.v_TipoListagem = c_ListagemOutrosGrupos;
        p.v_ContinuacaoA = 0;
        p.v_ContinuacaoB = 0;
        return true;
      });
}

t_ResultadoLista f_ListaMembrosGrupo(TfrCliente& v_Cliente, const std::string& v_Grupo,
                                     TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                     const std::function<void(const std::string&)>& v_Recebe) {
  GroupMembersRequest pedido;
  pedido.v_Marca = c_MarcaMembrosGrupo;
  pedido.v_Grupo = v_Grupo;
  std::size_t total = 0;
  return f_PercorrePaginas<GroupMembersRequest, NameListPage>(
      v_Cliente, TransactionCode::CodigosUsuariosDoGrupo, pedido, v_BotaoCancelar, v_Continuar,
      wireSize<T_RegCodigo>, c_NomesPorPagina,
      [&](const NameListPage& pagina, t_ResultadoLista& r) { return f_EntregaNomes(pagina, total, v_Recebe, r); });
}

}  // namespace velmar
