/*
 * Prepares the data folders, reads the command-line options that name a configuration file or open
 * the configuration dialog, and settles which configuration and update files the run uses.
 * p_PreparaPastasDados may seed the default configuration file that f_EscolheArquivoConfiguracao
 * falls back to, and the result of f_LeOpcoesConfiguracao is the first input of
 * f_EscolheArquivoConfiguracao. The helpers at the top act only on ASCII letters and spaces, so
 * other UTF-8 bytes pass through unchanged.
 */
#include "config/config_startup.h"

#include <cerrno>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/profile_file.h"
#include "common/private_files.h"

namespace velmar {
namespace fs = std::filesystem;
namespace {

constexpr const char* kArquivoConfiguracao = "VelmarCl.ini";

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string aparar(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

bool comecaCom(std::string_view s, std::string_view prefixo) {
  // The prefix must already be upper case; only the argument's side is upper-cased.
  return s.size() >= prefixo.size() && upperAscii(s.substr(0, prefixo.size())) == prefixo;
}

bool ehNumeroNaoNegativo(const std::string& s) {
  // Nine digits at most keeps std::stol in range: 999999999 fits even a 32-bit long.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string f_ArquivoConfiguracaoPadrao(const PastasPlataforma& pastas) {
  return pastas.dadosRoaming + "/" + kArquivoConfiguracao;
}

bool p_PreparaPastasDados(const PastasPlataforma& pastas, const std::function<void(const std::string&)>& aviso) {
  std::error_code ec;
  createPrivateFolder(pastas.dadosLocais);
  const fs::path configs = fs::path(pastas.dadosLocais) / "Configs";
  if (!fs::is_directory(configs, ec)) {
    const fs::path modelo = fs::path(pastas.programa) / "Configs";
    // Cleared so that only the copy or the creation decides the check below.
    ec.clear();
    if (fs::is_directory(modelo, ec))
      fs::copy(modelo, configs, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
    else
      ec = std::error_code(createPrivateFolder(configs), std::generic_category());
    if (ec || !fs::is_directory(configs)) {
      if (aviso)
        aviso("Erro: n\u00E3o conseguiu criar pasta para configura\u00E7\u00F5es \"" + configs.string() + "\": ");
      return false;
    }
  }
  // Failures here are ignored; only "Configs" can stop the start-up.
  fs::create_directories(pastas.dadosComuns, ec);
  f_PreparaPastaTemporaria(pastas);

  const std::string arquivo = f_ArquivoConfiguracaoPadrao(pastas);
  if (!fs::exists(arquivo, ec)) {
    // Candidates are tried in order; break makes the first one that loads win, so the data-folder
    // copy is used only when the program folder has none. The copy is saved with mode 0600.
    for (const fs::path& candidato : {fs::path(pastas.programa) / kArquivoConfiguracao,
                                     fs::path(pastas.dadosLocais) / kArquivoConfiguracao}) {
      ProfileFile modelo;
      if (modelo.load(candidato) != ProfileFile::LoadStatus::Ok) continue;
      createPrivateFolder(fs::path(arquivo).parent_path());
      modelo.save(arquivo, 0600);
      break;
    }
  }
  return true;
}

OpcoesConfiguracao f_LeOpcoesConfiguracao(const std::vector<std::string>& argumentos) {
  OpcoesConfiguracao o;
  for (const auto& arg : argumentos) {
    std::optional<std::string> nome;
    // "/CONFIG:" and "/CFG:" are tested before "/C:" and the bare "/C", which would match them
    // all.
    if (comecaCom(arg, "/CONFIG:")) nome = arg.substr(8);
    else if (comecaCom(arg, "/CFG:")) nome = arg.substr(5);
    else if (comecaCom(arg, "/C:")) nome = arg.substr(3);
    else if (upperAscii(arg) == "/CHAVES") continue;
    else if (comecaCom(arg, "/C") && arg.find('/', 1) == std::string::npos) {
      std::string resto = aparar(std::string_view(arg).substr(2));
      bool especifica = false;
      if (!resto.empty() && (resto[0] == '=' || resto[0] == '#' || resto[0] == '$')) {
        // "=" and "#" ask for that page alone, while "$" opens the whole dialog; e.g. "/C=3" gives
        // page 3 alone, "/C$3" page 3 with the others, and "/C" page 0.
        especifica = resto[0] != '$';
        resto.erase(0, 1);
      }
      if (resto.empty() || ehNumeroNaoNegativo(resto)) {
        const long pagina = resto.empty() ? 0 : std::stol(resto);
        o.v_SomenteConfigurar = true;
        // A page above 11 gives page 0.
        o.v_AbaConfig = pagina > 11 ? 0 : static_cast<int>(pagina);
        o.v_CfgEspecifica = especifica;
        continue;
      }
      // Any other text is a file name, with its "=" or "#" already stripped: "/C=loja" names
      // "loja".
      nome = resto;
    } else {
      continue;  // other options, and paths, are read elsewhere
    }
    std::string n = aparar(*nome);
    if (n.size() > 255) n.resize(255);
    // Each name overwrites the last, so the rightmost one wins.
    o.arquivo = n;
  }
  return o;
}

EscolhaConfiguracao f_EscolheArquivoConfiguracao(const OpcoesConfiguracao& opcoes,
                                                 const std::optional<std::string>& arqConfigScript,
                                                 const PastasPlataforma& pastas,
                                                 const std::function<void(const std::string&)>& logErro,
                                                 const std::function<void(const std::string&)>& aviso) {
  // The optional start-up utility of the Windows installation cannot run here.
  const fs::path utilitario = fs::path(pastas.programa) / "VelmarCF.exe";
  std::error_code ec;
  if (fs::exists(utilitario, ec) && aviso)
    aviso("Erro ao chamar o utilit\u00E1rio " + utilitario.string() + ": " + std::to_string(ENOEXEC));

  EscolhaConfiguracao e;
  e.arquivo = f_ArquivoConfiguracaoPadrao(pastas);
  std::optional<std::string> nome = opcoes.arquivo;
  // An empty name from the command line still hides the script's name and leaves the default file.
  if (!nome && arqConfigScript && !arqConfigScript->empty()) nome = arqConfigScript;
  if (nome && !nome->empty()) {
    std::string n = *nome;
    for (auto& c : n)
      if (c == '\\') c = '/';
    fs::path p(n);
    // With no slash the name is taken in the common data folder: "filial" becomes
    // <dadosComuns>/filial.ini.
    if (n.find('/') == std::string::npos) p = fs::path(pastas.dadosComuns) / n;
    if (!p.has_extension()) p += ".ini";
    e.arquivo = p.string();
    // A missing file is only logged; it stays the chosen file.
    if (!fs::exists(p, ec) && logErro)
      logErro("N\u00E3o foi encontrado o arquivo de configura\u00E7\u00E3o alternativo passado no par\u00E2metro \r\"/CFG:" +
              *nome + "\". Assumida par\u00E2metros default.");
  }
  // E.g. "filial.ini" gives <dadosRoaming>/filial.ini.@#$, whatever folder the configuration file
  // is in.
  e.atualizacao = pastas.dadosRoaming + "/" + fs::path(e.arquivo).filename().string() + ".@#$";
  return e;
}

}  // namespace velmar
