/*
 * Answers the three list requests. Each handler validates the request's size and resume pair,
 * settles whose lists are asked for, builds the whole list from the store in memory, then cuts one
 * page from it with cutPage. Permission and group-list entries come from the subject chosen by
 * subjectOf, while member lists always use the session itself. Refusals are returned as error
 * answers.
 */
#include "server/user_lists.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "wire/error_codes.h"
#include "server/permission_rules.h"
#include "server/session_transactions.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

// Names compare through nameKey, so they match regardless of letter case.
bool sameKey(std::string_view a, std::string_view b) { return nameKey(a) == nameKey(b); }

// The offset a request resumes at: 0 for a first request, the A of a full
// page for a continuation whose B counts the pages up to it; none for any
// other pair.
std::optional<std::size_t> resumeOffset(std::int32_t a, std::int32_t b, std::size_t pageSize) {
  if (a == 0 && b == 0) return 0;
  if (a <= 0 || b <= 0) return std::nullopt;
  const auto offset = static_cast<std::size_t>(a);
  // With a page size of 500, A=500,B=1 resumes at 500 and A=1000,B=2 resumes at 1000, while
  // A=500,B=2 or A=250,B=1 give none.
  if (offset % pageSize != 0 || offset / pageSize != static_cast<std::size_t>(b)) return std::nullopt;
  return offset;
}

// Where a page of `total` items starting at `offset` ends and what it tells.
struct PageCut {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool more = false;
  std::int32_t resumeA = 0;
  std::int32_t resumeB = 0;
};

// With 1200 items, offset 1000 and page size 500, the page holds items 1000 to 1199, more is
// false, A becomes 1200 and B becomes 3. An offset past the end gives begin = end = total, which
// is an empty page.
PageCut cutPage(std::size_t total, std::size_t offset, std::size_t pageSize) {
  PageCut c;
  c.begin = std::min(offset, total);
  c.end = std::min(c.begin + pageSize, total);
  c.more = c.end < total;
  c.resumeA = static_cast<std::int32_t>(c.end);
  // B counts from the requested offset rather than from end, so it is the number of this page
  // counting from 1.
  c.resumeB = static_cast<std::int32_t>(offset / pageSize + 1);
  return c;
}

// The user whose lists are asked for: the logged-on one, or for an
// administrator any user of the context. Fills `subject`, or gives the
// refusal.
std::optional<T_RegTransacao> subjectOf(Store& store, const LogonProfile& session, std::string_view name,
                                        LogonProfile& subject) {
  // subject starts as a copy of the session, so asking for oneself by empty name, code or
  // alternative login needs no store lookup.
  subject = session;
  if (name.empty() || sameKey(name, session.user.code) ||
      (!session.alternativeLogin.empty() && sameKey(name, session.alternativeLogin)))
    return std::nullopt;
  if (!session.rights.fields.v_Administrador) return errorAnswer(ErrorCode::NoPermissionForFunction);
  const auto user = store.findUser(session.context.name, name);
  if (!user) return errorAnswer(ErrorCode::UserCodeNotRegistered);
  subject.user = *user;
  subject.alternativeLogin.clear();
  // The subject's rights are the store's effective rights for that user, not the administrator's
  // own.
  subject.rights = store.effectiveRights(session.context.name, user->code);
  return std::nullopt;
}

T_RegUsrPermissoes permissionEntry(T_TipoUser kind, const std::string& name, const PermissionRights& r) {
  T_RegUsrPermissoes e;
  e.v_Tipo = kind;
  e.v_UserRelacionado = name;
  e.v_Enviar = r.send;
  e.v_Receber = r.receive;
  e.v_Remover = r.remove;
  e.v_RemoverOutro = r.removeOther;
  e.v_Conversar = r.converse;
  e.v_PermissoesBits = r.bits();
  return e;
}

// Everyone first (when a rule reaches everyone), then groups, then users,
// each by name.
std::vector<T_RegUsrPermissoes> permissionEntries(Store& store, const LogonProfile& subject) {
  // The full list is rebuilt from the store on every request, including continuations, before it
  // is paged.
  const UserPermissions permissions(store, subject);
  std::vector<T_RegUsrPermissoes> out;
  const PermissionRights everyone = permissions.towardEveryone();
  // The everyone entry goes out as a group-kind entry named c_NomeTodos, and only when it grants
  // some right.
  if (everyone.any()) out.push_back(permissionEntry(T_TipoUser::Grupo, std::string(c_NomeTodos), everyone));
  for (const GroupInfo& g : store.groups(subject.context.name))
    if (const PermissionRights r = permissions.toward(PartyKind::Group, g.id); r.any())
      out.push_back(permissionEntry(T_TipoUser::Grupo, g.code, r));
  for (const UserInfo& u : store.users(subject.context.name))
    if (const PermissionRights r = permissions.toward(PartyKind::User, u.id); r.any())
      out.push_back(permissionEntry(T_TipoUser::Usuario, u.code, r));
  return out;
}

T_RegTransacao namePage(const std::vector<std::string>& names, std::size_t offset, bool lastPageZeroB) {
  const PageCut cut = cutPage(names.size(), offset, c_NomesPorPagina);
  auto page = std::make_unique<NameListPage>();
  // Indices are shifted so that page slot 0 holds names[begin].
  for (std::size_t i = cut.begin; i < cut.end; ++i) page->v_Itens[i - cut.begin].v_Codigo = names[i];
  page->v_Quantidade = static_cast<std::uint16_t>(cut.end - cut.begin);
  page->v_ContinuacaoA = cut.resumeA;
  page->v_HaMais = cut.more;
  page->v_ContinuacaoB = cut.resumeB;
  // Only the final page is changed; earlier pages keep more set and their counted B.
  if (!cut.more && lastPageZeroB) {
    // The end of the first listing: the client goes on with the second.
    page->v_HaMais = true;
    page->v_ContinuacaoB = 0;
  }
  return makeTransacao(c_TipoRegPedido, *page);
}

}  // namespace

T_RegTransacao servePermissionList(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<PermissionListRequest>)) return *refused;
  const auto asked = payloadAs<PermissionListRequest>(request);
  const auto offset = resumeOffset(asked.v_ContinuacaoA, asked.v_ContinuacaoB, c_PermissoesPorPagina);
  // The selection kind is only range-checked against the enum's count; it does not filter the
  // entries.
  if (!offset || asked.v_TipoSelecao >= enumCount(T_TipoSelecao{})) return errorAnswer(ErrorCode::InvalidSearchParameters);
  LogonProfile subject;
  if (auto refused = subjectOf(store, session, asked.v_Usuario, subject)) return *refused;
  // The default permission group is the store's, whatever the request says.
  const std::vector<T_RegUsrPermissoes> entries = permissionEntries(store, subject);

  const PageCut cut = cutPage(entries.size(), *offset, c_PermissoesPorPagina);
  auto page = std::make_unique<PermissionListPage>();
  // Only the page's slice is copied; cutPage keeps end - begin at most the page size.
  std::copy(entries.begin() + static_cast<std::ptrdiff_t>(cut.begin),
            entries.begin() + static_cast<std::ptrdiff_t>(cut.end), page->v_Itens.begin());
  page->v_Quantidade = static_cast<std::uint16_t>(cut.end - cut.begin);
  page->v_ContinuacaoA = cut.resumeA;
  page->v_HaMais = cut.more;
  page->v_ContinuacaoB = cut.resumeB;
  return makeTransacao(c_TipoRegPedido, *page);
}

T_RegTransacao serveGroupList(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<GroupListRequest>)) return *refused;
  const auto asked = payloadAs<GroupListRequest>(request);
  const auto offset = resumeOffset(asked.v_ContinuacaoA, asked.v_ContinuacaoB, c_NomesPorPagina);
  if (!offset || (asked.v_TipoListagem != c_ListagemGruposUsuario && asked.v_TipoListagem != c_ListagemOutrosGrupos))
    return errorAnswer(ErrorCode::InvalidSearchParameters);
  LogonProfile subject;
  if (auto refused = subjectOf(store, session, asked.v_Usuario, subject)) return *refused;

  const std::vector<GroupInfo> own = store.groupsOf(subject.context.name, subject.user.code);
  std::vector<std::string> names;
  if (asked.v_TipoListagem == c_ListagemGruposUsuario) {
    for (const GroupInfo& g : own) names.push_back(g.code);
  } else {
    const UserPermissions permissions(store, subject);
    for (const GroupInfo& g : store.groups(subject.context.name)) {
      // The other groups are those the subject is not a member of and toward which it holds the
      // receive right.
      const bool member = std::any_of(own.begin(), own.end(), [&](const GroupInfo& o) { return o.id == g.id; });
      if (!member && permissions.toward(PartyKind::Group, g.id).receive) names.push_back(g.code);
    }
  }
  // Only kind 2 asks namePage to turn its last page into the hand-over to kind 5.
  return namePage(names, *offset, asked.v_TipoListagem == c_ListagemGruposUsuario);
}

T_RegTransacao serveMemberList(Store& store, const LogonProfile& session, const T_RegTransacao& request) {
  if (auto refused = checkRequest(request, wireSize<GroupMembersRequest>)) return *refused;
  const auto asked = payloadAs<GroupMembersRequest>(request);
  if (asked.v_Marca != c_MarcaMembrosGrupo) return errorAnswer(ErrorCode::InvalidDataReceived);
  const auto offset = resumeOffset(asked.v_ContinuacaoA, asked.v_ContinuacaoB, c_NomesPorPagina);
  if (!offset) return errorAnswer(ErrorCode::InvalidSearchParameters);
  // The group is looked up in the session's own context, and visibility is judged for the session
  // itself.
  const auto group = store.findGroup(session.context.name, asked.v_Grupo);
  if (!group) return errorAnswer(ErrorCode::GroupNotFound);

  const std::vector<UserInfo> members = store.membersOf(session.context.name, group->code);
  const UserPermissions permissions(store, session);
  // The members are visible to a session whose permissions are unrestricted, to an administrator,
  // to a member of the group, or to a session that holds any right toward the group.
  const bool visible = !permissions.restricted() || session.rights.fields.v_Administrador ||
                       std::any_of(members.begin(), members.end(),
                                   [&](const UserInfo& u) { return u.id == session.user.id; }) ||
                       permissions.toward(PartyKind::Group, group->id).any();
  if (!visible) return errorAnswer(ErrorCode::NoPermissionForFunction);
  std::vector<std::string> names;
  for (const UserInfo& u : members) names.push_back(u.code);
  // A member list never hands over to another listing.
  return namePage(names, *offset, false);
}

}  // namespace velmar::server
