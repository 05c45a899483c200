#pragma once
// Records of the paged user and group lists: the permission list of the
// logged-on user (2019), the groups whose mail the user may receive (2010)
// and the members of one group (2007). Every answer page has the same head:
// item count, resume value A, "more" flag, resume value B; the next request
// carries A and B back. Like every record, a value-initialised one is all
// zeros.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "wire/directory_records.h"
#include "wire/wire_format.h"

namespace velmar {

// Bytes of the head every list answer page starts with.
inline constexpr std::size_t c_TamCabecalhoLista = 11;

// ---------------------------------------------------------------------------
// 2019: the permission entries of a user.

inline constexpr std::size_t c_PermissoesPorPagina = 320;

struct PermissionListRequest {
  std::string v_Usuario;                // the logged-on user, string[25]
  std::uint8_t v_TipoSelecao = 0;       // T_TipoSelecao
  std::int32_t v_ContinuacaoA = 0;
  std::int32_t v_ContinuacaoB = 0;
  std::string v_GrupoPadraoPermissoes;  // the logon answer's, string[25]

  bool operator==(const PermissionListRequest&) const = default;
};

template <>
struct WireLayout<PermissionListRequest> {
  using Record = PermissionListRequest;
  static constexpr std::string_view name = "PermissionListRequest";
  static constexpr std::size_t size = 91;
  static constexpr bool sparse = true;  // 61..90 are zeros
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Usuario, 0, 26),
      VELMAR_FIELD(v_TipoSelecao, 26, 1),
      VELMAR_FIELD(v_ContinuacaoA, 27, 4),
      VELMAR_FIELD(v_ContinuacaoB, 31, 4),
      VELMAR_FIELD(v_GrupoPadraoPermissoes, 35, 26),
  };
};

struct PermissionListPage {
  std::uint16_t v_Quantidade = 0;
  std::int32_t v_ContinuacaoA = 0;
  bool v_HaMais = false;
  std::int32_t v_ContinuacaoB = 0;
  std::array<T_RegUsrPermissoes, c_PermissoesPorPagina> v_Itens{};

  bool operator==(const PermissionListPage&) const = default;
};

template <>
struct WireLayout<PermissionListPage> {
  using Record = PermissionListPage;
  static constexpr std::string_view name = "PermissionListPage";
  static constexpr std::size_t size = 16331;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Quantidade, 0, 2),
      VELMAR_FIELD(v_ContinuacaoA, 2, 4),
      VELMAR_FIELD(v_HaMais, 6, 1),
      VELMAR_FIELD(v_ContinuacaoB, 7, 4),
      VELMAR_FIELD(v_Itens, 11, 16320),
  };
};

// ---------------------------------------------------------------------------
// 2010 and 2007: pages of names (user or group codes).

inline constexpr std::size_t c_NomesPorPagina = 500;

// 2010: the groups whose mail the user may receive. Listing kind 2 first,
// then 5.
inline constexpr std::uint8_t c_ListagemGruposUsuario = 2;
inline constexpr std::uint8_t c_ListagemOutrosGrupos = 5;

struct GroupListRequest {
  std::string v_Usuario;          // string[25]
  std::uint8_t v_TipoListagem = 0;
  std::int32_t v_ContinuacaoA = 0;
  std::int32_t v_ContinuacaoB = 0;

  bool operator==(const GroupListRequest&) const = default;
};

template <>
struct WireLayout<GroupListRequest> {
  using Record = GroupListRequest;
  static constexpr std::string_view name = "GroupListRequest";
  static constexpr std::size_t size = 35;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Usuario, 0, 26),
      VELMAR_FIELD(v_TipoListagem, 26, 1),
      VELMAR_FIELD(v_ContinuacaoA, 27, 4),
      VELMAR_FIELD(v_ContinuacaoB, 31, 4),
  };
};

// 2007: the members of one group. The request starts with the byte '='.
inline constexpr char c_MarcaMembrosGrupo = '=';

struct GroupMembersRequest {
  char v_Marca = 0;  // c_MarcaMembrosGrupo in every request
  std::string v_Grupo;  // string[25]
  std::int32_t v_ContinuacaoA = 0;
  std::int32_t v_ContinuacaoB = 0;

  bool operator==(const GroupMembersRequest&) const = default;
};

template <>
struct WireLayout<GroupMembersRequest> {
  using Record = GroupMembersRequest;
  static constexpr std::string_view name = "GroupMembersRequest";
  static constexpr std::size_t size = 35;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Marca, 0, 1),
      VELMAR_FIELD(v_Grupo, 1, 26),
      VELMAR_FIELD(v_ContinuacaoA, 27, 4),
      VELMAR_FIELD(v_ContinuacaoB, 31, 4),
  };
};

struct NameListPage {
  std::uint16_t v_Quantidade = 0;
  std::int32_t v_ContinuacaoA = 0;
  bool v_HaMais = false;
  std::int32_t v_ContinuacaoB = 0;
  std::array<T_RegCodigo, c_NomesPorPagina> v_Itens{};

  bool operator==(const NameListPage&) const = default;
};

template <>
struct WireLayout<NameListPage> {
  using Record = NameListPage;
  static constexpr std::string_view name = "NameListPage";
  static constexpr std::size_t size = 13011;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Quantidade, 0, 2),
      VELMAR_FIELD(v_ContinuacaoA, 2, 4),
      VELMAR_FIELD(v_HaMais, 6, 1),
      VELMAR_FIELD(v_ContinuacaoB, 7, 4),
      VELMAR_FIELD(v_Itens, 11, 13000),
  };
};

}  // namespace velmar
