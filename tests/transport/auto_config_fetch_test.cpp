#include "transport/auto_config_fetch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

#include "../support/loopback_peer.h"
#include "../support/poll_until.h"
#include "../support/qt_app.h"
#include "../support/temp_folder.h"

namespace velmar {
namespace {

// A tiny HTTP/1.0 server on 127.0.0.1 running in the test's event loop. It
// answers each request by its target (a path, or an absolute URL when it is
// asked as a proxy) and keeps the requests it got.
class TinyHttpServer {
 public:
  struct Answer {
    std::string status = "200 OK";
    std::string headers;
    std::string body;
    bool silent = false;  // never answers
  };

  TinyHttpServer() {
    test::qtApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onRead(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  int port() const { return server_.serverPort(); }
  std::map<std::string, Answer> routes;
  std::vector<std::string> requests;  // the head of each request

 private:
  void onRead(QTcpSocket* s) {
    std::string& head = pending_[s];
    head += s->readAll().toStdString();
    const auto end = head.find("\r\n\r\n");
    if (end == std::string::npos) return;
    requests.push_back(head.substr(0, end));
    const auto sp1 = head.find(' ');
    const std::string target = head.substr(sp1 + 1, head.find(' ', sp1 + 1) - sp1 - 1);
    pending_.erase(s);
    const auto it = routes.find(target);
    const Answer a = it != routes.end() ? it->second : Answer{"404 Not Found", "", "nada"};
    if (a.silent) return;
    const std::string reply = "HTTP/1.0 " + a.status + "\r\n" + a.headers + "Content-Length: " +
                              std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
    s->write(reply.data(), static_cast<qint64>(reply.size()));
    s->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, std::string> pending_;
};

class AutoConfigFetch : public ::testing::Test {
 protected:
  TinyHttpServer http;
  std::vector<std::string> log;
  std::function<void(const std::string&)> logErro = [this](const std::string& l) { log.push_back(l); };
  const ServidorConfigurado configurado{"manual.exemplo", "4000"};
};

TEST_F(AutoConfigFetch, FetchesTheNamedDocumentAndReadsTheServer) {
  http.routes["/cfg/velmarion_cliente.cfg"].body = "linha\r\n(VELMARION_SERVER=srv.exemplo,5000)\r\n";
  const ServidorConfigurado s = f_ServidorConfigAutomatica(http.base() + "/cfg/", std::nullopt, configurado, logErro, {});
  EXPECT_EQ(s.endereco, "srv.exemplo");
  EXPECT_EQ(s.porta, "5000");
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_NE(http.requests[0].find("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)"), std::string::npos);
}

TEST_F(AutoConfigFetch, FollowsRedirects) {
  http.routes["/velho"] = {"302 Found", "Location: /novo/doc.ini\r\n", ""};
  http.routes["/novo/doc.ini"].body = "[Velmarion_Servidor]\r\nEndereco=10.1.2.3\r\nPorta=7000\r\n";
  const ServidorConfigurado s = f_ServidorConfigAutomatica(http.base() + "/velho", std::nullopt, configurado, logErro, {});
  EXPECT_EQ(s.endereco, "10.1.2.3");
  EXPECT_EQ(s.porta, "7000");
}

TEST_F(AutoConfigFetch, FailuresKeepTheConfiguredServerAndSayWhy) {
  http.routes["/lento"].silent = true;
  http.routes["/grande"].body = std::string(5000, 'x');
  struct Case {
    std::string url;
    std::string erro;  // start of the logged reason
  };
  const Case cases[] = {
      {http.base() + "/falta", "Erro ao obter " + http.base() + "/falta: "},
      {http.base() + "/lento", "Tempo esgotado ao obter " + http.base() + "/lento"},
      {http.base() + "/grande", "Documento de configuração automática maior que 1000 bytes em " + http.base() + "/grande"},
      {"http://ana:segredo@127.0.0.1:" + std::to_string(http.port()) + "/falta", "Erro ao obter " + http.base() + "/falta"},
      {"ftp://ftp.exemplo/", "Configuração automática por FTP ainda não disponível"},
      {"gopher://x/", "Endereço inválido para a configuração automática"},
  };
  for (const Case& c : cases) {
    log.clear();
    OpcoesBuscaDocumento opcoes;
    opcoes.tempoLimiteMs = 300;
    opcoes.tamanhoMaximo = 1000;
    const ServidorConfigurado s = f_ServidorConfigAutomatica(c.url, std::nullopt, configurado, logErro, opcoes);
    EXPECT_EQ(s.endereco, "manual.exemplo") << c.url;
    EXPECT_EQ(s.porta, "4000");
    ASSERT_EQ(log.size(), 2u) << c.url;
    EXPECT_TRUE(log[0].starts_with(c.erro)) << log[0];
    EXPECT_EQ(log[0].find("segredo"), std::string::npos);
    EXPECT_TRUE(log[1].starts_with("Erro na configuracao automatica do servidor")) << log[1];
  }
}

TEST_F(AutoConfigFetch, CancelEndsTheWait) {
  http.routes["/lento"].silent = true;
  OpcoesBuscaDocumento opcoes;
  opcoes.cancelado = [] { return true; };
  const ResultadoBuscaDocumento r = f_BuscaDocumentoConfigAutomatica(http.base() + "/lento", opcoes);
  EXPECT_FALSE(r.documento);
  EXPECT_EQ(r.erro, "Obtenção da configuração automática cancelada");
}

TEST_F(AutoConfigFetch, GoesThroughTheConfiguredOrTheSystemProxy) {
  // The test server plays the proxy: it is asked for the absolute URL.
  http.routes["http://servidor.invalido/velmarion_cliente.cfg"].body = "(VELMARION_SERVER=pelo.proxy,1)";
  T_RegCfgCliente cfg;
  cfg.v_UsarProxyObter = true;
  cfg.v_UsarProxy = 2;
  const ProxyEnvironment env{"http://127.0.0.1:" + std::to_string(http.port()), "", "", ""};
  auto proxy = f_ProxyDaBuscaConfigAutomatica(cfg, "http://servidor.invalido/", env);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(f_ServidorConfigAutomatica("http://servidor.invalido/", proxy, configurado, logErro, {}).endereco,
            "pelo.proxy");

  cfg.v_UsarProxy = 1;
  cfg.v_TipoProxy = t_ProxyHTTP;
  cfg.v_ServProxy = "127.0.0.1";
  cfg.v_PortaProxy = std::to_string(http.port());
  proxy = f_ProxyDaBuscaConfigAutomatica(cfg, "http://servidor.invalido/", env);
  EXPECT_EQ(f_ServidorConfigAutomatica("http://servidor.invalido/", proxy, configurado, logErro, {}).endereco,
            "pelo.proxy");
  EXPECT_EQ(http.requests.size(), 2u);
  EXPECT_TRUE(log.empty());

  // Without "use the proxy to fetch", or excluded by no_proxy: direct.
  cfg.v_UsarProxyObter = false;
  EXPECT_FALSE(f_ProxyDaBuscaConfigAutomatica(cfg, "http://servidor.invalido/", env));
  cfg.v_UsarProxyObter = true;
  cfg.v_UsarProxy = 2;
  EXPECT_FALSE(f_ProxyDaBuscaConfigAutomatica(cfg, "http://servidor.invalido/",
                                              {env.http_proxy, "", "", ".invalido"}));
  // The configured port falls back to 8080; a SOCKS4 proxy cannot fetch over HTTP.
  cfg.v_UsarProxy = 1;
  cfg.v_PortaProxy = "x";
  cfg.v_TipoProxy = t_ProxySocks4;
  proxy = f_ProxyDaBuscaConfigAutomatica(cfg, "http://servidor.invalido/", env);
  EXPECT_EQ(proxy->port, 8080);
  OpcoesBuscaDocumento opcoes;
  opcoes.proxy = proxy;
  EXPECT_EQ(f_BuscaDocumentoConfigAutomatica("http://servidor.invalido/", opcoes).erro,
            "O proxy socks4://127.0.0.1:8080 não serve para obter a configuração automática por HTTP");
}

// HTTPS with a certificate made for the test by openssl.
TEST(AutoConfigFetchHttps, ChecksTheCertificate) {
  test::qtApp();
  const test::TempFolder dir;
  const QString cert = QString::fromStdString(dir.path("cert.pem")), key = QString::fromStdString(dir.path("key.pem"));
  QProcess generator;
  generator.setProcessChannelMode(QProcess::MergedChannels);
  generator.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1"});
  ASSERT_TRUE(generator.waitForFinished(30000));
  ASSERT_EQ(generator.exitCode(), 0) << generator.readAll().toStdString();
  dir.write("velmarion_cliente.cfg", "(VELMARION_SERVER=seguro.exemplo,6000)\n");
  const int port = test::closedPort();
  // Python's HTTPS server: it closes each connection after its answer.
  static const char* const kServer = R"(
import http.server, ssl, sys
port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
httpd = http.server.HTTPServer(("127.0.0.1", port), http.server.SimpleHTTPRequestHandler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
httpd.serve_forever()
)";
  QProcess server;
  server.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start("python3", {"-c", kServer, QString::number(port), cert, key});
  ASSERT_TRUE(server.waitForStarted());
  // Nothing wakes the loop when the server starts listening: poll for it.
  ASSERT_TRUE(test::pollUntil([&] { return test::listensOn(port); }, 10000));

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/velmarion_cliente.cfg";
  OpcoesBuscaDocumento opcoes;
  opcoes.arquivoCertificadosCa = cert.toStdString();
  const ResultadoBuscaDocumento trusted = f_BuscaDocumentoConfigAutomatica(url, opcoes);
  EXPECT_EQ(trusted.documento, "(VELMARION_SERVER=seguro.exemplo,6000)\n") << trusted.erro;

  const ResultadoBuscaDocumento untrusted = f_BuscaDocumentoConfigAutomatica(url, {});
  EXPECT_FALSE(untrusted.documento);
  EXPECT_TRUE(untrusted.erro.starts_with("Erro ao obter " + url + ": ")) << untrusted.erro;

  opcoes.arquivoCertificadosCa = dir.path("nao-existe.pem");
  EXPECT_TRUE(f_BuscaDocumentoConfigAutomatica(url, opcoes).erro.starts_with("Não foi possível ler os certificados"));

  server.kill();
  server.waitForFinished();
}

}  // namespace
}  // namespace velmar
