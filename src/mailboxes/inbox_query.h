#pragma once
// The inbox query ("ListaArquivos", 2011): the filters go out in one request
// record; the server answers in pages of at most 35 entries, and while a page
// says more follow the request is repeated with the page's continuation
// values and the last entry's name and date. The entries come back as a
// plain list.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "wire/error_value.h"
#include "wire/mailbox_records.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;

// The filters of a headless query; every other filter of the request can be
// set on the record f_MontaConsulta returns.
struct t_FiltrosConsulta {
  // Addressee and sender codes; empty, "*" or "(QUALQUER)" means any.
  std::string v_Destinatario;
  std::string v_Origem;
  // State for the current user: t_StatusRx, or c_StatusRxLiberado.
  std::uint8_t v_StatusUsuario = rxNaoRecebido;
  // T_FlagData comparison of the date of sending; 6 = any date, 7 = between
  // v_Data and v_DataFinal.
  std::uint8_t v_FlagData = 6;
  TDateTime v_Data = 0;
  TDateTime v_DataFinal = 0;
  // The time of day of v_Data counts (otherwise whole days are compared).
  bool v_UsaHora = false;
  // The user whose role is played (administrators only); empty = oneself.
  std::string v_UsuarioLogon;
};

// The request record of the filters, built by the inbox's builder
// (f_MontaConsultaArquivos, inbox_filters.h) from the inbox's initial
// values with these filters set: "any" codes sent empty, dates normalised
// (f_AjustaData), the date zero for "any date", file pattern "*.*".
T_RegConsultaArquivos f_MontaConsulta(const t_FiltrosConsulta& v_Filtros);

struct t_ResultadoConsulta {
  std::vector<T_RegItemListaArquivos> v_Itens;  // in the order the pages brought them
  int v_Paginas = 0;                            // answer pages received
  std::optional<ErrorValue> v_Erro;              // the query stopped; v_Itens holds what came before
  bool ok() const { return !v_Erro.has_value(); }
};

// Most entries one query takes in. A peer that keeps sending new
// continuations would otherwise grow the list without end.
inline constexpr std::size_t c_MaxItensConsulta = 200000;

// Runs the query on the control connection, page after page. It stops with
// an error (66, "dados inválidos") when a page claims more entries than it
// holds or than a page can hold, when a page says more follow but brings no
// entry, when a continuation repeats one already sent, or past
// c_MaxItensConsulta entries; an "E" answer stops it with the server's error.
// With `v_MostraErro` the error also goes to the engine's error handler.
t_ResultadoConsulta f_ConsultaArquivos(TfrCliente& v_Cliente, const T_RegConsultaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, bool v_MostraErro);

// The same walk handing each page's entries to `v_Pagina` instead of
// keeping them (v_Itens stays empty). `v_Pagina` gets the entries and the
// running count; an error it returns (a work file that cannot be written)
// ends the walk with that error.
using t_ReceptorPagina =
    std::function<std::optional<ErrorValue>(std::span<const T_RegItemListaArquivos>, std::size_t)>;
t_ResultadoConsulta f_ConsultaArquivos(TfrCliente& v_Cliente, const T_RegConsultaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar, bool v_MostraErro,
                                       const t_ReceptorPagina& v_Pagina);

}  // namespace velmar
