/*
 * Implements the velmar-server command line. runServerCommandLine reads the global options, finds
 * the command by name in the static table from commands(), and has parseArguments check its
 * options and positional count against that entry. Only then does it require --data and call the
 * command's run function with an Io holding the streams and data directory. Each command opens its
 * own Store on that directory. A UsageError anywhere gives the usage exit status with a pointer to
 * --help; any other std::exception gives the failure status with its message.
 */
#include "server/server_command_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/windows1252.h"
#include "wire/packet_records.h"
#include "server/file_aging.h"
#include "server/file_delivery.h"
#include "server/permission_rules.h"
#include "server/secret_input.h"
#include "server/serve_command.h"
#include "server/secure_random.h"
#include "server/store.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// Program name used in help text, usage lines and error prefixes.
constexpr std::string_view c_Program = "velmar-server";

// Kept apart from other exceptions so runServerCommandLine can answer with c_ExitUsage instead of
// c_ExitFailed.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a command was given after its name.
struct Arguments {
  std::vector<std::string> positional;
  // A multimap, so a repeated option keeps every value. option() returns the first one found,
  // while cmdServe walks them all.
  std::multimap<std::string, std::string> options;  // "--name" -> value ("" for flags); repeatable
};

struct Io {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::filesystem::path dataDir;
};

struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;
  std::size_t minArgs;
  std::size_t maxArgs;
  // valueOptions take a value as "--name=value" or in the next word; flagOptions refuse a value.
  // Options listed in neither are rejected for this command.
  std::vector<std::string_view> valueOptions;
  std::vector<std::string_view> flagOptions;
  std::function<int(Io&, const Arguments&)> run;
};

// Returns an empty string both when the option is absent and when it was given empty; callers that
// must tell these apart use count().
std::string option(const Arguments& a, const std::string& name) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

// Lowercases ASCII letters only, so "PUBLICO" and "Publico" both give Publico.
GroupKind parseGroupKind(const std::string& text) {
  static const std::pair<std::string_view, GroupKind> kinds[] = {
      {"normal", GroupKind::Normal},
      {"publico", GroupKind::Publico},
      {"facultativo", GroupKind::Facultativo},
      {"atualizacao", GroupKind::Atualizacao}};
  std::string lower;
  for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  for (const auto& [name, kind] : kinds)
    if (lower == name) return kind;
  throw UsageError("--kind must be normal, publico, facultativo or atualizacao");
}

// "?" covers stored values outside the four named kinds.
std::string_view groupKindName(GroupKind kind) {
  switch (kind) {
    case GroupKind::Normal: return "Normal";
    case GroupKind::Publico: return "Publico";
    case GroupKind::Facultativo: return "Facultativo";
    case GroupKind::Atualizacao: return "Atualizacao";
  }
  return "?";
}

std::string_view sourceName(RightSource source) {
  switch (source) {
    case RightSource::Default: return "default";
    case RightSource::Context: return "context";
    case RightSource::User: return "user";
  }
  return "?";
}

// A password as typed, turned into the bytes the client will send.
std::string readPassword(SecretInput& input, const std::string& prompt) {
  // The prompt goes to SecretInput as written; it capitalises it for the terminal and builds the
  // "Repeat" prompt from it.
  return passwordWireBytes(input.read(prompt));
}

// --- commands -------------------------------------------------------------

int cmdInit(Io& io, const Arguments&) {
  const bool created = Store::initialise(io.dataDir);
  // initialise returns false when the data directory was already set up, and the command still
  // succeeds.
  io.out << (created ? "Initialised " : "Already initialised: ") << io.dataDir.string() << "\n";
  return c_ExitOk;
}

int cmdAddContext(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  const ContextInfo ctx = store.addContext(a.positional[0], option(a, "--description"));
  io.out << "Added context " << ctx.name << "\n";
  return c_ExitOk;
}

int cmdAddUser(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  // Everything that can fail is checked before the password is asked for.
  checkWireName(a.positional[1], NameKind::Code, "the user code");
  checkWireName(option(a, "--name"), NameKind::FullName, "the full name");
  // Refusing an existing user here saves typing a password that addUser would then reject.
  if (store.findUser(a.positional[0], a.positional[1]))
    throw StoreError(StoreError::Kind::AlreadyExists, "user \"" + a.positional[1] + "\" already exists");
  SecretInput input(io.in);
  const std::string password = readPassword(input, "password for " + a.positional[1]);
  const UserInfo u = store.addUser(a.positional[0], a.positional[1], option(a, "--name"), password);
  io.out << "Added user " << u.code << " to context " << a.positional[0] << "\n";
  return c_ExitOk;
}

int cmdSetPassword(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  // The user is checked before the prompt, so a wrong name fails without asking for a password.
  if (!store.findUser(a.positional[0], a.positional[1]))
    throw StoreError(StoreError::Kind::NotFound, "no user \"" + a.positional[1] + "\" in context " + a.positional[0]);
  SecretInput input(io.in);
  store.setPassword(a.positional[0], a.positional[1], readPassword(input, "new password for " + a.positional[1]));
  io.out << "Password of " << a.positional[1] << " changed\n";
  return c_ExitOk;
}

int cmdAddGroup(Io& io, const Arguments& a) {
  // --kind is parsed before the store is opened, so a wrong kind is a usage error that leaves the
  // data directory untouched.
  const GroupKind kind = a.options.count("--kind") ? parseGroupKind(option(a, "--kind")) : GroupKind::Normal;
  Store store(io.dataDir);
  const GroupInfo g = store.addGroup(a.positional[0], a.positional[1], option(a, "--description"), kind);
  io.out << "Added group " << g.code << " to context " << a.positional[0] << "\n";
  return c_ExitOk;
}

int cmdAddMember(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  store.addMember(a.positional[0], a.positional[1], a.positional[2]);
  io.out << "Added " << a.positional[2] << " to group " << a.positional[1] << "\n";
  return c_ExitOk;
}

int cmdRemoveMember(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  store.removeMember(a.positional[0], a.positional[1], a.positional[2]);
  io.out << "Removed " << a.positional[2] << " from group " << a.positional[1] << "\n";
  return c_ExitOk;
}

int cmdSetPermission(Io& io, const Arguments& a) {
  // The rights text is checked before the store is opened; a bad list throws a StoreError of kind
  // Invalid.
  const PermissionRights rights = parsePermissionRights(a.positional[3]);
  Store store(io.dataDir);
  setPermissionRule(store, a.positional[0], a.positional[1], a.positional[2], rights);
  // Prints the rights in their formatted form, so "Remove,SEND" shows as "send,remove".
  io.out << "Rule from " << a.positional[1] << " to " << a.positional[2] << ": " << formatPermissionRights(rights)
         << "\n";
  return c_ExitOk;
}

int cmdClearPermission(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  clearPermissionRule(store, a.positional[0], a.positional[1], a.positional[2]);
  io.out << "Rule from " << a.positional[1] << " to " << a.positional[2] << " cleared\n";
  return c_ExitOk;
}

int cmdAddLogin(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  store.addAlternativeLogin(a.positional[0], a.positional[1], a.positional[2]);
  io.out << "User " << a.positional[1] << " may also log on as " << a.positional[2] << "\n";
  return c_ExitOk;
}

int cmdSetRight(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  // Four positionals name a user, as in "CTX ANA Administrador Sim". Three set the right for the
  // context, with an empty user.
  const bool forUser = a.positional.size() == 4;
  const std::string user = forUser ? a.positional[1] : std::string();
  const std::string& key = a.positional[forUser ? 2 : 1];
  const std::string& value = a.positional[forUser ? 3 : 2];
  store.setRight(a.positional[0], user, key, value);
  const RightInfo* right = findRight(key);
  // The value is parsed and formatted again, so the line shows the form the right takes in the
  // store's formatting, not the text as typed.
  io.out << right->key << " = " << formatRightValue(*right, parseRightValue(*right, value)) << " for "
         << (forUser ? "user " + user : "context " + a.positional[0]) << "\n";
  return c_ExitOk;
}

// "none", or a number of bytes with an optional K, M or G (powers of 1024).
std::int64_t parseFragmentLimit(const std::string& text) {
  std::string lower;
  for (char ch : text) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (lower == "none") return 0;
  std::size_t digits = 0;
  while (digits < lower.size() && lower[digits] >= '0' && lower[digits] <= '9') ++digits;
  const std::string suffix = lower.substr(digits);
  int shift = -1;
  if (suffix.empty()) shift = 0;
  else if (suffix == "k") shift = 10;
  else if (suffix == "m") shift = 20;
  else if (suffix == "g") shift = 30;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(lower.data(), lower.data() + digits, value);
  // The value must fit after the shift: for G the largest is INT64_MAX >> 30 = 8589934591, so
  // "8589934592G" is refused.
  if (digits == 0 || shift < 0 || ec != std::errc() || end != lower.data() + digits ||
      value > (std::numeric_limits<std::int64_t>::max() >> shift))
    throw UsageError("fragmentation limit \"" + text + "\": expected none or bytes, optionally with K, M or G");
  return value << shift;
}

int cmdSetFragmentLimit(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  const bool forUser = a.positional.size() == 3;
  const std::string user = forUser ? a.positional[1] : std::string();
  // The size is the last positional in both the context and the user form.
  const std::int64_t limit = parseFragmentLimit(a.positional.back());
  // Stored as decimal bytes through the ordinary right LimiteTamArqFragmentar, so set-right on
  // that key writes the same setting.
  store.setRight(a.positional[0], user, "LimiteTamArqFragmentar", std::to_string(limit));
  io.out << "fragmentation limit " << (limit == 0 ? std::string("none") : std::to_string(limit) + " bytes") << " for "
         << (forUser ? "user " + user : "context " + a.positional[0]) << "\n";
  return c_ExitOk;
}

int setBlocked(Io& io, const Arguments& a, bool blocked) {
  Store store(io.dataDir);
  // One positional blocks or unblocks the context; a second names one user.
  const std::string user = a.positional.size() > 1 ? a.positional[1] : std::string();
  store.setBlocked(a.positional[0], user, blocked);
  io.out << (user.empty() ? "Context " + a.positional[0] : "User " + user) << (blocked ? " blocked" : " unblocked")
         << "\n";
  return c_ExitOk;
}

// Prints one "KEY = VALUE" line per setting. An empty formatted value shows as "(empty)", and
// `showSource` appends whether it came from the default, the context or the user.
void listRights(std::ostream& out, const std::vector<RightSetting>& settings, const std::string& indent,
                bool showSource) {
  for (const RightSetting& s : settings) {
    const std::string value = formatRightValue(*s.right, s.value);
    out << indent << s.right->key << " = " << (value.empty() ? "(empty)" : value);
    if (showSource) out << "  (" << sourceName(s.source) << ")";
    out << "\n";
  }
}

// Prints the context's own rights, then each user with groups, alternative logins and rights, then
// each group with its members, then the permission rules. A context without rights or rules skips
// those sections.
void listContext(Store& store, std::ostream& out, const ContextInfo& ctx) {
  out << "Context " << ctx.name << (ctx.blocked ? "  [blocked]" : "") << "\n";
  if (!ctx.description.empty()) out << "  description: " << ctx.description << "\n";
  out << "  storage folder: " << ctx.txrxFolder << "\n";
  // An empty user code asks for the rights set on the context itself.
  const auto contextRights = store.explicitRights(ctx.name, "");
  if (!contextRights.empty()) {
    out << "  rights set for the context:\n";
    listRights(out, contextRights, "    ", false);
  }
  const auto users = store.users(ctx.name);
  out << "  users (" << users.size() << "):\n";
  for (const UserInfo& u : users) {
    out << "    " << u.code;
    if (!u.fullName.empty()) out << "  \"" << u.fullName << "\"";
    if (u.blocked) out << "  [blocked]";
    out << "\n";
    const auto groups = store.groupsOf(ctx.name, u.code);
    if (!groups.empty()) {
      out << "      groups:";
      for (const GroupInfo& g : groups) out << " " << g.code;
      out << "\n";
    }
    const auto logins = store.alternativeLogins(ctx.name, u.code);
    if (!logins.empty()) {
      out << "      also logs on as:";
      for (const std::string& l : logins) out << " " << l;
      out << "\n";
    }
    const auto rights = store.explicitRights(ctx.name, u.code);
    if (!rights.empty()) {
      out << "      rights set for the user:\n";
      listRights(out, rights, "        ", false);
    }
  }
  const auto groups = store.groups(ctx.name);
  out << "  groups (" << groups.size() << "):\n";
  for (const GroupInfo& g : groups) {
    out << "    " << g.code << "  (" << groupKindName(g.kind) << ")";
    if (!g.description.empty()) out << "  \"" << g.description << "\"";
    out << "\n      members:";
    for (const UserInfo& m : store.membersOf(ctx.name, g.code)) out << " " << m.code;
    out << "\n";
  }
  const auto rules = permissionRules(store, ctx.name);
  if (!rules.empty()) {
    out << "  permission rules (" << rules.size() << "):\n";
    for (const PermissionRule& r : rules)
      out << "    " << r.grantor.code << " -> " << r.target.code << ": " << formatPermissionRights(r.rights) << "\n";
  }
}

// The number of positionals picks the view: two show one user's effective rights with their
// sources, one shows a single context, none shows every context.
int cmdList(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  if (a.positional.size() == 2) {
    const UserInfo u = store.findUser(a.positional[0], a.positional[1]).value_or(UserInfo{});
    if (u.id == 0)
      throw StoreError(StoreError::Kind::NotFound, "no user \"" + a.positional[1] + "\" in context " + a.positional[0]);
    // The context is printed under its stored name, not as typed.
    io.out << "Rights of " << u.code << " in context " << store.findContext(a.positional[0])->name << ":\n";
    listRights(io.out, store.rightSettings(a.positional[0], u.code), "  ", true);
    return c_ExitOk;
  }
  if (a.positional.size() == 1) {
    const auto ctx = store.findContext(a.positional[0]);
    if (!ctx) throw StoreError(StoreError::Kind::NotFound, "no context \"" + a.positional[0] + "\"");
    listContext(store, io.out, *ctx);
    return c_ExitOk;
  }
  const auto all = store.contexts();
  if (all.empty()) io.out << "No contexts yet (add one with add-context or demo).\n";
  for (const ContextInfo& ctx : all) listContext(store, io.out, ctx);
  return c_ExitOk;
}

int cmdDeliver(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  int count = 1;
  // "--count 3x" leaves `used` at 1 and a non-number throws inside stoi; both, like "0", end in
  // the usage error.
  if (const std::string text = option(a, "--count"); !text.empty()) {
    std::size_t used = 0;
    try {
      count = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size() || count < 1) throw UsageError("--count must be a whole number of at least 1");
  }
  const LocalDelivery delivery{a.positional[0], a.positional[1], a.positional[2], a.positional[3],
                               option(a, "--subject")};
  // One ISN per copy, in the order given; the message shows the first and the last.
  const std::vector<std::int32_t> isns = deliverLocalFile(store, delivery, count);
  if (count == 1)
    io.out << "Delivered " << delivery.file.filename().string() << " to " << delivery.addressee << " as ISN "
           << isns.front() << "\n";
  else
    io.out << "Delivered " << count << " copies of " << delivery.file.filename().string() << " to "
           << delivery.addressee << " as ISNs " << isns.front() << " to " << isns.back() << "\n";
  return c_ExitOk;
}

// A client configuration for one user of the store: the context with its
// server, the user proposed at logon, a logon at start and the inbox polled
// every minute. No password: the user types it, or it comes with "/ID:".
int cmdClientConfig(Io& io, const Arguments& a) {
  const std::string& context = a.positional[0];
  const std::string& user = a.positional[1];
  const std::string server = option(a, "--server");
  const auto colon = server.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == server.size())
    throw UsageError("--server takes ADDRESS:PORT");
  Store store(io.dataDir);
  if (!store.findContext(context)) throw StoreError(StoreError::Kind::NotFound, "no context " + context);
  if (!store.findUser(context, user))
    throw StoreError(StoreError::Kind::NotFound, "no user " + user + " in context " + context);
  // Written with CRLF line ends, one section per bracketed name, and the context name also in the
  // server section's name.
  io.out << "[Instalacao]\r\nPrimeiraVez=NAO\r\n"
         << "[Contextos]\r\nQuantidade=1\r\nContexto0=" << context << "\r\nPadrao=0\r\n"
         << "[Servidor_" << context << "]\r\nEndereco=" << server.substr(0, colon)
         << "\r\nPortaTcp=" << server.substr(colon + 1) << "\r\nObtemConfigAutomatica=NAO\r\n"
         << "[Logon]\r\nUltimoUsuario=" << user << "\r\nUltimoContexto=" << context << "\r\n"
         << "[Iniciar]\r\nIdentificacao=SIM\r\nFuncao=NAO\r\n"
         << "[CaixaEntrada]\r\nConsultaAutomatica=SIM\r\nIntervaloConsulta=1\r\nMostrarMensagem=SIM\r\n";
  return c_ExitOk;
}

int cmdDemo(Io& io, const Arguments& a) {
  constexpr std::string_view c_Context = "DEMO";
  struct DemoUser {
    std::string_view code;
    std::string_view name;
  };
  constexpr DemoUser c_Users[] = {{"ANA", "Ana Demonstração"}, {"BRUNO", "Bruno Demonstração"}};

  // Passwords are gathered before the data directory is touched, so a failed read leaves it as it
  // was.
  const bool fromStdin = a.options.count("--passwords-from-stdin") != 0;
  std::vector<std::string> passwords;
  if (fromStdin) {
    SecretInput input(io.in);
    for (const DemoUser& u : c_Users) passwords.push_back(readPassword(input, "password for " + std::string(u.code)));
  } else {
    // Generated passwords are c_TamSenha characters from randomPassword.
    for (std::size_t i = 0; i < std::size(c_Users); ++i) passwords.push_back(randomPassword(c_TamSenha));
  }

  Store::initialise(io.dataDir);
  Store store(io.dataDir);
  // The directory is initialised first, so an existing DEMO is refused only after that.
  if (store.findContext(c_Context))
    throw StoreError(StoreError::Kind::AlreadyExists, "context DEMO already exists in " + io.dataDir.string());
  store.addContext(c_Context, "Demonstration context");
  for (std::size_t i = 0; i < std::size(c_Users); ++i)
    store.addUser(c_Context, c_Users[i].code, c_Users[i].name, passwords[i]);
  store.addGroup(c_Context, "EQUIPE", "Demonstration team");
  for (const DemoUser& u : c_Users) store.addMember(c_Context, "EQUIPE", u.code);
  // ANA gets Administrador as a user right; DesejaReciboDeEntrega is set for the whole context,
  // with an empty user.
  store.setRight(c_Context, "ANA", "Administrador", "Sim");
  store.setRight(c_Context, "", "DesejaReciboDeEntrega", "Sim");

  io.out << "Context DEMO with users ANA (administrator) and BRUNO, both in group EQUIPE.\n";
  if (!fromStdin) {
    io.out << "Passwords (shown only now):\n";
    for (std::size_t i = 0; i < std::size(c_Users); ++i)
      io.out << "  " << std::left << std::setw(6) << c_Users[i].code << " " << fromWindows1252(passwords[i]) << "\n";
  }
  return c_ExitOk;
}

// Splits at commas, so "3,5,0" gives {3, 5, 0}. An empty item, as in "3,,5", a partly numeric item
// or a value above kInfoAreaSize * 4 throws a logic_error that becomes the usage error.
std::vector<std::size_t> parseSizes(const std::string& text, const std::string& option) {
  std::vector<std::size_t> sizes;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    try {
      std::size_t used = 0;
      const unsigned long value = std::stoul(item, &used);
      if (used != item.size() || value > kInfoAreaSize * 4) throw std::out_of_range(item);
      sizes.push_back(value);
    } catch (const std::logic_error&) {
      throw UsageError(option + " takes sizes in bytes separated by commas, such as 3,5,0");
    }
    if (comma == std::string::npos) return sizes;
    start = comma + 1;
  }
}

std::uint64_t parseCount(const std::string& text, const std::string& option) {
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used);
    // stoull accepts a leading minus and wraps it, so a text starting with '-' is refused here.
    // Trailing characters are refused through `used`.
    if (used == text.size() && text[0] != '-') return value;
  } catch (const std::logic_error&) {
  }
  throw UsageError(option + " takes a whole number, not \"" + text + "\"");
}

// "100,200" gives {100, 200}; any bad item fails the whole list with that option's message.
std::vector<std::uint64_t> parseCounts(const std::string& text, const std::string& option) {
  std::vector<std::uint64_t> counts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    counts.push_back(parseCount(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), option));
    if (comma == std::string::npos) return counts;
    start = comma + 1;
  }
}

int cmdServe(Io& io, const Arguments& a) {
  ServeOptions options;
  try {
    // Errors from parseListenAddress and addRequestRule come as std::invalid_argument and are
    // turned into usage errors by the catch below.
    if (a.options.count("--listen")) parseListenAddress(option(a, "--listen"), options);
    FaultHooks& faults = options.faults;
    faults.enabled = a.options.count("--test-faults") != 0;
    // parseArguments has already limited the names to those in the serve entry of the table. A
    // repeated scalar option keeps its last value, while each repeated request rule is added.
    for (const auto& [name, value] : a.options) {
      if (name.rfind("--fault-", 0) != 0) continue;
      if (!faults.enabled) throw UsageError(name + " needs --test-faults");
      // Drops the eight characters of "--fault-", so "--fault-rate" gives "rate". The kinds not
      // matched below (close, withhold, error, delay, double, oversized, corrupt) go to
      // addRequestRule with their values.
      const std::string kind = name.substr(8);
      if (kind == "close-after-bytes")
        faults.closeAfterBytes = parseCount(value, name);
      else if (kind == "split-writes")
        faults.splitWrites = parseSizes(value, name);
      else if (kind == "write-pause-ms")
        faults.writePauseMs = static_cast<int>(std::min<std::uint64_t>(parseCount(value, name), 60000));
      else if (kind == "rate")
        faults.bytesPerSecond = parseCount(value, name);
      else if (kind == "cut-upload")
        faults.cutUploads = parseCounts(value, name);
      else if (kind == "cut-download")
        faults.cutDownloads = parseCounts(value, name);
      else if (kind == "transfer-rate")
        faults.transferBytesPerSecond = parseCount(value, name);
      else if (kind == "flip-upload")
        faults.flipUpload = parseCount(value, name);
      else if (kind == "flip-download")
        faults.flipDownload = parseCount(value, name);
      else
        faults.addRequestRule(kind, value);
    }
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  return runServe(io.dataDir, std::move(options), io.out, io.err);
}

int cmdSetAging(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  // Each day count must be a whole number; the output notes that 0 leaves that step out.
  const AgingDays days{static_cast<std::int64_t>(parseCount(a.positional[1], "OLD-DAYS")),
                       static_cast<std::int64_t>(parseCount(a.positional[2], "PURGE-DAYS")),
                       static_cast<std::int64_t>(parseCount(a.positional[3], "DISCARD-DAYS"))};
  setAgingDays(store, a.positional[0], days);
  io.out << "Files of " << a.positional[0] << " become old after " << days.old << " days, pass to purge after "
         << days.purge << " and lose their data after " << days.discard << " (0 = never)\n";
  return c_ExitOk;
}

int cmdAge(Io& io, const Arguments& a) {
  Store store(io.dataDir);
  double now = nowDateTime();
  // Adds N to the value nowDateTime returns, which the help describes as aging N days later.
  if (const std::string ahead = option(a, "--days-ahead"); !ahead.empty())
    now += static_cast<double>(parseCount(ahead, "--days-ahead"));
  const AgingResult r = ageFiles(store, now);
  io.out << "Aged: " << r.madeOld << " deliveries old, " << r.purged << " in purge, " << r.discarded
         << " files without data\n";
  return c_ExitOk;
}

// --- table and help ----------------------------------------------------------

const std::vector<Command>& commands() {
  // Built once. Its order is the order of the help text, and lookups by name scan it from the
  // start.
  static const std::vector<Command> table = {
      {"init", "", "Create the data directory, its database and file folders. Safe to repeat.", 0, 0, {}, {},
       cmdInit},
      {"add-context", "CONTEXT [--description TEXT]",
       "Add a context (at most 15 characters, no ':' or '@').", 1, 1, {"--description"}, {}, cmdAddContext},
      {"add-user", "CONTEXT USER [--name \"FULL NAME\"]",
       "Add a user (code of at most 25 characters). The password (1 to 10 characters, as the\n"
       "client sends at most 10) is asked on the terminal, or read as one line from standard\n"
       "input when that is not a terminal.",
       2, 2, {"--name"}, {}, cmdAddUser},
      {"set-password", "CONTEXT USER", "Replace a user's password, read as for add-user.", 2, 2, {}, {},
       cmdSetPassword},
      {"add-group", "CONTEXT GROUP [--description TEXT] [--kind normal|publico|facultativo|atualizacao]",
       "Add a group. Users, groups and logins share one name space per context.", 2, 2,
       {"--description", "--kind"}, {}, cmdAddGroup},
      {"add-member", "CONTEXT GROUP USER", "Put a user in a group.", 3, 3, {}, {}, cmdAddMember},
      {"remove-member", "CONTEXT GROUP USER", "Take a user out of a group.", 3, 3, {}, {}, cmdRemoveMember},
      {"set-permission", "CONTEXT FROM TO RIGHTS",
       "Set the rights the user or group FROM grants toward the user, group or TODOS (everyone\n"
       "of the context) TO, replacing what was set before. RIGHTS is all, none, or a list of\n"
       "send, receive, remove, remove-other and converse separated by commas. They apply to\n"
       "users whose right HaRestricoes is on: through their own rules, their groups' and their\n"
       "default permission group's (GrupoPadraoPermissoes).",
       4, 4, {}, {}, cmdSetPermission},
      {"clear-permission", "CONTEXT FROM TO", "Remove the rule from FROM to TO.", 3, 3, {}, {}, cmdClearPermission},
      {"add-login", "CONTEXT USER LOGIN", "Let a user also log on with another name (an alternative login).", 3,
       3, {}, {}, cmdAddLogin},
      {"set-right", "CONTEXT [USER] KEY VALUE",
       "Set a logon right for the whole context, or for one user (overrides the context).\n"
       "Booleans take Sim/Não (yes/no, 1/0); see the list of keys below.",
       3, 4, {}, {}, cmdSetRight},
      {"set-fragment-limit", "CONTEXT [USER] SIZE|none",
       "Set the size above which clients split outgoing files into parts (sent in the logon\n"
       "answer): bytes, or with K, M or G; none (the default) never splits. With a user, it\n"
       "overrides the context's for that user.",
       2, 3, {}, {}, cmdSetFragmentLimit},
      {"block", "CONTEXT [USER]", "Refuse logons to the context, or to one user.", 1, 2, {}, {},
       [](Io& io, const Arguments& a) { return setBlocked(io, a, true); }},
      {"unblock", "CONTEXT [USER]", "Allow logons again.", 1, 2, {}, {},
       [](Io& io, const Arguments& a) { return setBlocked(io, a, false); }},
      {"list", "[CONTEXT [USER]]",
       "Show contexts, users, groups, members, the rights and the permission rules set. With a\n"
       "user: every right that user gets at logon and where it comes from. Never shows\n"
       "passwords or hashes.",
       0, 2, {}, {}, cmdList},
      {"deliver", "CONTEXT SENDER ADDRESSEE FILE [--subject TEXT] [--count N]",
       "Store a local file as if SENDER had sent it to ADDRESSEE (a user or a group, whose\n"
       "members each receive it), with an optional subject; --count delivers N copies, each\n"
       "a file of its own. Prints the ISNs given.",
       4, 4, {"--subject", "--count"}, {}, cmdDeliver},
      {"set-aging", "CONTEXT OLD-DAYS PURGE-DAYS DISCARD-DAYS",
       "Days after entry before a context's files pass to the old area, to purge, and lose\n"
       "their stored bytes (0 leaves that step out). Aging runs when serve starts and daily.",
       4, 4, {}, {}, cmdSetAging},
      {"age", "[--days-ahead N]",
       "Age the files of every context now (or as if N days later) and print what changed.", 0, 0,
       {"--days-ahead"}, {}, cmdAge},
      {"demo", "[--passwords-from-stdin]",
       "Initialise when needed and add context DEMO with users ANA (administrator) and BRUNO in\n"
       "group EQUIPE. Passwords are generated and printed once, or read from standard input\n"
       "(ANA's line, then BRUNO's) with --passwords-from-stdin.",
       0, 0, {}, {"--passwords-from-stdin"}, cmdDemo},
      {"client-config", "CONTEXT USER --server ADDRESS:PORT",
       "Print a client configuration file (VelmarCl.ini) for USER: the context and this\n"
       "server, the user proposed at logon, a logon at start, the inbox polled every minute.\n"
       "It holds no password.",
       2, 2, {"--server"}, {}, cmdClientConfig},
      {"serve", "[--listen [ADDRESS:]PORT] [--test-faults FAULT-OPTIONS...]",
       "Serve clients until stopped (SIGTERM or Ctrl-C). Listens on 127.0.0.1:50000 unless\n"
       "--listen says otherwise; port 0 picks a free port. The first output line is\n"
       "\"listening on ADDRESS:PORT\"; connections and errors are logged on standard error.\n"
       "Test faults, only with --test-faults (SEL is *, CODE, or CODE/K for the K-th request\n"
       "of CODE the server receives):\n"
       "  --fault-close SEL            close the connection instead of answering\n"
       "  --fault-withhold SEL         never answer\n"
       "  --fault-error SEL=ERR        answer \"E\" with error code ERR\n"
       "  --fault-delay SEL=MS         answer MS milliseconds late\n"
       "  --fault-double SEL           send the answer twice in one write\n"
       "  --fault-oversized SEL        answer with a header announcing 16385 bytes\n"
       "  --fault-corrupt SEL          answer with information that does not expand\n"
       "  --fault-close-after-bytes N  close each connection after writing N bytes to it\n"
       "  --fault-split-writes A,B,..  write in chunks of A, B, ... bytes (0 = the rest)\n"
       "  --fault-write-pause-ms MS    pause between chunks (default 10)\n"
       "  --fault-rate BPS             write at most BPS bytes per second\n"
       "  --fault-cut-upload N,M,..    cut the first upload after N bytes, the second after M, ...\n"
       "  --fault-cut-download N,M,..  the same for downloads\n"
       "  --fault-transfer-rate BPS    move file bytes at most BPS bytes per second\n"
       "  --fault-flip-upload OFFSET   store the byte at OFFSET of each upload inverted\n"
       "  --fault-flip-download OFFSET send the byte at OFFSET of each download inverted\n"
       "  (--fault-withhold 2084 or 2085 also withholds the upload acknowledgement or\n"
       "   the download control packet)",
       0, 0,
       {"--listen", "--fault-close", "--fault-withhold", "--fault-error", "--fault-delay", "--fault-double",
        "--fault-oversized", "--fault-corrupt",
        "--fault-close-after-bytes", "--fault-split-writes", "--fault-write-pause-ms", "--fault-rate",
        "--fault-cut-upload", "--fault-cut-download", "--fault-transfer-rate", "--fault-flip-upload",
        "--fault-flip-download"},
       {"--test-faults"}, cmdServe},
  };
  return table;
}

void printHelp(std::ostream& out) {
  out << "Usage: " << c_Program << " --data DIR COMMAND [ARGUMENTS]\n"
      << "       " << c_Program << " --help\n\n"
      << "Administers the exchange server's data directory DIR (an SQLite database, \"store.db\",\n"
      << "and the folders \"files\" and \"partial\"). Names are matched without regard to case.\n\n"
      << "Commands:\n";
  for (const Command& c : commands()) {
    out << "  " << c.name;
    if (!c.synopsis.empty()) out << " " << c.synopsis;
    out << "\n";
    std::string_view help = c.help;
    // Prints each line of a command's help on its own line, indented by six spaces.
    while (!help.empty()) {
      const auto nl = help.find('\n');
      out << "      " << help.substr(0, nl) << "\n";
      help = nl == std::string_view::npos ? std::string_view() : help.substr(nl + 1);
    }
  }
  out << "\nRights (set-right KEY; default in brackets):\n";
  // The bracketed defaults are read from a default-built LogonRights.
  const LogonRights defaults;
  for (const RightInfo& r : allRights()) {
    out << "  " << std::left << std::setw(36) << r.key << r.meaning << " ["
        << formatRightValue(r, rightValueIn(defaults, r)) << "]\n";
  }
  out << "\nExit status: 0 done, 1 the command failed, 2 the command line is wrong.\n";
}

Arguments parseArguments(const Command& c, const std::vector<std::string>& words) {
  Arguments a;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // After "--" every word is positional, even one that starts with '-'. A lone "-" is positional
    // anyway.
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && w.size() > 1 && w[0] == '-') {
      std::string name = w;
      std::optional<std::string> value;
      if (const auto eq = w.find('='); eq != std::string::npos) {
        name = w.substr(0, eq);
        value = w.substr(eq + 1);
      }
      // Any option whose name contains "password" is refused before the table is searched, so even
      // an unknown "--password=x" gets this message instead of "unknown option".
      if (name.find("password") != std::string::npos && name != "--passwords-from-stdin")
        throw UsageError("passwords are never taken from the command line: type them when asked, or give them on standard input");
      if (std::find(c.flagOptions.begin(), c.flagOptions.end(), name) != c.flagOptions.end()) {
        if (value) throw UsageError(name + " takes no value");
        a.options.emplace(name, "");
      } else if (std::find(c.valueOptions.begin(), c.valueOptions.end(), name) != c.valueOptions.end()) {
        if (!value) {
          if (i + 1 >= words.size()) throw UsageError(name + " needs a value");
          value = words[++i];
        }
        a.options.emplace(name, *value);
      } else {
        throw UsageError("unknown option " + name + " for " + std::string(c.name));
      }
      continue;
    }
    a.positional.push_back(w);
  }
  // The count is checked after all words are read, so an unknown option is reported before a wrong
  // count.
  if (a.positional.size() < c.minArgs || a.positional.size() > c.maxArgs)
    throw UsageError("usage: " + std::string(c_Program) + " --data DIR " + std::string(c.name) +
                     (c.synopsis.empty() ? "" : " " + std::string(c.synopsis)));
  return a;
}

}  // namespace

int runServerCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                         std::ostream& err) {
  // argv[0] is dropped when present.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<std::filesystem::path> dataDir;
  std::size_t i = 0;
  try {
    // Global options come before the command.
    for (; i < words.size() && words[i].size() > 1 && words[i][0] == '-'; ++i) {
      const std::string& w = words[i];
      if (w == "--help" || w == "-h") {
        printHelp(out);
        return c_ExitOk;
      }
      if (w == "--data") {
        if (i + 1 >= words.size()) throw UsageError("--data needs a directory");
        // "--data DIR" and "--data=DIR" both set the directory, and a repeat replaces the previous
        // one.
        dataDir = words[++i];
      } else if (w.rfind("--data=", 0) == 0) {
        dataDir = w.substr(7);
      } else {
        throw UsageError("unknown option " + w);
      }
    }
    if (i >= words.size()) throw UsageError("no command given");
    if (words[i] == "help") {
      printHelp(out);
      return c_ExitOk;
    }
    const Command* command = nullptr;
    for (const Command& c : commands())
      if (c.name == words[i]) command = &c;
    if (!command) throw UsageError("unknown command \"" + words[i] + "\"");
    // Only the words after the command name go to the command.
    const Arguments args = parseArguments(*command, {words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()});
    // Checked after the command's arguments, so a wrong command line is reported first. "--data="
    // with nothing after it counts as missing.
    if (!dataDir || dataDir->empty()) throw UsageError("--data DIR is required");
    Io io{in, out, err, *dataDir};
    // The command's return value becomes the exit status.
    return command->run(io, args);
  } catch (const UsageError& e) {
    err << c_Program << ": " << e.what() << "\n(see " << c_Program << " --help)\n";
    return c_ExitUsage;
  } catch (const std::exception& e) {
    err << c_Program << ": " << e.what() << "\n";
    // Store errors and failed reads end here, with the message but no pointer to --help.
    return c_ExitFailed;
  }
}

}  // namespace velmar::server
