/*
 * Checks how the proxy for a destination is found from environment variables. f_ProxyDoSistema
 * picks the variable for the scheme, lower-case name first, with all_proxy as the fallback, and
 * lets no_proxy send the destination direct. f_LeProxy parses one value into a typed ProxyServer
 * with default ports and decoded credentials. f_DispensaProxy matches a host and port against
 * no_proxy entries. Bad values raise ErroProxySistema, whose message names the variable but never
 * shows the credentials.
 */
#include "transport/system_proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmar {
namespace {

// The environment is read through a lookup function, so tests can supply a map in place of the
// process environment. A missing name gives a null pointer.
ProxyEnvironment envOf(const std::map<std::string, std::string>& vars) {
  return ProxyEnvironment::from([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    // The returned pointers point into vars, so they are valid only while that map lives.
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

TEST(SystemProxy, VariablesPerSchemeWithAllProxyAsFallbackAndLowerCaseFirst) {
  const ProxyEnvironment env = envOf({{"http_proxy", "http://web:3128"},
                                      {"HTTP_PROXY", "http://ignored:1"},
                                      {"HTTPS_PROXY", "https://secure:8443"},
                                      {"all_proxy", "socks4://socks.local"}});
  // Where both spellings are set, http_proxy wins over HTTP_PROXY.
  EXPECT_EQ(f_ProxyDoSistema(env, "http", "a.b", 80)->describe(), "http://web:3128");
  // The scheme is matched without regard to case, so HTTPS selects HTTPS_PROXY.
  EXPECT_EQ(f_ProxyDoSistema(env, "HTTPS", "a.b", 443)->describe(), "https://secure:8443");
  // No variable is named after the socks scheme, so all_proxy is used, and describe adds the
  // default SOCKS port 1080.
  EXPECT_EQ(f_ProxyDoSistema(env, "socks", "a.b", 5000)->describe(), "socks4://socks.local:1080");
  // The generic socks scheme is read as socks4.
  EXPECT_EQ(f_ProxyDoSistema(envOf({{"all_proxy", "socks://s:9"}}), "http", "a.b", 80)->describe(),
            "socks4://s:9");
  // A value for another scheme is not used, and without all_proxy there is no proxy. A value of
  // only spaces counts as unset.
  EXPECT_EQ(f_ProxyDoSistema(envOf({{"http_proxy", "h:1"}}), "socks", "a.b", 80), std::nullopt);
  EXPECT_EQ(f_ProxyDoSistema(envOf({{"http_proxy", "  "}}), "http", "a.b", 80), std::nullopt);
  EXPECT_EQ(f_ProxyDoSistema(envOf({}), "http", "a.b", 80), std::nullopt);
}

TEST(SystemProxy, ValuesAreReadTyped) {
  struct Case {
    const char* value;
    ProxyKind kind;
    const char* host;
    int port;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"proxy.local", ProxyKind::Http, "proxy.local", 8080, "", ""},
      {"proxy.local:3128", ProxyKind::Http, "proxy.local", 3128, "", ""},
      {"http://proxy.local", ProxyKind::Http, "proxy.local", 80, "", ""},
      {"HTTP://proxy.local:81/", ProxyKind::Http, "proxy.local", 81, "", ""},
      {"https://p", ProxyKind::Https, "p", 443, "", ""},
      {"socks4://10.0.0.1:1081", ProxyKind::Socks4, "10.0.0.1", 1081, "", ""},
      {"socks4a://p", ProxyKind::Socks4a, "p", 1080, "", ""},
      {"socks5://p:7", ProxyKind::Socks5, "p", 7, "", ""},
      {"socks5h://p", ProxyKind::Socks5h, "p", 1080, "", ""},
      {"http://ana:s%40nha%3a1@p:8", ProxyKind::Http, "p", 8, "ana", "s@nha:1"},
      {"http://ana@p", ProxyKind::Http, "p", 80, "ana", ""},
      {"http://[fd00::1]:3128", ProxyKind::Http, "fd00::1", 3128, "", ""},
      {" socks://[::1] ", ProxyKind::Socks4, "::1", 1080, "", ""},
  };
  for (const Case& c : cases) {
    // The second argument is only the variable name that error messages cite.
    const ProxyServer p = f_LeProxy(c.value, "http_proxy");
    EXPECT_EQ(p.kind, c.kind) << c.value;
    EXPECT_EQ(p.host, c.host) << c.value;
    EXPECT_EQ(p.port, c.port) << c.value;
    EXPECT_EQ(p.user, c.user) << c.value;
    EXPECT_EQ(p.password, c.password) << c.value;
  }
  // socks4() holds for both Socks4 and Socks4a, and not for Socks5 or Http.
  EXPECT_TRUE(f_LeProxy("socks4a://p", "x").socks4());
  EXPECT_FALSE(f_LeProxy("socks5://p", "x").socks4());
  EXPECT_FALSE(f_LeProxy("http://p", "x").socks4());
}

TEST(SystemProxy, BadValuesAreErrorsThatNeverShowTheCredentials) {
  // Each value is refused for its own reason: an unsupported scheme, a port of 0, over 65535 or
  // not numeric, an empty host, a bad percent escape, an unclosed bracket or text after it, or
  // credentials with no host.
  for (const char* bad : {"ftp://p:21", "http://p:0", "http://p:70000", "http://p:abc", "http://:80",
                          "http://u:se%zzcreta@p", "http://[::1", "http://[::1]x", "http://user:secreta@"}) {
    try {
      f_LeProxy(bad, "https_proxy");
      ADD_FAILURE() << bad;
    } catch (const ErroProxySistema& e) {
      const std::string m = e.what();
      EXPECT_TRUE(m.starts_with("Proxy do sistema inválido em https_proxy: ")) << m;
      // The password text in the value must never appear in the error message.
      EXPECT_EQ(m.find("secreta"), std::string::npos) << m;
    }
  }
  // describe leaves out both the user and the password.
  const ProxyServer p = f_LeProxy("http://ana:secreta@p:1", "x");
  EXPECT_EQ(p.describe().find("secreta"), std::string::npos);
  EXPECT_EQ(p.describe().find("ana"), std::string::npos);
}

TEST(SystemProxy, NoProxyEntries) {
  struct Case {
    const char* noProxy;
    const char* host;
    int port;
    bool direct;
  };
  // "*" matches everything. A name entry matches that host and its subdomains on a label boundary,
  // ignoring case and a trailing dot, and a leading "." or "*." changes nothing. A port in an
  // entry limits the match to that port. Entries may be separated by commas or spaces. IP entries
  // match exactly or by prefix length, and IPv6 is compared as addresses, so 0:0::1 equals ::1.
  // Names are never compared with addresses. Empty entries and an entry with a bad port never
  // match.
  const Case cases[] = {
      {"*", "qualquer.coisa", 1, true},
      {"exemplo.com.br", "exemplo.com.br", 80, true},
      {"exemplo.com.br", "www.Exemplo.com.br.", 80, true},
      {"exemplo.com.br", "outroexemplo.com.br", 80, false},
      {".exemplo.com.br", "exemplo.com.br", 80, true},
      {".exemplo.com.br", "a.b.exemplo.com.br", 80, true},
      {"*.exemplo.com.br", "a.exemplo.com.br", 80, true},
      {"intranet:8080", "intranet", 8080, true},
      {"intranet:8080", "intranet", 80, false},
      {"a.b, intranet , c.d", "intranet", 1, true},
      {"a.b intranet", "intranet", 1, true},
      {"192.168.1.10", "192.168.1.10", 5000, true},
      {"192.168.1.10", "192.168.1.100", 5000, false},
      {"192.168.1.10:5000", "192.168.1.10", 5001, false},
      {"10.0.0.0/8", "10.200.3.4", 1, true},
      {"10.0.0.0/8", "11.0.0.1", 1, false},
      {"10.0.0.0/8", "dez.exemplo", 1, false},
      {"::1", "[::1]", 1, true},
      {"::1", "0:0::1", 1, true},
      {"[::1]:8080", "::1", 8080, true},
      {"[::1]:8080", "::1", 80, false},
      {"fd00::/8", "fd12::5", 1, true},
      {"fd00::/8", "fe80::1", 1, false},
      {"localhost", "127.0.0.1", 1, false},  // names are not resolved
      {"10.0.0.1", "10.0.0.1.exemplo", 1, false},
      {"", "a", 1, false},
      {" , ,", "a", 1, false},
      {"exemplo.com:abc", "exemplo.com", 80, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f_DispensaProxy(c.noProxy, c.host, static_cast<std::uint16_t>(c.port)), c.direct)
        << "no_proxy=" << c.noProxy << " host=" << c.host << ":" << c.port;
  }
  // The upper-case NO_PROXY is also read.
  const ProxyEnvironment env = envOf({{"http_proxy", "p:1"}, {"NO_PROXY", "intranet"}});
  EXPECT_EQ(f_ProxyDoSistema(env, "http", "intranet", 80), std::nullopt);
  // A destination that no_proxy does not name still gets the proxy.
  EXPECT_TRUE(f_ProxyDoSistema(env, "http", "internet", 80));
  // A destination no_proxy names goes direct even when the proxy value is bad.
  EXPECT_EQ(f_ProxyDoSistema(envOf({{"http_proxy", "ftp://x"}, {"no_proxy", "*"}}), "http", "a", 80),
            std::nullopt);
}

}  // namespace
}  // namespace velmar
