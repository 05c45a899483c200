#pragma once
// The automatic server configuration document: where to fetch it from and
// what server it names. Fetching it is the connection's business; this only
// reads what was fetched.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// The URL to fetch: one ending in "/" gets the document name
// ("velmarion_cliente.cfg", or "$velmarioncfg.ini" for "ftp://").
std::string f_UrlDocumentoConfigAutomatica(std::string_view url);

struct ServidorConfigurado {
  std::string endereco;
  std::string porta;
};

// The server the fetched document names, falling back to `configurado` for
// what it does not give. `documento` is the fetched text (Windows-1252), or
// nothing when the fetch failed. The error log gets the fixed texts when the
// document names no server or could not be fetched.
ServidorConfigurado f_ServidorDoDocumento(std::string_view url, const std::optional<std::string>& documento,
                                          const ServidorConfigurado& configurado,
                                          const std::function<void(const std::string&)>& logErro);

}  // namespace velmar
