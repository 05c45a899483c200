/*
 * Splits the server and port lists and pairs each named server with its port.
 */
#include "session/server_list.h"

#include "common/text_routines.h"

namespace velmar {
namespace {

// The result always has at least one part, and an empty text gives one empty part, so
// portas.front() below always exists.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(f_Texto(text.substr(start, end - start)));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<t_ServidorPorta> f_ListaServidores(const std::string& v_Servidores,
                                               const std::string& v_Portas) {
  const std::vector<std::string> portas = split(v_Portas, '|');
  const std::vector<std::string> entradas = split(v_Servidores, '|');
  std::vector<t_ServidorPorta> lista;
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    const std::string& entrada = entradas[i];
    const auto hash = entrada.find('#');
    std::string servidor = f_Texto(entrada.substr(0, hash));
    if (servidor.empty()) continue;
    std::string porta = hash == std::string::npos ? std::string() : f_Texto(entrada.substr(hash + 1));
    // i also counts skipped blank entries, so positions follow the raw list. Example: "a#21|b| |c"
    // with "80|90" gives a:21, b:90 and c:80, because c's index 3 is past the two ports.
    if (porta.empty() && i < portas.size()) porta = portas[i];
    if (porta.empty()) porta = portas.front();
    lista.push_back({std::move(servidor), std::move(porta)});
  }
  return lista;
}

}  // namespace velmar
