#pragma once
// The servers a connection loop tries: entries separated by "|", each with an
// optional port after "#"; an entry without one takes the port at the same
// position of the port list, else the port list's first element.

#include <string>
#include <vector>

namespace velmar {

struct t_ServidorPorta {
  std::string v_Servidor;
  std::string v_Porta;
  friend bool operator==(const t_ServidorPorta&, const t_ServidorPorta&) = default;
};

// Blank entries are skipped; blanks around names and ports are removed.
std::vector<t_ServidorPorta> f_ListaServidores(const std::string& v_Servidores,
                                               const std::string& v_Portas);

}  // namespace velmar
