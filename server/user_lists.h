#pragma once
// The lists a client builds its choice of users and groups from, for the
// logged-on user, each in pages:
// - 2019, the permission entries: one per user and group the user may
//   address, with the rights held toward it (permission_rules.h), up to 320
//   a page. When a rule reaches everyone of the context, a group entry named
//   "TODOS" carries those rights first. A user without restrictions gets
//   every user and group with every right.
// - 2010, names of groups, up to 500 a page: listing kind 2 the groups the
//   user belongs to, kind 5 the other groups the user may receive from.
// - 2007, the members of one group, up to 500 a page: 32 for a group that
//   does not exist, 57 for one the user neither belongs to nor holds a right
//   toward.
//
// Every answer page starts with the entry count, the resume value A, the
// "more" flag and the resume value B. A is the offset of the next page; B
// counts the pages served, so it is never 0 on a page a client continues
// from, except that the last page of listing kind 2 carries B = 0 (and
// "more" set): the client then asks for kind 5 from the start. A first
// request carries A = B = 0; a continuation must carry the A and B of the
// page before (12 otherwise). A list that shrank between pages ends with an
// empty page.
//
// The user named in a request is the logged-on user (code or alternative
// login); only an administrator may ask for another user's lists (57).
// 2019's selection kind (checked to be one of the six) and default group do
// not change the list: every entry carries all five rights, for the client
// to pick from, and the default permission group is the store's.

#include <array>
#include <cstdint>
#include <string>

#include "wire/directory_records.h"
#include "wire/packet_records.h"
#include "server/store.h"

namespace velmar {

inline constexpr std::size_t c_PermissoesPorPagina = 320;
inline constexpr std::size_t c_NomesPorPagina = 500;
// The listing kinds of 2010.
inline constexpr std::uint8_t c_ListaGruposDoUsuario = 2;
inline constexpr std::uint8_t c_ListaGruposRecebidos = 5;

// 2019's request: 91 bytes.
struct PermissionListRequest {
  std::string user;                // string[25]
  std::uint8_t selectionKind = 0;  // T_TipoSelecao
  std::int32_t resumeA = 0;
  std::int32_t resumeB = 0;
  std::string defaultGroup;  // the logon answer's default permission group, string[25]

  bool operator==(const PermissionListRequest&) const = default;
};

template <>
struct WireLayout<PermissionListRequest> {
  using Record = PermissionListRequest;
  static constexpr std::string_view name = "PermissionListRequest";
  static constexpr std::size_t size = 91;
  static constexpr bool sparse = true;  // zeros after the default group
  static constexpr std::tuple fields{
      VELMAR_FIELD(user, 0, 26),
      VELMAR_FIELD(selectionKind, 26, 1),
      VELMAR_FIELD(resumeA, 27, 4),
      VELMAR_FIELD(resumeB, 31, 4),
      VELMAR_FIELD(defaultGroup, 35, 26),
  };
};

// 2010's and 2007's request: 35 bytes. 2010 puts the user at 0 and the
// listing kind at 26; 2007 puts "=" at 0 and the group right after it.
struct NameListRequest {
  std::string name;          // string[25]
  std::uint8_t kind = 0;
  std::int32_t resumeA = 0;
  std::int32_t resumeB = 0;

  bool operator==(const NameListRequest&) const = default;
};

template <>
struct WireLayout<NameListRequest> {
  using Record = NameListRequest;
  static constexpr std::string_view name = "NameListRequest";
  static constexpr std::size_t size = 35;
  static constexpr std::tuple fields{
      VELMAR_FIELD(name, 0, 26),
      VELMAR_FIELD(kind, 26, 1),
      VELMAR_FIELD(resumeA, 27, 4),
      VELMAR_FIELD(resumeB, 31, 4),
  };
};

struct MemberListRequest {
  char marker = '=';
  std::string group;  // string[25]
  std::int32_t resumeA = 0;
  std::int32_t resumeB = 0;

  bool operator==(const MemberListRequest&) const = default;
};

template <>
struct WireLayout<MemberListRequest> {
  using Record = MemberListRequest;
  static constexpr std::string_view name = "MemberListRequest";
  static constexpr std::size_t size = 35;
  static constexpr std::tuple fields{
      VELMAR_FIELD(marker, 0, 1),
      VELMAR_FIELD(group, 1, 26),
      VELMAR_FIELD(resumeA, 27, 4),
      VELMAR_FIELD(resumeB, 31, 4),
  };
};

struct PermissionListPage {
  std::uint16_t count = 0;
  std::int32_t resumeA = 0;
  bool more = false;
  std::int32_t resumeB = 0;
  std::array<T_RegUsrPermissoes, c_PermissoesPorPagina> entries{};

  bool operator==(const PermissionListPage&) const = default;
};

template <>
struct WireLayout<PermissionListPage> {
  using Record = PermissionListPage;
  static constexpr std::string_view name = "PermissionListPage";
  static constexpr std::size_t size = 16331;
  static constexpr std::tuple fields{
      VELMAR_FIELD(count, 0, 2),
      VELMAR_FIELD(resumeA, 2, 4),
      VELMAR_FIELD(more, 6, 1),
      VELMAR_FIELD(resumeB, 7, 4),
      VELMAR_FIELD(entries, 11, 16320),
  };
};

struct NameListPage {
  std::uint16_t count = 0;
  std::int32_t resumeA = 0;
  bool more = false;
  std::int32_t resumeB = 0;
  std::array<T_RegCodigo, c_NomesPorPagina> names{};

  bool operator==(const NameListPage&) const = default;
};

template <>
struct WireLayout<NameListPage> {
  using Record = NameListPage;
  static constexpr std::string_view name = "NameListPage";
  static constexpr std::size_t size = 13011;
  static constexpr std::tuple fields{
      VELMAR_FIELD(count, 0, 2),
      VELMAR_FIELD(resumeA, 2, 4),
      VELMAR_FIELD(more, 6, 1),
      VELMAR_FIELD(resumeB, 7, 4),
      VELMAR_FIELD(names, 11, 13000),
  };
};

namespace server {

T_RegTransacao servePermissionList(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveGroupList(Store& store, const LogonProfile& session, const T_RegTransacao& request);
T_RegTransacao serveMemberList(Store& store, const LogonProfile& session, const T_RegTransacao& request);

}  // namespace server
}  // namespace velmar
