#pragma once
// Linking a file already stored on the server to further addressees
// ("TrLinkArquivo", 2107): after a transmission to several destinations, and
// when a received file is forwarded. The server answers per addressee.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/error_value.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;

// An addressee the file was not linked to, and why.
struct t_ErroLink {
  std::string v_Destino;
  ErrorValue v_Erro;
  friend bool operator==(const t_ErroLink&, const t_ErroLink&) = default;
};

// The codes of a destination list: items separated by ";", "," "|" or
// blanks, trimmed, empty items dropped.
std::vector<std::string> f_SeparaDestinos(std::string_view v_Texto);

// Links the stored file `v_IsnArquivo` (its name, the folder dropped; its
// packed DOS date; its size) to `v_Destinos`, in calls of at most 50
// addressees on the control connection. Each addressee the server refuses is
// reported through the engine's error handler and returned. A call refused
// as a whole, or an answer that holds fewer records than addressees sent,
// counts for each addressee it left without an answer (reported once). A
// cancelled call ends the link: the addressees not yet linked are returned
// with the cancellation.
std::vector<t_ErroLink> p_LinkArquivo(TfrCliente& v_Cliente, std::int32_t v_IsnArquivo,
                                      std::string_view v_NomeArquivo, std::uint32_t v_DataArquivo,
                                      std::uint64_t v_TamArquivo, const std::vector<std::string>& v_Destinos,
                                      TBotaoCancelar* v_BotaoCancelar);

}  // namespace velmar
