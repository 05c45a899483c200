#pragma once
// Who may address whom. A rule grants some of the five rights of a
// permission entry (send, receive, remove, remove for others, converse)
// from a user or a group (the grantor) toward a user, a group or "TODOS",
// everyone of the context (the target). Setting a rule again replaces its
// rights.
//
// A user holds a right toward a target when a rule grants it from the user,
// from a group the user belongs to, or from the user's default permission
// group (the logon right GrupoPadraoPermissoes), toward that target itself
// or toward "TODOS". A user whose logon right HaRestricoes is off holds
// every right toward everyone. Rights toward a group are rights toward the
// group as an addressee, not toward each of its members.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/error_codes.h"
#include "server/store.h"

namespace velmar::server {

// The name that stands for everyone of a context; no user, group or login
// may take it.
inline constexpr std::string_view c_NomeTodos = "TODOS";

struct PermissionRights {
  bool send = false;
  bool receive = false;
  bool remove = false;
  bool removeOther = false;
  bool converse = false;

  static PermissionRights all() { return {true, true, true, true, true}; }
  bool any() const { return send || receive || remove || removeOther || converse; }
  PermissionRights& operator|=(const PermissionRights& o);
  // One bit per right in the order above, the first the lowest.
  std::int32_t bits() const;
  bool operator==(const PermissionRights&) const = default;
};

// "send,receive,remove,remove-other,converse" in any order and case, "all",
// or "none". Throws StoreError (Invalid) for anything else.
PermissionRights parsePermissionRights(std::string_view text);
// The same form, "none" when no right is set.
std::string formatPermissionRights(const PermissionRights& rights);

enum class PartyKind : std::uint8_t { User = 0, Group = 1, Everyone = 2 };

struct Party {
  PartyKind kind = PartyKind::User;
  std::int64_t id = 0;  // 0 for everyone
  std::string code;     // as stored; "TODOS" for everyone

  auto key() const { return std::pair(kind, id); }
};

struct PermissionRule {
  Party grantor;
  Party target;
  PermissionRights rights;
};

// --- Administration (names matched without regard to case) ----------------
// `from` names a user or a group; `to` a user, a group or "TODOS". Throws
// StoreError (NotFound) for a context or name that does not exist.
void setPermissionRule(Store& store, std::string_view context, std::string_view from, std::string_view to,
                       const PermissionRights& rights);
// Throws StoreError (NotFound) also when no such rule was set.
void clearPermissionRule(Store& store, std::string_view context, std::string_view from, std::string_view to);
// Every rule of the context, by grantor and then target.
std::vector<PermissionRule> permissionRules(Store& store, std::string_view context);

// The rights of one user of a context, read once from the rules that reach
// the user. Lives within one store job (it keeps the store).
class UserPermissions {
 public:
  UserPermissions(Store& store, std::int64_t contextId, std::int64_t userId, const LogonRights& rights);
  UserPermissions(Store& store, const LogonProfile& profile)
      : UserPermissions(store, profile.context.id, profile.user.id, profile.rights) {}

  bool restricted() const { return v_Restricted; }
  // What the user holds toward a user or a group (its own rules and those
  // toward everyone), or toward everyone.
  PermissionRights toward(PartyKind kind, std::int64_t id) const;
  PermissionRights towardEveryone() const { return v_Restricted ? v_Everyone : PermissionRights::all(); }
  // The users and groups rules toward them name, with what those rules grant
  // (without the rights toward everyone).
  const std::map<std::pair<PartyKind, std::int64_t>, PermissionRights>& named() const { return v_Named; }

  // Whether the user may send to `addressee` (a user code or alternative
  // login, a group or "TODOS"): Success, RecipientNotFound or
  // NoPermissionForFunction.
  ErrorCode maySendTo(std::string_view addressee) const;

 private:
  Store& v_Store;
  std::int64_t v_ContextId;
  bool v_Restricted;
  PermissionRights v_Everyone;
  std::map<std::pair<PartyKind, std::int64_t>, PermissionRights> v_Named;
};

// The party an addressee code names in a context: a user (by code or
// alternative login), a group, or everyone for "TODOS"; none otherwise.
std::optional<Party> findAddressee(Store& store, std::int64_t contextId, std::string_view code);

}  // namespace velmar::server
