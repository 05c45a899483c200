/*
 * Decides, from the proxy environment variables, whether a connection to a host goes through a
 * proxy and through which one. ProxyEnvironment collects http_proxy, https_proxy, all_proxy and
 * no_proxy. f_ProxyDoSistema picks the variable for the URL scheme, lets f_DispensaProxy check the
 * host against no_proxy, and only then parses the chosen value with f_LeProxy. A no_proxy entry
 * matches by exact IP, by CIDR prefix or by domain suffix, optionally restricted to one port.
 */
#include "transport/system_proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace velmar {
namespace {

// ASCII-only lowering, so the result does not depend on the C locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), lower);
  return r;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint16_t> portNumber(std::string_view text) {
  unsigned value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits. "80x", "" and "0" are refused, as is any value above 65535.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // A '%' needs two more characters. In "a%4", i + 2 equals the size, so the text is refused
    // instead of being read past its end.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two hex digits make one byte: "%40" gives '@'.
    r += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return r;
}

// An IP address in binary form (4 or 16 bytes), or nothing for a name.
struct IpAddress {
  int family = 0;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t size() const { return family == AF_INET ? 4 : 16; }
};

std::optional<IpAddress> ipAddress(std::string_view text) {
  // Brackets around an IPv6 literal are dropped before parsing.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const std::string s(text);
  IpAddress a;
  if (::inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (::inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}

// Compares the first `bits` bits byte by byte. The families must match, and the prefix may not be
// longer than the address.
bool prefixMatches(const IpAddress& net, unsigned bits, const IpAddress& host) {
  if (net.family != host.family || bits > net.size() * 8) return false;
  for (std::size_t i = 0; i < net.size() && bits > 0; ++i) {
    const unsigned take = std::min(bits, 8u);
    // Makes a mask with the top `take` bits set. For take 3, 0xFF00 >> 3 is 0x1FE0, whose low byte
    // 0xE0 keeps the three high bits.
    const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> take);
    if ((net.bytes[i] & mask) != (host.bytes[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

// Drops IPv6 brackets and trailing dots and lowers the case, so "Example.COM." and "example.com"
// compare equal.
std::string normalName(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return lowered(host);
}

// One no_proxy entry split into its destination part and its port (0: any).
struct Entry {
  std::string_view target;
  std::optional<std::uint16_t> port;
  bool valid = true;
};

// A bracketed entry must close and may be followed only by ":port". Otherwise the entry is marked
// invalid and matches nothing.
Entry splitEntry(std::string_view e) {
  Entry r{e, std::nullopt};
  if (!e.empty() && e.front() == '[') {
    const auto close = e.find(']');
    if (close == std::string_view::npos) return {e, std::nullopt, false};
    r.target = e.substr(1, close - 1);
    const std::string_view rest = e.substr(close + 1);
    if (rest.empty()) return r;
    if (rest.front() != ':' || !(r.port = portNumber(rest.substr(1)))) r.valid = false;
    return r;
  }
  // A single ':' separates a port; more than one is a bare IPv6 address.
  const auto colon = e.find(':');
  // For example, "host:8080" splits into host and port, while "::1" stays whole as an address with
  // no port.
  if (colon != std::string_view::npos && e.find(':', colon + 1) == std::string_view::npos) {
    r.target = e.substr(0, colon);
    if (!(r.port = portNumber(e.substr(colon + 1)))) r.valid = false;
  }
  return r;
}

bool entryMatches(std::string_view raw, const std::string& host, const std::optional<IpAddress>& hostIp,
                  std::uint16_t port) {
  const Entry e = splitEntry(raw);
  // An entry with a port matches only that port; an entry without one matches any port.
  if (!e.valid || (e.port && *e.port != port)) return false;
  std::string_view target = e.target;
  if (const auto slash = target.find('/'); slash != std::string_view::npos) {
    const auto net = ipAddress(target.substr(0, slash));
    unsigned bits = 0;
    const std::string_view b = target.substr(slash + 1);
    const auto [ptr, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
    if (!net || !hostIp || b.empty() || ec != std::errc() || ptr != b.data() + b.size()) return false;
    return prefixMatches(*net, bits, *hostIp);
  }
  if (const auto ip = ipAddress(target)) {
    // A bare address entry must match exactly, with all its bits compared.
    return hostIp && prefixMatches(*ip, static_cast<unsigned>(ip->size() * 8), *hostIp);
  }
  // An IP host is never matched by a domain entry.
  if (hostIp) return false;
  // A leading "*." and leading dots are dropped. As a result, ".example.com", "*.example.com" and
  // "example.com" all match that domain and its subdomains.
  if (target.starts_with("*.")) target.remove_prefix(2);
  while (!target.empty() && target.front() == '.') target.remove_prefix(1);
  const std::string domain = normalName(target);
  if (domain.empty()) return false;
  // The suffix must start at a label boundary: "api.example.com" matches "example.com" but
  // "badexample.com" does not.
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

std::string ProxyServer::describe() const {
  static constexpr std::array<const char*, 6> names = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  // A colon in the host marks IPv6, which is bracketed in the text. The scheme name is picked by
  // kind's numeric value, so this list must stay in ProxyKind's order.
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(names[static_cast<std::size_t>(kind)]) + "://" + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

ProxyEnvironment ProxyEnvironment::from(const std::function<const char*(const char*)>& getenv) {
  auto pick = [&](const char* lowerName, const char* upperName) {
    // The lower-case variable wins whenever it is set, even to an empty string. The upper-case one
    // is read only when the lower-case one is unset.
    if (const char* v = getenv(lowerName)) return std::string(v);
    if (const char* v = getenv(upperName)) return std::string(v);
    return std::string();
  };
  return {pick("http_proxy", "HTTP_PROXY"), pick("https_proxy", "HTTPS_PROXY"), pick("all_proxy", "ALL_PROXY"),
          pick("no_proxy", "NO_PROXY")};
}

ProxyEnvironment ProxyEnvironment::fromProcess() {
  return from([](const char* name) -> const char* { return std::getenv(name); });
}

ProxyServer f_LeProxy(std::string_view value, std::string_view variable) {
  const auto fail = [&](const char* why) {
    return ErroProxySistema("Proxy do sistema inválido em " + std::string(variable) + ": " + why);
  };
  std::string_view rest = trimmed(value);
  ProxyServer p;
  std::optional<std::uint16_t> defaultPort = 8080;
  if (const auto sep = rest.find("://"); sep != std::string_view::npos) {
    const std::string scheme = lowered(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
    if (scheme == "http") p.kind = ProxyKind::Http, defaultPort = 80;
    else if (scheme == "https") p.kind = ProxyKind::Https, defaultPort = 443;
    else if (scheme == "socks4" || scheme == "socks") p.kind = ProxyKind::Socks4, defaultPort = 1080;
    else if (scheme == "socks4a") p.kind = ProxyKind::Socks4a, defaultPort = 1080;
    else if (scheme == "socks5") p.kind = ProxyKind::Socks5, defaultPort = 1080;
    else if (scheme == "socks5h") p.kind = ProxyKind::Socks5h, defaultPort = 1080;
    else throw fail("tipo de proxy desconhecido");
  }
  // Any path, query or fragment after the host and port is dropped.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user info, so "u:p@ss@host" still yields the host "host" and the
  // password "p@ss".
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    const auto colon = userInfo.find(':');
    const auto user = percentDecoded(userInfo.substr(0, colon));
    // Without a ':', the password is empty. Otherwise the first ':' splits the user from the
    // password, and both are percent-decoded.
    const auto password =
        colon == std::string_view::npos ? std::optional<std::string>("") : percentDecoded(userInfo.substr(colon + 1));
    if (!user || !password) throw fail("usuário ou senha mal codificados");
    p.user = *user;
    p.password = *password;
  }
  std::string_view portText;
  bool hasPort = false;
  // A bracketed IPv6 host must close and may be followed only by ":port". Unbracketed text splits
  // at its first colon.
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) throw fail("endereço IPv6 sem ']'");
    p.host = std::string(rest.substr(1, close - 1));
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw fail("texto após o endereço");
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    const auto colon = rest.find(':');
    p.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = rest.substr(colon + 1);
      hasPort = true;
    }
  }
  if (p.host.empty()) throw fail("servidor vazio");
  if (hasPort) {
    const auto port = portNumber(portText);
    if (!port) throw fail("porta inválida");
    p.port = *port;
  } else {
    p.port = *defaultPort;
  }
  return p;
}

bool f_DispensaProxy(std::string_view noProxy, std::string_view host, std::uint16_t port) {
  const std::string name = normalName(host);
  const auto ip = ipAddress(name);
  std::size_t i = 0;
  while (i < noProxy.size()) {
    // Entries are separated by commas, spaces or tabs. The empty pieces left by runs of separators
    // are skipped.
    const auto end = std::min(noProxy.find_first_of(", \t", i), noProxy.size());
    const std::string_view entry = noProxy.substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    // A lone "*" bypasses the proxy for every host.
    if (entry == "*") return true;
    if (entryMatches(entry, name, ip, port)) return true;
  }
  return false;
}

std::optional<ProxyServer> f_ProxyDoSistema(const ProxyEnvironment& env, std::string_view scheme,
                                            std::string_view host, std::uint16_t port) {
  const std::string s = lowered(scheme);
  const std::string* value = &env.all_proxy;
  const char* variable = "all_proxy";
  // http and https use their own variable when it is not blank. Every other scheme, and a blank
  // variable, falls back to all_proxy.
  if (s == "http" && !trimmed(env.http_proxy).empty()) value = &env.http_proxy, variable = "http_proxy";
  if (s == "https" && !trimmed(env.https_proxy).empty()) value = &env.https_proxy, variable = "https_proxy";
  if (trimmed(*value).empty()) return std::nullopt;
  // no_proxy is checked before the value is parsed, so a malformed proxy value throws nothing for
  // a host that bypasses the proxy.
  if (f_DispensaProxy(env.no_proxy, host, port)) return std::nullopt;
  return f_LeProxy(*value, variable);
}

}  // namespace velmar
