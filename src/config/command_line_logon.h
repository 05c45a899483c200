#pragma once
// Logging on from the command line: "/ID:" (user, password, context) and
// "/SA:" (alternative password), and the start of another instance of the
// client ("Nova Janela") that logs on as the same user and context.
//
// A password never travels among another instance's arguments, which any
// local user can read: the new instance gets "/ID:user,,context" and the
// password as the first line of its standard input, an inherited pipe. A
// password that a user did type after "/ID:" is blanked in the argument
// memory once read.

#include <string>
#include <string_view>
#include <vector>

#include "config/script_state.h"

namespace velmar {

struct IdentificacaoParametro {
  std::string usuario;
  std::string senha;
  std::string contexto;
};

// The value after "/ID:", upper-cased, a leading and a trailing double quote
// removed: "user,password context", "user,password,context" or "user". The
// password is what lies between the first "," and the first blank or the
// next ","; the context is what follows.
IdentificacaoParametro f_SeparaIdentificacao(std::string_view valor);

// Reads "/ID:" and "/SA:" (letter case ignored) from the program's own
// arguments into the script's identification (v_Ativa set) and sets
// v_IdParam. When "/ID:" brings no password and `entrada` is a pipe, the
// password is its first line, taken as it is (it is the password another
// instance logged on with). Every password character in `argv` is
// overwritten, so the process's command line no longer shows it: call this
// before anything copies the arguments (the Qt application object does).
void p_LeIdentificacaoParametros(int argc, char** argv, T_Script& script, int entrada = 0);

// A plain start: no script named ("/SCRIPT:", or a first argument that is
// not an option), no "/ID:", and not the configuration dialog alone ("/C").
// Only a plain start hands over to an instance already running.
bool f_PartidaSimples(const std::vector<std::string>& argumentos);

struct NovaInstancia {
  std::string programa;             // the executable; empty: this program's own
  std::string usuario;              // empty when not logged on
  std::string senha;
  std::string contexto;
  std::string arquivoConfiguracao;  // passed as "/CFG:" when not empty
};

// The argument vector of the new instance: the program, "/ID:user,,context"
// when logged on, "/CFG:file" when a configuration file is named.
std::vector<std::string> f_ArgumentosNovaInstancia(const NovaInstancia& nova);

// Starts the new instance, the password on its standard input. 0 or the
// errno of the failed start; the caller then warns
// "Não conseguiu executar programa \"velmarcl\"".
int p_AtivaVelmarCl(const NovaInstancia& nova);

}  // namespace velmar
