// Logs on from its command line as the client does and reports what it got
// into the file named by $VELMAR_PROBE_REPORT: the user, password and
// context, and its own command line before and after reading it.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "config/command_line_logon.h"

namespace {

std::string commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string before = commandLine();
  velmar::T_Script script;
  velmar::p_LeIdentificacaoParametros(argc, argv, script);
  const std::string after = commandLine();
  const char* report = std::getenv("VELMAR_PROBE_REPORT");
  if (report == nullptr) return 2;
  const auto& id = script.Identificacao();
  std::ofstream(report) << "user=" << id.v_Usuario << "\npassword=" << id.v_Senha << "\ncontext=" << id.v_Contexto
                        << "\nidparam=" << script.v_IdParam << "\nbefore=" << before << "\nafter=" << after << "\n";
  return 0;
}
