#pragma once
// Records of protocol templates and protocol data uploads.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "wire/wire_format.h"

namespace velmar {

struct t_InfoGabaritoProtocolo {
  std::int32_t v_CodProtocolo = 0;  // template code
  TDateTime v_VersaoProtocolo = 0;  // template version
  std::string v_Descricao;  // template description
  std::int32_t v_TamProtocolo = 0;  // number of bytes of the template text
  std::array<std::uint8_t, 60> v_filler{};  // reserved
  std::array<std::uint8_t, 16000> v_GabaritoProtocolo{};  // the template text, v_TamProtocolo bytes

  bool operator==(const t_InfoGabaritoProtocolo&) const = default;
};

template <>
struct WireLayout<t_InfoGabaritoProtocolo> {
  using Record = t_InfoGabaritoProtocolo;
  static constexpr std::string_view name = "t_InfoGabaritoProtocolo";
  static constexpr std::size_t size = 16157;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodProtocolo, 0, 4),
      VELMAR_FIELD(v_VersaoProtocolo, 4, 8),
      VELMAR_FIELD(v_Descricao, 12, 81),
      VELMAR_FIELD(v_TamProtocolo, 93, 4),
      VELMAR_FIELD(v_filler, 97, 60),
      VELMAR_FIELD(v_GabaritoProtocolo, 157, 16000),
  };
};

// The template text: the first v_TamProtocolo bytes of v_GabaritoProtocolo
// (Windows-1252), never more than the area holds, none for a negative length.
inline std::string_view templateText(const t_InfoGabaritoProtocolo& g) {
  const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(g.v_TamProtocolo, 0, 16000));
  return {reinterpret_cast<const char*>(g.v_GabaritoProtocolo.data()), n};
}

// Answer of the protocol data upload.
struct t_RespUploadDadosProtocolo {
  std::int32_t v_IsnProtDados = 0;  // ISN under which the server stored the protocol data

  bool operator==(const t_RespUploadDadosProtocolo&) const = default;
};

template <>
struct WireLayout<t_RespUploadDadosProtocolo> {
  using Record = t_RespUploadDadosProtocolo;
  static constexpr std::string_view name = "t_RespUploadDadosProtocolo";
  static constexpr std::size_t size = 4;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_IsnProtDados, 0, 4),
  };
};

}  // namespace velmar
