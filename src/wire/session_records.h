#pragma once
// Records of the session: logon request and answer, password change, station
// identification, and the server storage information they carry.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "wire/wire_enums.h"
#include "wire/wire_format.h"

namespace velmar {

// Program version: major, minor, release, build.
using TArrayVersion = std::array<std::uint16_t, 4>;

struct t_InfoTxRx {
  std::uint8_t v_ProtocoloTxRx = 0;  // storage protocol indicator, carried unchanged
  std::string v_DiretorioArquivosTxRx;  // server folder in which the context's files are stored; joined with a backslash and the stored name to form the server path of a file
  std::string v_Reservado;  // reserved

  bool operator==(const t_InfoTxRx&) const = default;
};

template <>
struct WireLayout<t_InfoTxRx> {
  using Record = t_InfoTxRx;
  static constexpr std::string_view name = "t_InfoTxRx";
  static constexpr std::size_t size = 258;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_ProtocoloTxRx, 0, 1),
      VELMAR_FIELD(v_DiretorioArquivosTxRx, 1, 129),
      VELMAR_FIELD(v_Reservado, 130, 128),
  };
};

struct T_RegLogon {
  std::string v_CodUsr;  // user code
  std::string v_Senha;  // password
  std::string v_Contexto;  // context (organisation partition) name
  std::string v_Modulo;  // name of the client program file without folder and extension
  std::string v_LoginLocal;  // local login; sent empty
  std::string v_CodRestart;  // restart code of an interrupted transfer; empty except while a transmission or reception is running
  std::int32_t v_BitsModulo = 0;  // client capability bits; the client sends 249

  bool operator==(const T_RegLogon&) const = default;
};

template <>
struct WireLayout<T_RegLogon> {
  using Record = T_RegLogon;
  static constexpr std::string_view name = "T_RegLogon";
  static constexpr std::size_t size = 245;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodUsr, 0, 26),
      VELMAR_FIELD(v_Senha, 26, 11),
      VELMAR_FIELD(v_Contexto, 37, 16),
      VELMAR_FIELD(v_Modulo, 53, 21),
      VELMAR_FIELD(v_LoginLocal, 74, 26),
      VELMAR_FIELD(v_CodRestart, 100, 141),
      VELMAR_FIELD(v_BitsModulo, 241, 4),
  };
};

struct T_RespLogonOk {
  std::string v_Usuario;  // user code as known to the server; empty means the same as the requested user code
  std::string v_LoginAlternativo;  // alternative login used
  std::string v_GrupoPadraoPermissoes;  // default permissions group
  bool v_Administrador = false;  // user is an administrator
  bool v_CriaContexto = false;  // user may create contexts
  std::string v_UserOrigemPadrao;  // default origin user
  std::string v_UserDestPadrao;  // default destination user
  bool v_ArvoreUserOrigem = false;  // origin selection shows the user tree
  bool v_ArvoreUserDestino = false;  // destination selection shows the user tree
  bool v_ArvoreOutrosDest = false;  // tree of other destinations allowed
  bool v_HaRestricoes = false;  // user has restrictions
  bool v_LiberaArquivos = false;  // user may release files
  bool v_RemoveArquivos = false;  // user may remove files
  t_InfoTxRx v_InfoTxRx{};  // server storage information
  bool v_DesejaReciboDeEntrega = false;  // user wants delivery receipts
  bool v_DesejaConfirmacaoDaRecepcao = false;  // user wants reception confirmations
  bool v_SempreForneceReciboDeEntrega = false;  // user always supplies delivery receipts
  bool v_SempreForneceConfirmacaoDaRecepcao = false;  // user always supplies reception confirmations
  bool v_TemProtocolo = false;  // the context uses protocol forms
  std::int32_t v_CodProtocoloPadrao = 0;  // default protocol template code
  TDateTime v_VersaoProtocoloPadrao = 0;  // version of that template
  bool v_ConverterNomesLongos = false;  // the context accepts only 8.3 file names
  std::string v_CodGrupoUpgrade;  // group that distributes program upgrades
  bool v_BloqAlteraSenha = false;  // password change blocked
  bool v_BloqConsultaArquivos = false;  // file queries blocked
  bool v_BloqRecebeArquivos = false;  // receptions blocked
  bool v_BloqTransmiteArquivos = false;  // transmissions blocked
  bool v_BloqConsultaExpurgados = false;  // queries of purged files blocked
  bool v_MarcaComoNaoRx = false;  // user may mark files as not received
  t_EmbutGabProt v_EmbutGabProt{};  // embed the protocol template in protocol data
  T_CertDig v_TipCertDig{};  // digital signature rule
  std::int64_t v_LimiteTamArqFragmentar = 0;  // size above which outgoing files are partitioned; 0 = no limit (see keptFragmentLimit)
  bool v_CheckCRC32Arquivo = false;  // the server checks a CRC-32 of each file
  std::string v_NomeUser;  // user's full name
  bool v_BloqConversa = false;  // conversations blocked
  std::string v_GrupoPadraoProdutos;  // default products group
  bool v_InibeTxArquivosVazios = false;  // empty files may not be sent
  std::uint8_t v_RestrCentralMsg = 0;  // message-centre restriction level
  bool v_Aprovador = false;  // user approves files

  bool operator==(const T_RespLogonOk&) const = default;
};

template <>
struct WireLayout<T_RespLogonOk> {
  using Record = T_RespLogonOk;
  static constexpr std::string_view name = "T_RespLogonOk";
  static constexpr std::size_t size = 568;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Usuario, 0, 26),
      VELMAR_FIELD(v_LoginAlternativo, 26, 26),
      VELMAR_FIELD(v_GrupoPadraoPermissoes, 52, 26),
      VELMAR_FIELD(v_Administrador, 78, 1),
      VELMAR_FIELD(v_CriaContexto, 79, 1),
      VELMAR_FIELD(v_UserOrigemPadrao, 80, 26),
      VELMAR_FIELD(v_UserDestPadrao, 106, 26),
      VELMAR_FIELD(v_ArvoreUserOrigem, 132, 1),
      VELMAR_FIELD(v_ArvoreUserDestino, 133, 1),
      VELMAR_FIELD(v_ArvoreOutrosDest, 134, 1),
      VELMAR_FIELD(v_HaRestricoes, 135, 1),
      VELMAR_FIELD(v_LiberaArquivos, 136, 1),
      VELMAR_FIELD(v_RemoveArquivos, 137, 1),
      VELMAR_FIELD(v_InfoTxRx, 138, 258),
      VELMAR_FIELD(v_DesejaReciboDeEntrega, 396, 1),
      VELMAR_FIELD(v_DesejaConfirmacaoDaRecepcao, 397, 1),
      VELMAR_FIELD(v_SempreForneceReciboDeEntrega, 398, 1),
      VELMAR_FIELD(v_SempreForneceConfirmacaoDaRecepcao, 399, 1),
      VELMAR_FIELD(v_TemProtocolo, 400, 1),
      VELMAR_FIELD(v_CodProtocoloPadrao, 401, 4),
      VELMAR_FIELD(v_VersaoProtocoloPadrao, 405, 8),
      VELMAR_FIELD(v_ConverterNomesLongos, 413, 1),
      VELMAR_FIELD(v_CodGrupoUpgrade, 414, 26),
      VELMAR_FIELD(v_BloqAlteraSenha, 440, 1),
      VELMAR_FIELD(v_BloqConsultaArquivos, 441, 1),
      VELMAR_FIELD(v_BloqRecebeArquivos, 442, 1),
      VELMAR_FIELD(v_BloqTransmiteArquivos, 443, 1),
      VELMAR_FIELD(v_BloqConsultaExpurgados, 444, 1),
      VELMAR_FIELD(v_MarcaComoNaoRx, 445, 1),
      VELMAR_FIELD(v_EmbutGabProt, 446, 1),
      VELMAR_FIELD(v_TipCertDig, 447, 1),
      VELMAR_FIELD(v_LimiteTamArqFragmentar, 448, 8),
      VELMAR_FIELD(v_CheckCRC32Arquivo, 456, 1),
      VELMAR_FIELD(v_NomeUser, 457, 81),
      VELMAR_FIELD(v_BloqConversa, 538, 1),
      VELMAR_FIELD(v_GrupoPadraoProdutos, 539, 26),
      VELMAR_FIELD(v_InibeTxArquivosVazios, 565, 1),
      VELMAR_FIELD(v_RestrCentralMsg, 566, 1),
      VELMAR_FIELD(v_Aprovador, 567, 1),
  };
};

struct T_RegAltSenha {
  std::string v_CodUsr;  // user code
  std::string v_senhaanterior;  // current password
  std::string v_senhanova;  // new password
  std::string v_Contexto;  // context
  std::string v_Reservado;  // reserved

  bool operator==(const T_RegAltSenha&) const = default;
};

template <>
struct WireLayout<T_RegAltSenha> {
  using Record = T_RegAltSenha;
  static constexpr std::string_view name = "T_RegAltSenha";
  static constexpr std::size_t size = 84;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodUsr, 0, 26),
      VELMAR_FIELD(v_senhaanterior, 26, 11),
      VELMAR_FIELD(v_senhanova, 37, 11),
      VELMAR_FIELD(v_Contexto, 48, 16),
      VELMAR_FIELD(v_Reservado, 64, 20),
  };
};

struct T_InfoMaquina {
  std::string v_NomeMaquina;  // computer name of the workstation
  std::string v_CodUser;  // logged-on user (from the logon answer), empty before logon
  std::string v_Login;  // alternative login of the logon answer
  std::int32_t v_SocketConexaoServidor = 0;  // identifier of this connection on the server; the client sends back the value of the previous answer; the server's answer supplies it
  TArrayVersion v_VersaoProgRemoto{};  // program version: four Words major, minor, release, build
  TArrayVersion v_VersaoModComm{};  // communication module version; sent as zeros
  TDateTime v_DataHora = 0;  // date-time; filled by the server
  std::string v_NomeProgRemoto;  // program name; in the answer, the name of the serving program
  std::string v_NomeModComm;  // communication module name
  std::string v_NomeHostInternet;  // internet host name
  bool v_HabilitaAutoSignUp = false;  // automatic sign-up enabled
  std::string v_Reservado2;  // reserved
  std::uint8_t v_Apontador = 0;  // the client sends 255
  bool v_SessaoCript = false;  // the client sends true

  bool operator==(const T_InfoMaquina&) const = default;
};

template <>
struct WireLayout<T_InfoMaquina> {
  using Record = T_InfoMaquina;
  static constexpr std::string_view name = "T_InfoMaquina";
  static constexpr std::size_t size = 202;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_NomeMaquina, 0, 16),
      VELMAR_FIELD(v_CodUser, 16, 26),
      VELMAR_FIELD(v_Login, 42, 26),
      VELMAR_FIELD(v_SocketConexaoServidor, 68, 4),
      VELMAR_FIELD(v_VersaoProgRemoto, 72, 8),
      VELMAR_FIELD(v_VersaoModComm, 80, 8),
      VELMAR_FIELD(v_DataHora, 88, 8),
      VELMAR_FIELD(v_NomeProgRemoto, 96, 21),
      VELMAR_FIELD(v_NomeModComm, 117, 21),
      VELMAR_FIELD(v_NomeHostInternet, 138, 50),
      VELMAR_FIELD(v_HabilitaAutoSignUp, 188, 1),
      VELMAR_FIELD(v_Reservado2, 189, 11),
      VELMAR_FIELD(v_Apontador, 200, 1),
      VELMAR_FIELD(v_SessaoCript, 201, 1),
  };
};

// The logon answer's fragmentation limit as the session keeps it: 0 (and a
// meaningless negative value) stand for "no limit", kept as 2147483647.
inline constexpr std::int64_t kNoFragmentLimit = 2147483647;
constexpr std::int64_t keptFragmentLimit(std::int64_t fromServer) {
  return fromServer <= 0 ? kNoFragmentLimit : fromServer;
}

// Whether the station identification answer comes from the monitoring program
// rather than from the server: the first eight characters of its program
// name, upper-cased, are "RUDUDOVA".
bool f_ConectadoMonitor(const T_InfoMaquina& identificacaoServidor);

}  // namespace velmar
