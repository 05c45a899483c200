#include "config/auto_config_document.h"

#include "common/profile_file.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

bool ehFtp(std::string_view url) { return profileUpper(url.substr(0, 6)) == "FTP://"; }

std::string aparar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string f_UrlDocumentoConfigAutomatica(std::string_view url) {
  std::string u(url);
  if (!u.empty() && u.back() == '/') u += ehFtp(url) ? "$velmarioncfg.ini" : "velmarion_cliente.cfg";
  return u;
}

ServidorConfigurado f_ServidorDoDocumento(std::string_view url, const std::optional<std::string>& documento,
                                          const ServidorConfigurado& configurado,
                                          const std::function<void(const std::string&)>& logErro) {
  auto log = [&](const char* texto) {
    if (logErro) logErro(texto);
  };
  ServidorConfigurado r = configurado;
  if (ehFtp(url)) {
    // A failed fetch keeps the configured server. An absent or empty profile value likewise keeps
    // that configured field.
    if (!documento) {
      log("Erro na configuracao automatica do servidor. Assumida configuracao manual");
      return r;
    }
    const auto ini = ProfileFile::parse(*documento);
    if (const auto e = ini.value("Velmarion_Servidor", "Endereco"); e && !e->empty()) r.endereco = *e;
    if (const auto p = ini.value("Velmarion_Servidor", "Porta"); p && !p->empty()) r.porta = *p;
    return r;
  }

  bool achou = false;
  std::string endereco, porta;
  if (documento) {
    static constexpr std::string_view kMarca = "(VELMARION_SERVER=";
    const std::string& d = *documento;
    std::size_t inicio = 0;
    // Scans line by line, and the first line holding the marker in any case wins. fim is clamped
    // to the text's end so a last line without a newline is still read.
    while (inicio <= d.size() && !achou) {
      const std::size_t fim = std::min(d.find('\n', inicio), d.size());
      const std::string_view linha = std::string_view(d).substr(inicio, fim - inicio);
      const auto at = profileUpper(linha).find(kMarca);
      if (at != std::string::npos) {
        // Text after ")" is dropped. "(velmarion_server= host , 7000)" gives address "host" and
        // port "7000". Without a comma only the address is set.
        std::string_view resto = linha.substr(at + kMarca.size());
        resto = resto.substr(0, resto.find(')'));
        const auto virgula = resto.find(',');
        endereco = aparar(resto.substr(0, virgula));
        if (virgula != std::string_view::npos) porta = aparar(resto.substr(virgula + 1));
        achou = true;
      }
      inicio = fim + 1;
    }
    // The [Servidor] section with key PortaTcp is consulted only when [Velmarion_Servidor] gives
    // no address. Either field being non-empty counts as found.
    if (!achou) {
      const auto ini = ProfileFile::parse(d);
      endereco = ini.read("Velmarion_Servidor", "Endereco");
      porta = ini.read("Velmarion_Servidor", "Porta");
      if (endereco.empty()) {
        endereco = ini.read("Servidor", "Endereco");
        porta = ini.read("Servidor", "PortaTcp");
      }
      achou = !endereco.empty() || !porta.empty();
      endereco = toWindows1252(endereco);
      porta = toWindows1252(porta);
    }
  }
  // An address of "?" is treated the same as no server at all.
  if (!achou || endereco == "?") {
    log("Erro na configuracao automatica do servidor (Nao encontrada string na URL). Assumida configuracao manual");
    return r;
  }
  if (!endereco.empty()) r.endereco = fromWindows1252(endereco);
  if (!porta.empty()) r.porta = fromWindows1252(porta);
  return r;
}

}  // namespace velmar
