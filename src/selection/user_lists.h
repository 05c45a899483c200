#pragma once
// The three paged lists the user and group selection is built from, run on
// the engine's control connection: the permission entries of the logged-on
// user (2019), the groups whose mail the user may receive (2010: listing
// kind 2, then kind 5) and the members of one group (2007).
//
// Each request carries the resume values A and B of the last answer page;
// the walk ends when a page says no more follow, or when the caller's
// `continuar` says stop (asked before every request, after the event loop
// was serviced). An "E" answer ends it with the server's error. A page that
// claims more items than it holds or than a page can hold, one that says
// more follow but brings no item, or one whose resume values were already
// sent, ends it with error 66 ("dados inválidos"): a hostile server cannot
// make the client read past an answer or loop for ever.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "wire/error_value.h"
#include "wire/user_list_records.h"
#include "wire/wire_enums.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;

struct t_ResultadoLista {
  int v_Paginas = 0;                 // answer pages received
  bool v_Interrompida = false;       // stopped by `continuar` or by the receiver before the last page
  std::optional<ErrorValue> v_Erro;  // the walk failed; what came before was handed over
  bool v_ErroServidor = false;       // v_Erro came in an "E" answer
  bool ok() const { return !v_Erro.has_value(); }
  bool completa() const { return ok() && !v_Interrompida; }
};

// Asked before every request; false stops the walk.
using t_Continuar = std::function<bool()>;

// Most names one walk of 2010 or 2007 takes in.
inline constexpr std::size_t c_MaxNomesLista = 200000;

// 2019 for `v_Usuario`. `v_Recebe` is handed each page's entries; false
// from it (it cannot keep them) stops the walk.
t_ResultadoLista f_ListaPermissoes(TfrCliente& v_Cliente, const std::string& v_Usuario,
                                   T_TipoSelecao v_TipoSelecao, const std::string& v_GrupoPadraoPermissoes,
                                   TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                   const std::function<bool(std::span<const T_RegUsrPermissoes>)>& v_Recebe);

// 2010 for `v_Usuario`: listing kind 2 until a page carries B = 0, then the
// listing starts again with kind 5 and zero resume values.
t_ResultadoLista f_ListaGruposRecepcao(TfrCliente& v_Cliente, const std::string& v_Usuario,
                                       TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                       const std::function<void(const std::string&)>& v_Recebe);

// 2007: the members of `v_Grupo`.
t_ResultadoLista f_ListaMembrosGrupo(TfrCliente& v_Cliente, const std::string& v_Grupo,
                                     TBotaoCancelar* v_BotaoCancelar, const t_Continuar& v_Continuar,
                                     const std::function<void(const std::string&)>& v_Recebe);

}  // namespace velmar
