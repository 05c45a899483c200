#pragma once
// The system's proxy settings, as this platform gives them: the environment
// variables http_proxy, https_proxy, all_proxy and no_proxy (the lower-case
// name wins when both cases are set). The connection uses them when the
// configuration asks for the system's proxy (v_UsarProxy = 2).
//
// A proxy value is "[scheme://][user[:password]@]host[:port][/...]"; the
// kinds are returned typed and the caller decides what it can use: the socket
// component speaks SOCKS4 and SOCKS4a itself ("socks4://", "socks://",
// "socks4a://"); HTTP proxies serve the HTTP transport and the document
// fetches. Without a port: 8080 for a value without a scheme, else the
// scheme's own (http 80, https 443, socks 1080).
//
// no_proxy lists, separated by commas or spaces, the destinations reached
// directly: "*" (all), a domain ("example.org" and ".example.org" both match
// the domain and every name under it; "*.example.org" likewise), an IP
// address, an IP network ("10.0.0.0/8", "fd00::/8"), each optionally with
// ":port" ("[::1]:8080" for IPv6) to match one port only. Names compare
// without regard to case or a final dot.
//
// Proxy user names and passwords never go to a log or a message: describe()
// leaves them out, and errors name the variable, not its value.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmar {

enum class ProxyKind : std::uint8_t { Http, Https, Socks4, Socks4a, Socks5, Socks5h };

struct ProxyServer {
  ProxyKind kind = ProxyKind::Http;
  std::string host;  // a name or an address; IPv6 without brackets
  std::uint16_t port = 0;
  std::string user;      // percent-decoded; empty when the value gave none
  std::string password;  // likewise; never logged

  // What the socket component can speak on its own: SOCKS4 and SOCKS4a.
  bool socks4() const { return kind == ProxyKind::Socks4 || kind == ProxyKind::Socks4a; }
  // "kind://host:port", without the credentials: fit for logs and messages.
  std::string describe() const;
};

// A proxy variable whose value cannot be read. The message names the variable.
class ErroProxySistema : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProxyEnvironment {
  std::string http_proxy;
  std::string https_proxy;
  std::string all_proxy;
  std::string no_proxy;

  // From a variable lookup (nullptr when unset); lower case first, then upper.
  static ProxyEnvironment from(const std::function<const char*(const char*)>& getenv);
  // From this process's environment.
  static ProxyEnvironment fromProcess();
};

// The proxy for a connection of `scheme` ("http", "https", or "socks" for a
// plain TCP stream) to host:port; nothing when it goes direct (no variable
// for the scheme, or no_proxy names the destination). "http" takes
// http_proxy, "https" https_proxy, each falling back to all_proxy; "socks"
// takes all_proxy. `host` may be a name or an IP address (IPv6 with or
// without brackets). Throws ErroProxySistema for an unreadable value.
std::optional<ProxyServer> f_ProxyDoSistema(const ProxyEnvironment& env, std::string_view scheme,
                                            std::string_view host, std::uint16_t port);

// Whether no_proxy names host:port (exposed for the HTTP transport).
bool f_DispensaProxy(std::string_view noProxy, std::string_view host, std::uint16_t port);

// Reads one proxy value; `variable` only names it in the error.
ProxyServer f_LeProxy(std::string_view value, std::string_view variable);

}  // namespace velmar
