#pragma once
// Fetching the automatic server configuration document over HTTP or HTTPS
// (QtNetwork): redirects are followed (never from https to http, at most
// 10), through a proxy when one is given, with the system's trusted
// certificates (plus an optional extra CA file), bounded in time and size.
// The wait services the event loop, as every wait of the engine does.
// "ftp://" addresses are not fetched yet: they give a clear error.
//
// For the connection:
//   auto proxy = f_ProxyDaBuscaConfigAutomatica(cfg, url, ProxyEnvironment::fromProcess());
//   ServidorConfigurado s = f_ServidorConfigAutomatica(cfg.v_Url, proxy, {cfg.v_Servidor, cfg.v_PortaTcp},
//                                                      logErro, {});
// which fetches, logs what failed and hands the text to the document reader
// (config/auto_config_document.h), falling back to the configured server.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "config/auto_config_document.h"
#include "config/config_record.h"
#include "transport/system_proxy.h"

namespace velmar {

struct OpcoesBuscaDocumento {
  int tempoLimiteMs = 30000;                   // the whole fetch, redirects included
  std::size_t tamanhoMaximo = 1024 * 1024;     // the document is a few lines
  std::optional<ProxyServer> proxy;            // none: direct
  std::string arquivoCertificadosCa;           // PEM file of extra trusted CAs; empty: the system's only
  std::function<bool()> cancelado;             // polled while waiting (the cancel button)
};

struct ResultadoBuscaDocumento {
  std::optional<std::string> documento;  // the body as sent (Windows-1252 text)
  std::string erro;                      // why there is none; never holds credentials
};

// The agent the fetch announces, as the servers that publish the document expect.
inline constexpr const char* kAgenteBuscaConfig = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)";

// One GET of `url`. Needs a QCoreApplication on the calling thread.
ResultadoBuscaDocumento f_BuscaDocumentoConfigAutomatica(const std::string& url,
                                                         const OpcoesBuscaDocumento& opcoes);

// The proxy for the fetch, as configured: none unless v_UsarProxy ≠ 0 and
// v_UsarProxyObter; v_UsarProxy 1 the configured proxy (port 8080 when its
// port is not a number; its user and password when set); 2 the system's
// proxy for the URL (system_proxy.h; may throw ErroProxySistema).
std::optional<ProxyServer> f_ProxyDaBuscaConfigAutomatica(const T_RegCfgCliente& cfg, const std::string& url,
                                                          const ProxyEnvironment& ambiente);

// Fetches the document named by v_Url (a trailing "/" gets the document's
// name) and reads the server from it; `logErro` gets why a fetch failed and
// the reader's fixed texts. `opcoes.proxy` is replaced by `proxy`.
ServidorConfigurado f_ServidorConfigAutomatica(const std::string& v_Url, const std::optional<ProxyServer>& proxy,
                                               const ServidorConfigurado& configurado,
                                               const std::function<void(const std::string&)>& logErro,
                                               OpcoesBuscaDocumento opcoes);

}  // namespace velmar
