/*
 * Reads "/ID:" and "/SA:" from the program's arguments into the script's identification, and
 * builds and starts a new instance of the client. Both f_SeparaIdentificacao and
 * p_LeIdentificacaoParametros go through semAspas and partes, then trim and upper-case the pieces
 * the same way. When "/ID:" carries an empty password, linhaDoPipe reads it from standard input.
 * p_AtivaVelmarCl produces exactly that case: it passes "/ID:user,,context" and writes the
 * password and a newline to the new instance's input.
 */
#include "config/command_line_logon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/program_launch.h"
#include "common/utf8_text.h"
#include "config/config_startup.h"

namespace velmar {
namespace {

// Cap on the line read from a pipe. Characters past 1024 are dropped, but reading goes on to the
// newline, so the rest of the line is still consumed.
constexpr std::size_t c_MaxSenha = 1024;

// Only `arg` is upper-cased, so `option` must be written in capitals. For example, "/id:ana"
// matches "/ID:", and an argument shorter than the option never matches.
bool startsWithOption(std::string_view arg, std::string_view option) {
  if (arg.size() < option.size()) return false;
  for (std::size_t i = 0; i < option.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(arg[i])) != option[i]) return false;
  return true;
}

// Where the parts of an "/ID:" value lie in it, before upper-casing (which
// keeps the separators where they are).
struct Partes {
  std::string_view usuario, senha, contexto;
};

// Each quote is removed on its own, so an unmatched quote at either end is also dropped. The
// result is still a view into the same bytes, which blank needs in order to find them.
std::string_view semAspas(std::string_view v) {
  if (!v.empty() && v.front() == '"') v.remove_prefix(1);
  if (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return v;
}

// Examples: "ana,pw ctx" gives "ana", "pw" and "ctx". In "ana,,ctx" the password stops at the
// second comma, so it is empty and the context is "ctx". With no comma at all, the whole value is
// the user.
Partes partes(std::string_view v) {
  Partes p;
  const std::size_t virgula = v.find(',');
  if (virgula == std::string_view::npos) {
    p.usuario = v;
    return p;
  }
  p.usuario = v.substr(0, virgula);
  const std::string_view resto = v.substr(virgula + 1);
  const std::size_t fim = resto.find_first_of(" ,");
  p.senha = resto.substr(0, fim);
  if (fim != std::string_view::npos) p.contexto = resto.substr(fim + 1);
  return p;
}

// Only blanks are trimmed. The password never goes through here: it is upper-cased but not
// trimmed.
std::string aparado(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return upperText(s);
}

// Overwrites the bytes of `part` (a view into `arg`) in place.
void blank(char* arg, std::string_view part) {
  // The view's offset from `arg` locates the bytes to overwrite. An empty part writes nothing.
  if (!part.empty()) std::memset(arg + (part.data() - arg), '*', part.size());
}

// The first line of a pipe; nothing when it is no pipe or ends empty.
std::optional<std::string> linhaDoPipe(int fd) {
  struct stat st {};
  // A terminal or a regular file gives nothing, so a start from a console never waits for input.
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  std::string linha;
  char c;
  for (;;) {
    // Reads one byte at a time, so nothing past the first newline is taken from the pipe.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    if (linha.size() < c_MaxSenha) linha.push_back(c);
  }
  // Drops a carriage return, so a line ended with CR LF gives the same password as one ended with
  // LF.
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  if (linha.empty()) return std::nullopt;
  return linha;
}

}  // namespace

IdentificacaoParametro f_SeparaIdentificacao(std::string_view valor) {
  const Partes p = partes(semAspas(valor));
  return {aparado(p.usuario), upperText(p.senha), aparado(p.contexto)};
}

void p_LeIdentificacaoParametros(int argc, char** argv, T_Script& script, int entrada) {
  bool semSenha = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    const std::string_view a = arg;
    if (startsWithOption(a, "/ID:")) {
      const Partes p = partes(semAspas(a.substr(4)));
      t_ScriptIdentificacao& id = script.Identificacao();
      id.v_Ativa = true;
      id.v_Usuario = aparado(p.usuario);
      id.v_Senha = upperText(p.senha);
      id.v_Contexto = aparado(p.contexto);
      script.v_IdParam = true;
      // Only the last "/ID:" decides this. Without any "/ID:" the flag stays false and the pipe is
      // never read.
      semSenha = p.senha.empty();
      blank(arg, p.senha);
    } else if (startsWithOption(a, "/SA:")) {
      const std::string_view senha = semAspas(a.substr(4));
      script.Identificacao().v_SenhaAlternativa = upperText(senha);
      blank(arg, senha);
    }
  }
  if (!semSenha) return;
  // The line from the pipe is stored as it is, without the upper-casing applied to a password
  // given in the argument.
  if (const std::optional<std::string> senha = linhaDoPipe(entrada)) script.Identificacao().v_Senha = *senha;
}

bool f_PartidaSimples(const std::vector<std::string>& argumentos) {
  for (const std::string& a : argumentos) {
    if (startsWithOption(a, "/SCRIPT:") || startsWithOption(a, "/ID:")) return false;
    // Any non-empty argument whose first character is none of these counts as a script name, so
    // the start is not plain.
    if (!a.empty() && std::string_view("*/<>?").find(a.front()) == std::string_view::npos) return false;
  }
  return !f_LeOpcoesConfiguracao(argumentos).v_SomenteConfigurar;
}

std::vector<std::string> f_ArgumentosNovaInstancia(const NovaInstancia& nova) {
  std::string programa = nova.programa;
  if (programa.empty()) {
    std::error_code ec;
    // On failure `ec` is set and the path is empty, so argv[0] becomes an empty string.
    programa = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
  std::vector<std::string> argv{programa};
  // The empty field between the two commas is what makes the new instance read its password from
  // the pipe.
  if (!nova.usuario.empty()) argv.push_back("/ID:" + nova.usuario + ",," + nova.contexto);
  if (!nova.arquivoConfiguracao.empty()) argv.push_back("/CFG:" + nova.arquivoConfiguracao);
  return argv;
}

int p_AtivaVelmarCl(const NovaInstancia& nova) {
  const std::vector<std::string> argv = f_ArgumentosNovaInstancia(nova);
  if (nova.usuario.empty()) return f_ExecutaPrograma(argv);
  // The trailing newline ends the line that linhaDoPipe reads on the other side.
  return f_ExecutaComEntrada(argv, nova.senha + "\n");
}

}  // namespace velmar
