/*
 * Maps each logon right, through one static table, to its LogonRights field by a member pointer.
 * Callers look a right up by key, then parse an administrator's text into a RightValue, format it
 * back for display, or read and write the field the entry points to. Booleans and integers share
 * the int64 alternative, and the entry's type and range decide how that number is parsed, shown
 * and stored. Two integer rights also accept and show the names of their enumerations.
 */
#include "server/logon_rights.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "server/store_error.h"
#include "server/wire_names.h"

namespace velmar::server {

namespace {

using L = LogonRights;
// Short aliases keep the table rows on one line.
constexpr auto B = RightType::Boolean;
constexpr auto I = RightType::Integer;
constexpr auto T = RightType::Text;
// The ranges of the 32-bit and 64-bit integer rights, CodProtocoloPadrao and
// LimiteTamArqFragmentar.
constexpr std::int64_t c_Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t c_Int64Max = std::numeric_limits<std::int64_t>::max();

// In the order of the logon answer.
const std::array<RightInfo, 34> c_Rights{{
    {"GrupoPadraoPermissoes", T, 0, 25, "default permissions group", &L::v_GrupoPadraoPermissoes},
    {"Administrador", B, 0, 1, "user is an administrator", &L::v_Administrador},
    {"CriaContexto", B, 0, 1, "user may create contexts", &L::v_CriaContexto},
    {"UserOrigemPadrao", T, 0, 25, "default origin user", &L::v_UserOrigemPadrao},
    {"UserDestPadrao", T, 0, 25, "default destination user", &L::v_UserDestPadrao},
    {"ArvoreUserOrigem", B, 0, 1, "origin selection shows the user tree", &L::v_ArvoreUserOrigem},
    {"ArvoreUserDestino", B, 0, 1, "destination selection shows the user tree", &L::v_ArvoreUserDestino},
    {"ArvoreOutrosDest", B, 0, 1, "tree of other destinations allowed", &L::v_ArvoreOutrosDest},
    {"HaRestricoes", B, 0, 1, "user has restrictions", &L::v_HaRestricoes},
    {"LiberaArquivos", B, 0, 1, "user may release files", &L::v_LiberaArquivos},
    {"RemoveArquivos", B, 0, 1, "user may remove files", &L::v_RemoveArquivos},
    {"DesejaReciboDeEntrega", B, 0, 1, "user wants delivery receipts", &L::v_DesejaReciboDeEntrega},
    {"DesejaConfirmacaoDaRecepcao", B, 0, 1, "user wants reception confirmations",
     &L::v_DesejaConfirmacaoDaRecepcao},
    {"SempreForneceReciboDeEntrega", B, 0, 1, "user always supplies delivery receipts",
     &L::v_SempreForneceReciboDeEntrega},
    {"SempreForneceConfirmacaoDaRecepcao", B, 0, 1, "user always supplies reception confirmations",
     &L::v_SempreForneceConfirmacaoDaRecepcao},
    {"TemProtocolo", B, 0, 1, "the context uses protocol forms", &L::v_TemProtocolo},
    {"CodProtocoloPadrao", I, 0, c_Int32Max, "default protocol template code", &L::v_CodProtocoloPadrao},
    {"ConverterNomesLongos", B, 0, 1, "the context accepts only 8.3 file names", &L::v_ConverterNomesLongos},
    {"CodGrupoUpgrade", T, 0, 25, "group that distributes program upgrades", &L::v_CodGrupoUpgrade},
    {"BloqAlteraSenha", B, 0, 1, "password change blocked", &L::v_BloqAlteraSenha},
    {"BloqConsultaArquivos", B, 0, 1, "file queries blocked", &L::v_BloqConsultaArquivos},
    {"BloqRecebeArquivos", B, 0, 1, "receptions blocked", &L::v_BloqRecebeArquivos},
    {"BloqTransmiteArquivos", B, 0, 1, "transmissions blocked", &L::v_BloqTransmiteArquivos},
    {"BloqConsultaExpurgados", B, 0, 1, "queries of purged files blocked", &L::v_BloqConsultaExpurgados},
    {"MarcaComoNaoRx", B, 0, 1, "user may mark files as not received", &L::v_MarcaComoNaoRx},
    {"EmbutGabProt", I, 0, 2, "embed the template in protocol data: 0 egDefault, 1 egSim, 2 egNao",
     &L::v_EmbutGabProt},
    {"TipCertDig", I, 0, 2, "digital signature: 0 tcd_NaoTem, 1 tcd_Opcional, 2 tcd_Obrigatorio",
     &L::v_TipCertDig},
    {"LimiteTamArqFragmentar", I, 0, c_Int64Max, "bytes above which outgoing files are split; 0 = no limit",
     &L::v_LimiteTamArqFragmentar},
    {"CheckCRC32Arquivo", B, 0, 1, "the server checks a CRC-32 of each file", &L::v_CheckCRC32Arquivo},
    {"BloqConversa", B, 0, 1, "conversations blocked", &L::v_BloqConversa},
    {"GrupoPadraoProdutos", T, 0, 25, "default products group", &L::v_GrupoPadraoProdutos},
    {"InibeTxArquivosVazios", B, 0, 1, "empty files may not be sent", &L::v_InibeTxArquivosVazios},
    {"RestrCentralMsg", I, 0, 255, "message-centre restriction level", &L::v_RestrCentralMsg},
    {"Aprovador", B, 0, 1, "user approves files", &L::v_Aprovador},
}};

// Only A to Z are folded, so non-ASCII bytes must match exactly. That is why the boolean list
// spells out both "não" and "NÃO".
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Being noreturn lets each switch case in parseRightValue end on this call without a return.
[[noreturn]] void invalid(const RightInfo& right, std::string_view text, const std::string& expected) {
  throw StoreError(StoreError::Kind::Invalid, "value \"" + std::string(text) + "\" for " +
                                                  std::string(right.key) + ": expected " + expected);
}

// Pairs a right's key and a value name with its number. Both parsing and formatting use these
// pairs for the two enumerated rights.
struct EnumName {
  std::string_view key;
  std::string_view name;
  std::int64_t value;
};

constexpr std::int64_t valueOf(t_EmbutGabProt v) { return static_cast<std::int64_t>(v); }
constexpr std::int64_t valueOf(T_CertDig v) { return static_cast<std::int64_t>(v); }

constexpr EnumName c_EnumNames[] = {
    {"EmbutGabProt", "egDefault", valueOf(t_EmbutGabProt::egDefault)},
    {"EmbutGabProt", "egSim", valueOf(t_EmbutGabProt::egSim)},
    {"EmbutGabProt", "egNao", valueOf(t_EmbutGabProt::egNao)},
    {"TipCertDig", "tcd_NaoTem", valueOf(T_CertDig::tcd_NaoTem)},
    {"TipCertDig", "tcd_Opcional", valueOf(T_CertDig::tcd_Opcional)},
    {"TipCertDig", "tcd_Obrigatorio", valueOf(T_CertDig::tcd_Obrigatorio)},
};

}  // namespace

// A view over the static table, in logon-answer order.
std::span<const RightInfo> allRights() { return {c_Rights.data(), c_Rights.size()}; }

const RightInfo* findRight(std::string_view key) {
  // Drops a "v_" prefix in any letter case, and only when text remains after it. So "V_Aprovador"
  // becomes "Aprovador", while a bare "v_" is kept and matches nothing.
  if (key.size() > 2 && equalsNoCase(key.substr(0, 2), "v_")) key.remove_prefix(2);
  // A linear scan over the 34 entries returns the first key that matches regardless of case.
  for (const RightInfo& r : c_Rights)
    if (equalsNoCase(r.key, key)) return &r;
  return nullptr;
}

RightValue parseRightValue(const RightInfo& right, std::string_view text) {
  switch (right.type) {
    case RightType::Boolean: {
      // Each boolean is stored as the integer 1 or 0.
      for (std::string_view yes : {"sim", "yes", "true", "1"})
        if (equalsNoCase(text, yes)) return std::int64_t{1};
      for (std::string_view no : {"não", "nao", "NÃO", "no", "false", "0"})
        if (equalsNoCase(text, no)) return std::int64_t{0};
      invalid(right, text, "Sim or Não (yes/no, true/false, 1/0)");
    }
    case RightType::Integer: {
      // Value names are tried before digits, and only the names listed under this right's own key.
      // For example, "EGSIM" for EmbutGabProt yields egSim's number.
      for (const EnumName& e : c_EnumNames)
        if (e.key == right.key && equalsNoCase(e.name, text)) return e.value;
      std::int64_t value = 0;
      // from_chars accepts plain decimal digits with an optional minus sign, with no '+' and no
      // spaces. Requiring end to reach the text's end rejects "12abc". Out-of-range input fails,
      // whether it overflows int64 or breaks the right's limits, as 256 does for RestrCentralMsg,
      // whose maximum is 255.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size() || value < right.min || value > right.max)
        invalid(right, text, "a whole number from " + std::to_string(right.min) + " to " +
                                 std::to_string(right.max));
      return value;
    }
    case RightType::Text:
      // Empty text is accepted without the code check and stored as empty.
      if (!text.empty()) checkWireName(text, NameKind::Code, "the value of " + std::string(right.key));
      return std::string(text);
  }
  // Reached only when type holds a value outside the three enumerators.
  invalid(right, text, "a known type");
}

std::string formatRightValue(const RightInfo& right, const RightValue& value) {
  // A text value is returned unchanged, whatever the right's type.
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  const std::int64_t n = std::get<std::int64_t>(value);
  // Any nonzero number on a boolean right shows as "Sim".
  if (right.type == RightType::Boolean) return n ? "Sim" : "Não";
  for (const EnumName& e : c_EnumNames)
    if (e.key == right.key && e.value == n) return std::to_string(n) + " (" + std::string(e.name) + ")";
  return std::to_string(n);
}

// The visited member pointer's type decides the result: text fields are returned as strings, and
// bool or other integer fields are widened to int64, so true becomes 1.
RightValue rightValueIn(const LogonRights& rights, const RightInfo& right) {
  return std::visit(
      [&](auto member) -> RightValue {
        const auto& field = rights.*member;
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>)
          return field;
        else
          return static_cast<std::int64_t>(field);
      },
      right.member);
}

// A value of the wrong alternative for the field, such as text for a bool, leaves the field
// unchanged. Integers are clamped to the right's range before narrowing, so 300 for
// RestrCentralMsg stores 255 and 5 for a boolean stores true.
void applyRight(LogonRights& rights, const RightInfo& right, const RightValue& value) {
  std::visit(
      [&](auto member) {
        auto& field = rights.*member;
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, std::string>) {
          if (const auto* s = std::get_if<std::string>(&value)) field = *s;
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
          field = static_cast<F>(std::clamp<std::int64_t>(*n, right.min, right.max));
        }
      },
      right.member);
}

}  // namespace velmar::server
