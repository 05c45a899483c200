#pragma once
// The rights and settings a user receives in the logon answer. Each can be
// set for a whole context and overridden for one user; what is set nowhere
// takes the default below. Names are those of the logon answer's fields
// without the "v_" prefix; the fields the answer takes from elsewhere (user
// code, alternative login, full name, storage information, template
// version) are not rights and are not here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "wire/wire_enums.h"

namespace velmar::server {

struct LogonRights {
  std::string v_GrupoPadraoPermissoes;
  bool v_Administrador = false;
  bool v_CriaContexto = false;
  std::string v_UserOrigemPadrao;
  std::string v_UserDestPadrao;
  // Without the trees a user could not pick senders or destinations at all.
  bool v_ArvoreUserOrigem = true;
  bool v_ArvoreUserDestino = true;
  bool v_ArvoreOutrosDest = true;
  bool v_HaRestricoes = false;
  bool v_LiberaArquivos = true;
  bool v_RemoveArquivos = false;
  bool v_DesejaReciboDeEntrega = false;
  bool v_DesejaConfirmacaoDaRecepcao = false;
  bool v_SempreForneceReciboDeEntrega = false;
  bool v_SempreForneceConfirmacaoDaRecepcao = false;
  bool v_TemProtocolo = false;
  std::int32_t v_CodProtocoloPadrao = 0;
  bool v_ConverterNomesLongos = false;
  std::string v_CodGrupoUpgrade;
  bool v_BloqAlteraSenha = false;
  bool v_BloqConsultaArquivos = false;
  bool v_BloqRecebeArquivos = false;
  bool v_BloqTransmiteArquivos = false;
  bool v_BloqConsultaExpurgados = false;
  bool v_MarcaComoNaoRx = false;
  std::uint8_t v_EmbutGabProt = static_cast<std::uint8_t>(t_EmbutGabProt::egDefault);  // a t_EmbutGabProt
  std::uint8_t v_TipCertDig = static_cast<std::uint8_t>(T_CertDig::tcd_NaoTem);        // a T_CertDig
  std::int64_t v_LimiteTamArqFragmentar = 0;  // 0 = no limit
  bool v_CheckCRC32Arquivo = true;
  bool v_BloqConversa = false;
  std::string v_GrupoPadraoProdutos;
  bool v_InibeTxArquivosVazios = false;
  std::uint8_t v_RestrCentralMsg = 0;
  bool v_Aprovador = false;

  friend bool operator==(const LogonRights&, const LogonRights&) = default;
};

enum class RightType { Boolean, Integer, Text };

// One right: its key, its type, the range an integer may take (or the
// capacity of a text), and where it lives in LogonRights.
struct RightInfo {
  std::string_view key;
  RightType type;
  std::int64_t min;
  std::int64_t max;  // integers: largest value; texts: capacity in bytes
  std::string_view meaning;
  std::variant<bool LogonRights::*, std::int32_t LogonRights::*, std::int64_t LogonRights::*,
               std::uint8_t LogonRights::*, std::string LogonRights::*>
      member;
};

std::span<const RightInfo> allRights();

// Case-insensitive lookup of a key ("BloqAlteraSenha", also "v_BloqAlteraSenha").
const RightInfo* findRight(std::string_view key);

// A stored value: booleans and integers as integers, texts as text.
using RightValue = std::variant<std::int64_t, std::string>;

// Parses what an administrator typed: booleans as Sim/Não, yes/no, true/false
// or 1/0; integers in decimal within range (the two enumerations also by
// their value names); texts checked like codes. Throws StoreError (Invalid).
RightValue parseRightValue(const RightInfo& right, std::string_view text);

std::string formatRightValue(const RightInfo& right, const RightValue& value);

// The value in `rights`, and setting it there (the value already checked).
RightValue rightValueIn(const LogonRights& rights, const RightInfo& right);
void applyRight(LogonRights& rights, const RightInfo& right, const RightValue& value);

}  // namespace velmar::server
