/*
 * Stores and evaluates permission rules through the Store's database. The administration functions
 * turn a context name and the grantor and target names into a ContextInfo and Party values, then
 * insert, replace, delete or list rows of permission_rules. Listing reads all the rows first and
 * only afterwards looks up each party's code. UserPermissions reads once, at construction, every
 * rule whose grantor is the user, one of the user's groups or the default permission group. It
 * folds them into rights toward everyone plus rights per named party, and toward and maySendTo
 * answer from that cache, with findAddressee turning an addressee code into a party.
 */
#include "server/permission_rules.h"

#include <algorithm>
#include <cctype>

#include "common/windows1252.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

using Kind = StoreError::Kind;

// Links a right's text name to the PermissionRights member it sets. The order of c_RightNames sets
// the bit order of bits() and the order in which formatPermissionRights writes the names.
struct RightName {
  std::string_view name;
  bool PermissionRights::*field;
};
constexpr RightName c_RightNames[] = {
    {"send", &PermissionRights::send},
    {"receive", &PermissionRights::receive},
    {"remove", &PermissionRights::remove},
    {"remove-other", &PermissionRights::removeOther},
    {"converse", &PermissionRights::converse},
};

std::optional<std::string> keyOf(std::string_view name) {
  if (name.empty() || !toWindows1252Exact(name)) return std::nullopt;
  return nameKey(name);
}

// Resolves the context or throws NotFound; every administration function calls it first, so a bad
// context is reported before any party name is looked at.
ContextInfo requireContext(Store& store, std::string_view context) {
  auto ctx = store.findContext(context);
  if (!ctx) throw StoreError(Kind::NotFound, "no context \"" + std::string(context) + "\"");
  return *ctx;
}

// A user or group of the context by its code (no alternative logins: rules
// name the users themselves), or everyone when `everyoneAllowed`.
Party requireParty(Store& store, const ContextInfo& ctx, std::string_view code, bool everyoneAllowed) {
  const auto key = keyOf(code);
  if (key && *key == c_NomeTodos) {
    if (!everyoneAllowed) throw StoreError(Kind::Invalid, "rules are granted by a user or a group, not by TODOS");
    return {PartyKind::Everyone, 0, std::string(c_NomeTodos)};
  }
  // A user is looked up before a group, and the returned code is the stored one. A name that fails
  // keyOf skips both lookups and ends in the NotFound below.
  if (key) {
    if (auto u = store.findUser(ctx.name, code)) return {PartyKind::User, u->id, u->code};
    if (auto g = store.findGroup(ctx.name, code)) return {PartyKind::Group, g->id, g->code};
  }
  throw StoreError(Kind::NotFound, "no user or group \"" + std::string(code) + "\" in context " + ctx.name);
}

// Turns a stored kind and id back into a code. It returns an empty string when no user or group
// row has that id any more.
std::string partyCode(Database& db, PartyKind kind, std::int64_t id) {
  if (kind == PartyKind::Everyone) return std::string(c_NomeTodos);
  auto st = db.prepare(kind == PartyKind::User ? "SELECT code FROM users WHERE id = ?"
                                               : "SELECT code FROM groups WHERE id = ?");
  st.bind(1, id);
  return st.step() ? st.text(0) : std::string();
}

// Reads five integer columns starting at `first`, in the member order of PermissionRights; any
// non-zero value counts as granted.
PermissionRights readRights(const Statement& st, int first) {
  return {st.int64(first) != 0, st.int64(first + 1) != 0, st.int64(first + 2) != 0, st.int64(first + 3) != 0,
          st.int64(first + 4) != 0};
}

// Binds the context id and the key as parameters 1 and 2. It returns column 0 of the first row, or
// nothing when the query yields no row.
std::optional<std::int64_t> singleId(Database& db, std::string_view sql, std::int64_t contextId,
                                     const std::string& key) {
  auto st = db.prepare(sql);
  st.bind(1, contextId).bind(2, key);
  if (st.step()) return st.int64(0);
  return std::nullopt;
}

}  // namespace

// Walks the member pointers of c_RightNames, so each of the five rights becomes the OR of both
// sides.
PermissionRights& PermissionRights::operator|=(const PermissionRights& o) {
  for (const RightName& r : c_RightNames) this->*r.field = this->*r.field || o.*r.field;
  return *this;
}

// Bit i is set when the i-th entry of c_RightNames is granted. For example send and remove give 1
// | 4 = 5, and all() gives 31.
std::int32_t PermissionRights::bits() const {
  std::int32_t out = 0;
  for (std::size_t i = 0; i < std::size(c_RightNames); ++i)
    if (this->*c_RightNames[i].field) out |= 1 << i;
  return out;
}

// The text is lowercased byte by byte first, so "SEND,Remove" parses like "send,remove", and "ALL"
// and "None" are accepted too.
PermissionRights parsePermissionRights(std::string_view text) {
  std::string lower;
  for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "all") return PermissionRights::all();
  PermissionRights out;
  if (lower == "none") return out;
  // `rest` views `lower`, which stays alive until the function returns.
  std::string_view rest = lower;
  while (true) {
    const auto comma = rest.find(',');
    // Without a further comma, substr takes the rest of the text as the last word. Spaces are not
    // trimmed, so "send, receive" fails on " receive", and a trailing comma fails on the empty
    // word. Repeating a name, as in "send,send", is accepted.
    const std::string_view word = rest.substr(0, comma);
    bool known = false;
    for (const RightName& r : c_RightNames)
      if (word == r.name) {
        out.*r.field = true;
        known = true;
      }
    // The message quotes the text as given, before lowercasing.
    if (!known)
      throw StoreError(Kind::Invalid, "rights are \"all\", \"none\" or a list of send, receive, remove, "
                                      "remove-other and converse separated by commas, not \"" +
                                          std::string(text) + "\"");
    if (comma == std::string_view::npos) return out;
    rest = rest.substr(comma + 1);
  }
}

// Writes names in table order whatever order they were parsed in, so "converse,send" comes back as
// "send,converse". Its output parses back to the same rights.
std::string formatPermissionRights(const PermissionRights& rights) {
  std::string out;
  for (const RightName& r : c_RightNames)
    if (rights.*r.field) out += (out.empty() ? "" : ",") + std::string(r.name);
  return out.empty() ? "none" : out;
}

void setPermissionRule(Store& store, std::string_view context, std::string_view from, std::string_view to,
                       const PermissionRights& rights) {
  const ContextInfo ctx = requireContext(store, context);
  const Party grantor = requireParty(store, ctx, from, false);
  const Party target = requireParty(store, ctx, to, true);
  Database& db = store.database();
  Transaction txn(db);
  // Kinds are stored as their enum numbers (0 user, 1 group, 2 everyone). INSERT OR REPLACE
  // replaces any row that collides with a uniqueness constraint of the table, instead of failing.
  db.prepare(
        "INSERT OR REPLACE INTO permission_rules (context_id, grantor_kind, grantor_id, target_kind, target_id, "
        "send, receive, remove, remove_other, converse) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, ctx.id)
      .bind(2, static_cast<int>(grantor.kind))
      .bind(3, grantor.id)
      .bind(4, static_cast<int>(target.kind))
      .bind(5, target.id)
      .bind(6, rights.send ? 1 : 0)
      .bind(7, rights.receive ? 1 : 0)
      .bind(8, rights.remove ? 1 : 0)
      .bind(9, rights.removeOther ? 1 : 0)
      .bind(10, rights.converse ? 1 : 0)
      .run();
  txn.commit();
}

// Resolves the names exactly as setPermissionRule does, so the same spelling in any case finds the
// rule it set.
void clearPermissionRule(Store& store, std::string_view context, std::string_view from, std::string_view to) {
  const ContextInfo ctx = requireContext(store, context);
  const Party grantor = requireParty(store, ctx, from, false);
  const Party target = requireParty(store, ctx, to, true);
  Database& db = store.database();
  Transaction txn(db);
  db.prepare(
        "DELETE FROM permission_rules WHERE context_id = ? AND grantor_kind = ? AND grantor_id = ? "
        "AND target_kind = ? AND target_id = ?")
      .bind(1, ctx.id)
      .bind(2, static_cast<int>(grantor.kind))
      .bind(3, grantor.id)
      .bind(4, static_cast<int>(target.kind))
      .bind(5, target.id)
      .run();
  // sqlite3_changes reports the rows removed by the DELETE just run. When it is zero, the throw
  // leaves the transaction uncommitted.
  if (sqlite3_changes(db.handle()) == 0)
    throw StoreError(Kind::NotFound, "no rule from " + grantor.code + " to " + target.code);
  txn.commit();
}

// Returns the rules of one context with codes filled in, sorted by grantor code and then target
// code, compared through nameKey.
std::vector<PermissionRule> permissionRules(Store& store, std::string_view context) {
  const ContextInfo ctx = requireContext(store, context);
  Database& db = store.database();
  auto st = db.prepare(
      "SELECT grantor_kind, grantor_id, target_kind, target_id, send, receive, remove, remove_other, converse "
      "FROM permission_rules WHERE context_id = ?");
  st.bind(1, ctx.id);
  std::vector<PermissionRule> out;
  while (st.step()) {
    PermissionRule r;
    r.grantor = {static_cast<PartyKind>(st.int64(0)), st.int64(1), {}};
    r.target = {static_cast<PartyKind>(st.int64(2)), st.int64(3), {}};
    r.rights = readRights(st, 4);
    out.push_back(std::move(r));
  }
  // Codes are looked up only after the rule query has been stepped to its end, so the partyCode
  // statements never run while it is still mid-step.
  for (PermissionRule& r : out) {
    r.grantor.code = partyCode(db, r.grantor.kind, r.grantor.id);
    r.target.code = partyCode(db, r.target.kind, r.target.id);
  }
  std::sort(out.begin(), out.end(), [](const PermissionRule& a, const PermissionRule& b) {
    return std::pair(nameKey(a.grantor.code), nameKey(a.target.code)) <
           std::pair(nameKey(b.grantor.code), nameKey(b.target.code));
  });
  return out;
}

std::optional<Party> findAddressee(Store& store, std::int64_t contextId, std::string_view code) {
  const auto key = keyOf(code);
  if (!key) return std::nullopt;
  if (*key == c_NomeTodos) return Party{PartyKind::Everyone, 0, std::string(c_NomeTodos)};
  Database& db = store.database();
  if (auto id = singleId(db, "SELECT id FROM users WHERE context_id = ? AND code_key = ?", contextId, *key))
    return Party{PartyKind::User, *id, std::string(code)};
  if (auto id = singleId(db, "SELECT user_id FROM alternative_logins WHERE context_id = ? AND login_key = ?",
                         contextId, *key))
    return Party{PartyKind::User, *id, std::string(code)};
  if (auto id = singleId(db, "SELECT id FROM groups WHERE context_id = ? AND code_key = ?", contextId, *key))
    return Party{PartyKind::Group, *id, std::string(code)};
  return std::nullopt;
}

// An unrestricted user reads no rules; toward then answers all for every party.
UserPermissions::UserPermissions(Store& store, std::int64_t contextId, std::int64_t userId,
                                 const LogonRights& rights)
    : v_Store(store), v_ContextId(contextId), v_Restricted(rights.fields.v_HaRestricoes) {
  if (!v_Restricted) return;
  // The default permission group counts whether or not the user is a member.
  std::int64_t defaultGroup = 0;
  // The default group's id stays 0 when the logon right names no group or no group of that key
  // exists in the context.
  if (const auto key = keyOf(rights.fields.v_GrupoPadraoPermissoes))
    defaultGroup = singleId(store.database(), "SELECT id FROM groups WHERE context_id = ? AND code_key = ?",
                            contextId, *key)
                       .value_or(0);
  // Grantor kind 0 is a user and kind 1 a group. ?2 appears twice, matching both the user's own
  // rules and those of its groups, and ?3 adds the default group whether or not the user is a
  // member of it.
  auto st = store.database().prepare(
      "SELECT target_kind, target_id, send, receive, remove, remove_other, converse FROM permission_rules "
      "WHERE context_id = ?1 AND ((grantor_kind = 0 AND grantor_id = ?2) OR (grantor_kind = 1 AND "
      "(grantor_id = ?3 OR grantor_id IN (SELECT group_id FROM group_members WHERE user_id = ?2))))");
  st.bind(1, contextId).bind(2, userId).bind(3, defaultGroup);
  while (st.step()) {
    const auto kind = static_cast<PartyKind>(st.int64(0));
    const PermissionRights granted = readRights(st, 2);
    // Several rows toward the same target are ORed together. For example, the user's own rule
    // granting send toward BRUNO and a group rule granting receive toward BRUNO leave send and
    // receive in v_Named for BRUNO.
    if (kind == PartyKind::Everyone)
      v_Everyone |= granted;
    else
      v_Named[{kind, st.int64(1)}] |= granted;
  }
}

// Adds rights toward everyone to those named for this exact party. A user's rights toward a group
// they belong to are not taken from the group's entry, nor the other way round.
PermissionRights UserPermissions::toward(PartyKind kind, std::int64_t id) const {
  if (!v_Restricted) return PermissionRights::all();
  PermissionRights out = v_Everyone;
  if (kind == PartyKind::Everyone) return out;
  if (const auto it = v_Named.find({kind, id}); it != v_Named.end()) out |= it->second;
  return out;
}

// Sending needs only the send right. For example, with rights toward everyone of none and a named
// send toward group EQUIPE, "equipe" gives Success and "BRUNO" gives NoPermissionForFunction.
ErrorCode UserPermissions::maySendTo(std::string_view addressee) const {
  const auto party = findAddressee(v_Store, v_ContextId, addressee);
  if (!party) return ErrorCode::RecipientNotFound;
  return toward(party->kind, party->id).send ? ErrorCode::Success : ErrorCode::NoPermissionForFunction;
}

}  // namespace velmar::server
