/*
 * Fetches the automatic-configuration document with one QtNetwork GET and reduces the outcome to
 * either the body or an error text with the address's credentials removed.
 * f_BuscaDocumentoConfigAutomatica validates the address and sets the proxy, redirect policy and
 * extra CAs. It then waits on the reply while a size check may abort it.
 * f_ProxyDaBuscaConfigAutomatica picks the proxy from the configuration or from the system.
 * f_ServidorConfigAutomatica chains the fetch to the document reader.
 */
#include "transport/auto_config_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <memory>

#include "common/profile_file.h"
#include "common/event_wait.h"
#include "transport/tcp_port.h"

namespace velmar {
namespace {

bool ehFtp(const std::string& url) { return profileUpper(std::string_view(url).substr(0, 6)) == "FTP://"; }

// For messages: the address without user and password.
std::string semCredenciais(const QUrl& url) { return url.toDisplayString(QUrl::RemoveUserInfo).toStdString(); }

// Why a reply failed. Qt's own text may quote the address with its user and
// password, so an HTTP answer is told by its status, other failures with the
// address's credentials taken out of the text.
std::string motivo(const QNetworkReply& resposta, const QUrl& endereco) {
  // A non-zero HTTP status means the server answered, so its code and reason phrase make the
  // message, e.g. "HTTP 404 Not Found"; a status of 0 or none falls through to Qt's error text.
  const QVariant status = resposta.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() != 0)
    return "HTTP " + std::to_string(status.toInt()) + " " +
           resposta.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  QString texto = resposta.errorString();
  const QString limpo = endereco.toDisplayString(QUrl::RemoveUserInfo);
  // The address is replaced in its plain, encoded and display forms, since Qt's text may quote any
  // of them; afterwards the password, encoded and decoded, is masked wherever it still appears on
  // its own.
  for (const QString& forma : {endereco.toString(), QString::fromUtf8(endereco.toEncoded()), endereco.toDisplayString()})
    texto.replace(forma, limpo);
  for (const QString& segredo : {endereco.password(QUrl::FullyEncoded), endereco.password(QUrl::FullyDecoded)})
    if (!segredo.isEmpty()) texto.replace(segredo, "***");
  return texto.toStdString();
}

// Sets erro and returns nullopt for proxy kinds this fetch cannot use; Socks5 and Socks5h both map
// to Qt's SOCKS5 proxy.
std::optional<QNetworkProxy> proxyQt(const ProxyServer& p, std::string& erro) {
  QNetworkProxy::ProxyType tipo = QNetworkProxy::HttpProxy;
  switch (p.kind) {
    case ProxyKind::Http: tipo = QNetworkProxy::HttpProxy; break;
    case ProxyKind::Socks5:
    case ProxyKind::Socks5h: tipo = QNetworkProxy::Socks5Proxy; break;
    case ProxyKind::Https:
    case ProxyKind::Socks4:
    case ProxyKind::Socks4a:
      erro = "O proxy " + p.describe() + " não serve para obter a configuração automática por HTTP";
      return std::nullopt;
  }
  QNetworkProxy proxy(tipo, QString::fromStdString(p.host), p.port, QString::fromStdString(p.user),
                      QString::fromStdString(p.password));
  // The proxy resolves names, as the SOCKS5 "h" form asks; HTTP proxies always do.
  if (p.kind == ProxyKind::Socks5) proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
  return proxy;
}

}  // namespace

ResultadoBuscaDocumento f_BuscaDocumentoConfigAutomatica(const std::string& url,
                                                         const OpcoesBuscaDocumento& opcoes) {
  ResultadoBuscaDocumento r;
  if (ehFtp(url)) {
    r.erro = "Configuração automática por FTP ainda não disponível nesta versão: use um endereço http:// ou https://";
    return r;
  }
  const QUrl endereco(QString::fromStdString(url), QUrl::StrictMode);
  const QString esquema = endereco.scheme().toLower();
  // Only valid http or https addresses that have a host go on; the message shows the address
  // without user and password.
  if (!endereco.isValid() || endereco.host().isEmpty() || (esquema != "http" && esquema != "https")) {
    r.erro = "Endereço inválido para a configuração automática: " + semCredenciais(endereco);
    return r;
  }
  const std::string nome = semCredenciais(endereco);
  if (esquema == "https" && !QSslSocket::supportsSsl()) {
    r.erro = "HTTPS não disponível nesta estação para obter " + nome;
    return r;
  }

  QNetworkAccessManager rede;
  if (opcoes.proxy) {
    const auto proxy = proxyQt(*opcoes.proxy, r.erro);
    if (!proxy) return r;
    rede.setProxy(*proxy);
  } else {
    // With no proxy given, the manager is told to use none rather than any application-wide
    // default.
    rede.setProxy(QNetworkProxy::NoProxy);
  }
  QNetworkRequest pedido(endereco);
  pedido.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kAgenteBuscaConfig));
  // Redirects are followed except from https to http, up to 10 of them.
  pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  pedido.setMaximumRedirectsAllowed(10);
  // AlwaysNetwork bypasses any cached copy, so every call reaches the server.
  pedido.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (!opcoes.arquivoCertificadosCa.empty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Fails when no certificate could be loaded from the file; the system's defaults are kept and
    // the extra CAs are added to them.
    if (!tls.addCaCertificates(QString::fromStdString(opcoes.arquivoCertificadosCa))) {
      r.erro = "Não foi possível ler os certificados de " + opcoes.arquivoCertificadosCa;
      return r;
    }
    pedido.setSslConfiguration(tls);
  }

  // The unique_ptr owns the reply; it is destroyed before the manager, which was declared earlier.
  std::unique_ptr<QNetworkReply> resposta(rede.get(pedido));
  bool grandeDemais = false;
  // Runs on every header change and every arrival of data. The reply is aborted when either the
  // buffered bytes or the declared Content-Length exceed tamanhoMaximo; with the default 1 MiB, a
  // Content-Length of 2000000 aborts at the headers. grandeDemais records the cause and prevents a
  // second abort.
  auto confereTamanho = [&] {
    const QVariant declarado = resposta->header(QNetworkRequest::ContentLengthHeader);
    const bool excede = resposta->bytesAvailable() > static_cast<qint64>(opcoes.tamanhoMaximo) ||
                        (declarado.isValid() && declarado.toULongLong() > opcoes.tamanhoMaximo);
    // A redirection's own body does not count: only the document's.
    const int status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (excede && !(status >= 300 && status < 400) && !grandeDemais) {
      grandeDemais = true;
      resposta->abort();
    }
  };
  QObject::connect(resposta.get(), &QNetworkReply::metaDataChanged, confereTamanho);
  QObject::connect(resposta.get(), &QNetworkReply::readyRead, confereTamanho);

  bool cancelado = false;
  // The cancel callback is polled on each check; terminou is false only when tempoLimiteMs ran out
  // before the reply finished or a cancel came.
  const bool terminou = waitUntil(
      [&] {
        cancelado = opcoes.cancelado && opcoes.cancelado();
        return resposta->isFinished() || cancelado;
      },
      opcoes.tempoLimiteMs);
  // A reply still running after a timeout or a cancel is aborted here so it does not go on.
  if (!resposta->isFinished()) resposta->abort();

  // The order matters: an abort from the size check or a cancel also leaves an error on the reply,
  // so those causes are tested before the reply's own error.
  if (grandeDemais) {
    r.erro = "Documento de configuração automática maior que " + std::to_string(opcoes.tamanhoMaximo) +
             " bytes em " + nome;
  } else if (cancelado) {
    r.erro = "Obtenção da configuração automática cancelada";
  } else if (!terminou) {
    r.erro = "Tempo esgotado ao obter " + nome;
  } else if (resposta->error() != QNetworkReply::NoError) {
    r.erro = "Erro ao obter " + nome + ": " + motivo(*resposta, endereco);
  } else {
    const QByteArray corpo = resposta->readAll();
    // The body is copied byte for byte, with no text conversion.
    r.documento = std::string(corpo.constData(), static_cast<std::size_t>(corpo.size()));
  }
  return r;
}

std::optional<ProxyServer> f_ProxyDaBuscaConfigAutomatica(const T_RegCfgCliente& cfg, const std::string& url,
                                                          const ProxyEnvironment& ambiente) {
  // v_UsarProxy 0, or a proxy that is not meant for fetching, means a direct fetch.
  if (cfg.v_UsarProxy == 0 || !cfg.v_UsarProxyObter) return std::nullopt;
  if (cfg.v_UsarProxy == 1) {
    ProxyServer p;
    p.kind = cfg.v_TipoProxy == t_ProxySocks4 ? ProxyKind::Socks4 : ProxyKind::Http;
    p.host = cfg.v_ServProxy;
    const std::uint16_t porta = tcpPortFromText(cfg.v_PortaProxy);
    // A port text that tcpPortFromText turns into 0 falls back to 8080.
    p.port = porta != 0 ? porta : 8080;
    p.user = cfg.v_UsuarioProxy;
    p.password = cfg.v_SenhaProxy;
    return p;
  }
  // Any other v_UsarProxy value asks the system for the URL's scheme, host and port; the port
  // defaults to 443 for https and to 80 otherwise.
  const QUrl endereco(QString::fromStdString(url));
  const std::string esquema = endereco.scheme().toLower().toStdString();
  const int porta = endereco.port(esquema == "https" ? 443 : 80);
  return f_ProxyDoSistema(ambiente, esquema, endereco.host().toStdString(), static_cast<std::uint16_t>(porta));
}

ServidorConfigurado f_ServidorConfigAutomatica(const std::string& v_Url, const std::optional<ProxyServer>& proxy,
                                               const ServidorConfigurado& configurado,
                                               const std::function<void(const std::string&)>& logErro,
                                               OpcoesBuscaDocumento opcoes) {
  // opcoes is a by-value copy, so replacing its proxy leaves the caller's options untouched.
  const std::string url = f_UrlDocumentoConfigAutomatica(v_Url);
  opcoes.proxy = proxy;
  const ResultadoBuscaDocumento busca = f_BuscaDocumentoConfigAutomatica(url, opcoes);
  // Only a failed fetch is logged here; the reader still receives the empty document and decides
  // the fallback itself.
  if (!busca.documento && logErro) logErro(busca.erro);
  return f_ServidorDoDocumento(url, busca.documento, configurado, logErro);
}

}  // namespace velmar
