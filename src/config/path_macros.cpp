/*
 * Works out this user's folders from the XDG variables and the home folder, then expands
 * configured path macros against them through one ordered table, ignoring case and turning "\"
 * into "/". A folder a sender suggests goes through that expansion and is kept only when it
 * resolves inside the configured reception, receipts or message folders. f_PastasPlataforma runs
 * first, since every other function takes its PastasPlataforma. Folder creation counts as
 * successful only when createPrivateFolder returns 0.
 */
#include "config/path_macros.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/message_box.h"
#include "common/private_files.h"

namespace velmar {
namespace fs = std::filesystem;
namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Returns the first position at or after `from` where `what` matches, ignoring ASCII case:
// findNoCase("a<temp>b", "<TEMP>", 0) gives 1. An empty `what` never matches, so the replacement
// loop always ends.
std::size_t findNoCase(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty() || text.size() < what.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && upperAscii(text[i + k]) == upperAscii(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = upperAscii(c);
  return out;
}

// Every occurrence replaced once; the search resumes after the replacement.
void replaceAllNoCase(std::string& text, std::string_view macro, std::string_view replacement) {
  std::size_t at = 0;
  while ((at = findNoCase(text, macro, at)) != std::string::npos) {
    text.replace(at, macro.size(), replacement);
    // Skipping past the inserted text means a replacement that contains its own macro is not
    // expanded again, which keeps each pass finite.
    at += replacement.size();
  }
}

// Strips every trailing "\" or "/" but keeps at least one character: "/data//" becomes "/data" and
// "/" stays "/".
std::string withoutTrailingSeparator(std::string s) {
  while (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// With XDG_DATA_HOME unset and home "/home/u", the "/.local/share" call gives
// "/home/u/.local/share".
std::string xdgFolder(const char* variable, const std::string& home, const char* fallback) {
  const char* v = std::getenv(variable);
  // The XDG rules ignore relative values.
  if (v && v[0] == '/') return withoutTrailingSeparator(v);
  return home + fallback;
}

// Tries an absolute $HOME first, then the effective user's password entry, then "/". The
// password-entry folder is returned as stored, with no separators trimmed.
std::string homeFolder() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return withoutTrailingSeparator(h);
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

constexpr std::string_view kRecibosPadrao = "<LocalData>\\Recibos";

}  // namespace

PastasPlataforma f_PastasPlataforma() {
  const std::string home = homeFolder();
  PastasPlataforma p;
  p.localAppData = xdgFolder("XDG_DATA_HOME", home, "/.local/share");
  p.roamingAppData = xdgFolder("XDG_CONFIG_HOME", home, "/.config");
  const std::string cache = xdgFolder("XDG_CACHE_HOME", home, "/.cache");
  p.dadosLocais = p.localAppData + "/Velmarion";
  p.dadosRoaming = p.roamingAppData + "/Velmarion";
  p.temporaria = cache + "/Velmarion/tmp";
  p.windows = p.dadosLocais;
  p.sistema = p.dadosLocais;
  std::error_code ec;
  // The executable's folder comes from the /proc link; when the link cannot be read, <<PROGRAMA>>
  // expands to ".".
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  p.programa = ec ? std::string(".") : withoutTrailingSeparator(exe.parent_path().string());
  // The shared folder is used only when it exists and is writable. Otherwise <CommonData> and
  // <CommonAppData> fall back to the per-user data folders.
  if (::access("/var/lib/velmarion", W_OK) == 0 && fs::is_directory("/var/lib/velmarion", ec)) {
    p.commonAppData = "/var/lib";
    p.dadosComuns = "/var/lib/velmarion";
  } else {
    p.commonAppData = p.localAppData;
    p.dadosComuns = p.dadosLocais;
  }
  return p;
}

std::string f_ExpandeMacros(std::string_view texto, const PastasPlataforma& pastas, std::string_view dirRecibos) {
  std::string recibos(dirRecibos);
  // A receipts folder that names a receipts macro would point back at itself, so the default built
  // on <LocalData> is used instead.
  if (findNoCase(recibos, "<RECIBO>", 0) != std::string::npos ||
      findNoCase(recibos, "<RECIBOS>", 0) != std::string::npos)
    recibos = kRecibosPadrao;
  // Stripping trailing separators makes "<TEMP>\x" yield exactly one separator before "x".
  recibos = withoutTrailingSeparator(recibos);
  const std::string temp = withoutTrailingSeparator(pastas.temporaria);
  const std::string windows = withoutTrailingSeparator(pastas.windows);
  const std::string sistema = withoutTrailingSeparator(pastas.sistema);
  const std::string programa = withoutTrailingSeparator(pastas.programa);

  // Order matters here. The "<<...>>" forms run before the "<...>" forms, otherwise "<TEMP>" would
  // match inside "<<TEMP>>" and leave stray brackets. Later entries also expand text that earlier
  // ones inserted. Example, with dadosLocais "/home/u/.local/share/Velmarion" and the default
  // receipts folder: "<Recibos>\x" becomes "<LocalData>\Recibos\x", then
  // "/home/u/.local/share/Velmarion\Recibos\x", and the slash step gives
  // ".../Velmarion/Recibos/x".
  const std::pair<std::string_view, std::string_view> macros[] = {
      {"<<TEMP>>", temp},
      {"<<WINDOWS>>", windows},
      {"<<SYSTEM>>", sistema},
      {"<<PROGRAMA>>", programa},
      {"<<RECIBO>>", recibos},
      {"<<RECIBOS>>", recibos},
      {"<TEMP>", temp},
      {"<WINDOWS>", windows},
      {"<SYSTEM>", sistema},
      {"<PROGRAMA>", programa},
      {"<RECIBO>", recibos},
      {"<RECIBOS>", recibos},
      {"<LocalAppData>", pastas.localAppData},
      {"<CommonAppData>", pastas.commonAppData},
      {"<RoamingAppData>", pastas.roamingAppData},
      {"<ProgramData>", pastas.commonAppData},
      {"<AppData>", pastas.roamingAppData},
      {"<LocalData>", pastas.dadosLocais},
      {"<CommonData>", pastas.dadosComuns},
      {"<RoamingData>", pastas.dadosRoaming},
  };
  std::string out(texto);
  for (const auto& [macro, replacement] : macros) replaceAllNoCase(out, macro, replacement);
  for (auto& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool f_EhMacroRecibo(std::string_view texto) {
  const std::string u = upper(texto);
  // Compares the whole text, so "<RECIBO>\x" gives false.
  return u == "<<RECIBO>>" || u == "<<RECIBOS>>" || u == "<RECIBO>" || u == "<RECIBOS>";
}

std::string f_DirMacro(std::string_view macro, const PastasPlataforma& pastas, const T_RegCfgCliente& cfg) {
  const std::string u = upper(macro);
  const std::string_view* pick = nullptr;
  const std::string_view recibos = cfg.v_DirRecibos, msgTx = cfg.v_DirMsgTx, msgRx = cfg.v_DirMsgRx,
                         recepcao = cfg.v_DirPadraoRx;
  // Compares the upper-cased text, so "<<msgtx>>" picks v_DirMsgTx; any other macro gets the
  // reception folder.
  if (f_EhMacroRecibo(u)) pick = &recibos;
  else if (u == "<<MSGTX>>") pick = &msgTx;
  else if (u == "<<MSGRX>>") pick = &msgRx;
  else pick = &recepcao;
  return f_ExpandeMacros(*pick, pastas, cfg.v_DirRecibos);
}

bool f_PastaDentroDe(const std::string& pasta, const std::vector<std::string>& permitidas) {
  auto local = [](std::string nome) {
    for (auto& c : nome)
      if (c == '\\') c = '/';
    return fs::path(nome);
  };
  const fs::path pedido = local(pasta);
  if (pasta.empty() || !pedido.is_absolute()) return false;
  std::error_code ec;
  // weakly_canonical follows the links of the part that exists and resolves
  // ".." in the rest, which is what opening a file there would do.
  const fs::path real = fs::weakly_canonical(pedido, ec);
  if (ec) return false;
  for (const std::string& permitida : permitidas) {
    const fs::path base = local(permitida);
    if (permitida.empty() || !base.is_absolute()) continue;
    const fs::path baseReal = fs::weakly_canonical(base, ec);
    if (ec) continue;
    // lexically_relative gives "." when the folder is the base itself and a path starting with
    // ".." when it lies outside. Example: with base "/home/u/rx", the request "/home/u/rx/../etc"
    // resolves to "/home/u/etc", giving "../etc" and no match. An empty result also fails.
    const fs::path rel = real.lexically_relative(baseReal);
    if (!rel.empty() && *rel.begin() != "..") return true;
  }
  return false;
}

std::string f_PastaSugeridaRemetente(std::string_view sugerida, const PastasPlataforma& pastas,
                                     const T_RegCfgCliente& cfg, std::string_view pastaEscolhida) {
  // Built only when needed: the caller's choice with trailing separators stripped, or the expanded
  // reception folder.
  const auto padrao = [&] {
    return pastaEscolhida.empty() ? f_ExpandeMacros(cfg.v_DirPadraoRx, pastas, cfg.v_DirRecibos)
                                  : withoutTrailingSeparator(std::string(pastaEscolhida));
  };
  // Any text starting with "<" is handled as a macro. Unknown ones such as "<<TEMP>>" get the
  // fallback and are never expanded.
  if (!sugerida.empty() && sugerida.front() == '<') {
    const std::string u = upper(sugerida);
    if (f_EhMacroRecibo(u) || u == "<<MSGTX>>" || u == "<<MSGRX>>") return f_DirMacro(sugerida, pastas, cfg);
    return padrao();
  }
  std::vector<std::string> permitidas;
  for (const std::string* dono : {&cfg.v_DirPadraoRx, &cfg.v_DirRecibos, &cfg.v_DirMsgTx, &cfg.v_DirMsgRx})
    permitidas.push_back(f_ExpandeMacros(*dono, pastas, cfg.v_DirRecibos));
  std::string literal(sugerida);
  for (auto& c : literal)
    if (c == '\\') c = '/';
  if (f_PastaDentroDe(literal, permitidas))
    return withoutTrailingSeparator(fs::path(literal).lexically_normal().string());
  return padrao();
}

bool f_VerificaPasta(bool perguntar, const std::string& pasta, const Interacao& interacao) {
  // Surrounding spaces are ignored for the check and the creation, but the messages quote `pasta`
  // as given.
  std::string_view t = pasta;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::error_code ec;
  if (t.empty() || fs::is_directory(fs::path(std::string(t)), ec)) return true;
  const bool podeFalar = interacao.permitida && interacao.apresentador;
  // Without `perguntar`, or when no one may be asked, the folder is created without a question.
  if (perguntar && podeFalar) {
    const auto r = interacao.apresentador->show(
        "A pasta \"" + pasta + "\" n\u00E3o existe! Deseja criar essa pasta?", MessageKind::Question,
        "Caminho n\u00E3o encontrado", 322, MessageAlignment::Left);
    if (r != MessageResult::Yes) return false;
  }
  // The user's folders (reception, work, logs) are the user's alone.
  if (createPrivateFolder(fs::path(std::string(t))) == 0) return true;
  if (podeFalar)
    interacao.apresentador->show("N\u00E3o foi poss\u00EDvel criar a pasta \"" + pasta + "\"", MessageKind::Warning,
                                 "Aten\u00E7\u00E3o", 322, MessageAlignment::Centre);
  return false;
}

bool f_PreparaPastaTemporaria(const PastasPlataforma& pastas) {
  const fs::path temp = pastas.temporaria;
  if (createPrivateFolder(temp) != 0) return false;
  struct stat st {};
  // Another user's folder, or a link planted in its place, is not used.
  if (::lstat(temp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // The 07777 mask includes the setuid, setgid and sticky bits, so any extra bit also leads to a
  // chmod to exactly 0700. A failed chmod gives false.
  return (st.st_mode & 07777) == 0700 || ::chmod(temp.c_str(), 0700) == 0;
}

}  // namespace velmar
