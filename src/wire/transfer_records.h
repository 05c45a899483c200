#pragma once
// Records of file transmission and reception: the announcement of a file and
// its answer, the reception request and answer, the server-generated receipt,
// the continuous (block) transfer request, answer and control packet, and
// file approval.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "wire/session_records.h"
#include "wire/wire_enums.h"
#include "wire/wire_format.h"

namespace velmar {

struct t_RegArqTransm {
  std::string v_NomeArquivo;  // name (path) of the file sent
  std::string v_Descricao;  // subject
  std::uint32_t v_LowTamArquivo = 0;  // original size, low 32 bits
  std::uint32_t v_LowTamCompactado = 0;  // size of the file actually uploaded (compressed or package), low 32 bits
  std::uint32_t v_DataArquivo = 0;  // file date of the original file
  std::string v_Usuario;  // sender (logged-on user)
  TDateTime v_DataEntrada = 0;  // entry date-time given by the server's first answer
  std::string v_Destinatario;  // destination user or group
  t_InfoTxRx v_InfoTxRx{};  // from the logon answer
  std::string v_DirDnLoad;  // folder suggested to the recipient
  bool v_ForcaDirDnload = false;  // the suggested folder is mandatory
  bool v_ReciboDeEntrega = false;  // a delivery receipt is wanted
  bool v_ConfirmaRecepcao = false;  // a reception confirmation is wanted
  bool v_TemProtocolo = false;  // protocol data accompany the file
  std::int32_t v_ArqNumControle = 0;  // control number, from the server's first answer
  std::string v_NomeExtensoRemetente;  // sender's full name, from the server's first answer
  std::string v_NomeExtensoDestinatario;  // recipient's full name, from the server's first answer
  t_TipoPacote v_TipoCompac{};  // form of the uploaded file
  std::uint8_t v_TipoCript = 0;  // cipher kind; 0 = not enciphered (the key is then sent empty)
  std::int32_t v_IsnArquivo = 0;  // file number (ISN) given by the server; 0 until known
  std::uint16_t v_VersaoMaior = 0;  // version of the file sent, major (from the file's version resource, 0 if none)
  std::uint16_t v_VersaoMenor = 0;  // minor
  std::uint16_t v_VersaoRelease = 0;  // release
  std::uint16_t v_VersaoBuild = 0;  // build
  std::int32_t v_CheckSum = 0;  // checksum of the uploaded file
  t_CategoriaRecibo v_EhUmRecibo{};  // the file is a receipt, and of which kind
  std::int32_t v_IsnArqRel = 0;  // ISN of the file a receipt relates to
  std::int32_t v_IsnOrigemLink = 0;  // ISN of the original of a linked file
  std::string v_NomeArqArmaz;  // stored name on the server
  std::string v_ChaveCriptoArq;  // cipher key of the uploaded package
  std::string v_CompDirDnLoad;  // continuation of the suggested folder
  std::int32_t v_IsnProtDad = 0;  // ISN of the protocol data sent with the file
  bool v_Historico = false;  // history flag
  std::uint8_t v_TipoAssinatura = 0;  // 1 = the file is signed, 0 = not
  std::uint32_t v_HighTamArquivo = 0;  // original size, high 32 bits
  std::uint32_t v_HighTamCompactado = 0;  // uploaded size, high 32 bits
  std::int32_t v_IsnProx = 0;  // ISN of the part sent before this one (partitioned files)
  std::uint16_t v_IdContinuacao = 0;  // number of this part
  std::uint16_t v_QtdContinuacoes = 0;  // number of parts minus one; 0 when not partitioned
  std::int64_t v_TamTotal = 0;  // size of the whole original file
  std::int32_t v_CheckSumTotal = 0;  // checksum of the whole original file
  std::int32_t v_Crc32 = 0;  // CRC-32 of the original file; computed by the engine when 0
  std::string v_PathUploadOrigem;  // path of origin of the upload

  bool operator==(const t_RegArqTransm&) const = default;
};

template <>
struct WireLayout<t_RegArqTransm> {
  using Record = t_RegArqTransm;
  static constexpr std::string_view name = "t_RegArqTransm";
  static constexpr std::size_t size = 1650;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_NomeArquivo, 0, 121),
      VELMAR_FIELD(v_Descricao, 121, 201),
      VELMAR_FIELD(v_LowTamArquivo, 322, 4),
      VELMAR_FIELD(v_LowTamCompactado, 326, 4),
      VELMAR_FIELD_AS(v_DataArquivo, 330, 4, FileDate),
      VELMAR_FIELD(v_Usuario, 334, 26),
      VELMAR_FIELD(v_DataEntrada, 360, 8),
      VELMAR_FIELD(v_Destinatario, 368, 26),
      VELMAR_FIELD(v_InfoTxRx, 394, 258),
      VELMAR_FIELD(v_DirDnLoad, 652, 81),
      VELMAR_FIELD(v_ForcaDirDnload, 733, 1),
      VELMAR_FIELD(v_ReciboDeEntrega, 734, 1),
      VELMAR_FIELD(v_ConfirmaRecepcao, 735, 1),
      VELMAR_FIELD(v_TemProtocolo, 736, 1),
      VELMAR_FIELD(v_ArqNumControle, 737, 4),
      VELMAR_FIELD(v_NomeExtensoRemetente, 741, 81),
      VELMAR_FIELD(v_NomeExtensoDestinatario, 822, 81),
      VELMAR_FIELD(v_TipoCompac, 903, 1),
      VELMAR_FIELD(v_TipoCript, 904, 1),
      VELMAR_FIELD(v_IsnArquivo, 905, 4),
      VELMAR_FIELD(v_VersaoMaior, 909, 2),
      VELMAR_FIELD(v_VersaoMenor, 911, 2),
      VELMAR_FIELD(v_VersaoRelease, 913, 2),
      VELMAR_FIELD(v_VersaoBuild, 915, 2),
      VELMAR_FIELD(v_CheckSum, 917, 4),
      VELMAR_FIELD(v_EhUmRecibo, 921, 1),
      VELMAR_FIELD(v_IsnArqRel, 922, 4),
      VELMAR_FIELD(v_IsnOrigemLink, 926, 4),
      VELMAR_FIELD(v_NomeArqArmaz, 930, 121),
      VELMAR_FIELD(v_ChaveCriptoArq, 1051, 129),
      VELMAR_FIELD(v_CompDirDnLoad, 1180, 176),
      VELMAR_FIELD(v_IsnProtDad, 1356, 4),
      VELMAR_FIELD(v_Historico, 1360, 1),
      VELMAR_FIELD(v_TipoAssinatura, 1361, 1),
      VELMAR_FIELD(v_HighTamArquivo, 1362, 4),
      VELMAR_FIELD(v_HighTamCompactado, 1366, 4),
      VELMAR_FIELD(v_IsnProx, 1370, 4),
      VELMAR_FIELD(v_IdContinuacao, 1374, 2),
      VELMAR_FIELD(v_QtdContinuacoes, 1376, 2),
      VELMAR_FIELD(v_TamTotal, 1378, 8),
      VELMAR_FIELD(v_CheckSumTotal, 1386, 4),
      VELMAR_FIELD(v_Crc32, 1390, 4),
      VELMAR_FIELD(v_PathUploadOrigem, 1394, 256),
  };
};

struct t_RegRespTransm {
  std::string v_NomeArqArmaz;  // name under which the server stores the file
  TDateTime v_DataEntrada = 0;  // entry date-time assigned by the server
  std::int32_t v_TamMaxBlocoTx = 0;  // largest block the server accepts
  bool v_ReciboDeEntrega = false;  // a delivery receipt will exist
  bool v_ConfirmaRecepcao = false;  // a reception confirmation will exist
  std::int32_t v_ArqNumControle = 0;  // control number of the entry
  t_TipoGeracaoRecibo v_TipoGeracaoValidaEntrada{};  // who generates the delivery receipt
  std::string v_NomeRemetente;  // sender's full name
  std::string v_NomeDestinatario;  // recipient's full name
  std::int32_t v_IsnArquivo = 0;  // ISN of the stored file
  std::string v_ChaveCriptoArq;  // cipher key
  std::uint8_t v_TipoCript = 0;  // cipher kind
  std::uint32_t v_LowTamArqTemp = 0;  // bytes of this upload the server already holds, low 32 bits (restart offset)
  std::string v_CodRestart;  // restart code of this transfer
  std::uint32_t v_HighTamArqTemp = 0;  // bytes already held, high 32 bits

  bool operator==(const t_RegRespTransm&) const = default;
};

template <>
struct WireLayout<t_RegRespTransm> {
  using Record = t_RegRespTransm;
  static constexpr std::string_view name = "t_RegRespTransm";
  static constexpr std::size_t size = 585;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_NomeArqArmaz, 0, 121),
      VELMAR_FIELD(v_DataEntrada, 121, 8),
      VELMAR_FIELD(v_TamMaxBlocoTx, 129, 4),
      VELMAR_FIELD(v_ReciboDeEntrega, 133, 1),
      VELMAR_FIELD(v_ConfirmaRecepcao, 134, 1),
      VELMAR_FIELD(v_ArqNumControle, 135, 4),
      VELMAR_FIELD(v_TipoGeracaoValidaEntrada, 139, 1),
      VELMAR_FIELD(v_NomeRemetente, 140, 81),
      VELMAR_FIELD(v_NomeDestinatario, 221, 81),
      VELMAR_FIELD(v_IsnArquivo, 302, 4),
      VELMAR_FIELD(v_ChaveCriptoArq, 306, 129),
      VELMAR_FIELD(v_TipoCript, 435, 1),
      VELMAR_FIELD(v_LowTamArqTemp, 436, 4),
      VELMAR_FIELD(v_CodRestart, 440, 141),
      VELMAR_FIELD(v_HighTamArqTemp, 581, 4),
  };
};

// The information of a "3" answer: the receipt the server generated. Only
// these fields are read; the other bytes are not interpreted (zeros here).
struct T_RegReciboServidor {
  std::string v_Usuario;      // origin user of the receipt file
  std::string v_NomeArquivo;  // receipt file name, used as the local file name
  std::string v_Descricao;    // subject
  TDateTime v_DataEntrada = 0;  // entry date-time; also given to the local file
  std::uint32_t v_LowTamanho = 0;
  std::int32_t v_IsnArquivo = 0;
  std::uint32_t v_HighTamanho = 0;

  bool operator==(const T_RegReciboServidor&) const = default;
};

template <>
struct WireLayout<T_RegReciboServidor> {
  using Record = T_RegReciboServidor;
  static constexpr std::string_view name = "T_RegReciboServidor";
  static constexpr std::size_t size = 514;
  static constexpr bool sparse = true;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Usuario, 0, 26),
      VELMAR_FIELD(v_NomeArquivo, 52, 121),
      VELMAR_FIELD(v_Descricao, 173, 201),
      VELMAR_FIELD(v_DataEntrada, 374, 8),
      VELMAR_FIELD(v_LowTamanho, 382, 4),
      VELMAR_FIELD(v_IsnArquivo, 386, 4),
      VELMAR_FIELD(v_HighTamanho, 390, 4),
  };
};

struct t_RegArqReceber {
  std::string v_UsuarioOrigem;  // sender of the file
  std::string v_NomeOriginal;  // original file name
  bool v_TemProtocolo = false;  // protocol data accompany the file
  TDateTime v_DataEntrada = 0;  // entry date-time of the file
  std::uint32_t v_LowTamanho = 0;  // original size, low 32 bits
  t_InfoTxRx v_InfoTxRx{};  // from the logon answer
  std::string v_UsuarioLogon;  // logged-on user, or the user whose role is played
  std::string v_Descricao;  // subject
  t_TipoPacote v_TipoCompac{};  // form of the stored file
  std::uint8_t v_TipoCript = 0;  // cipher kind
  std::int32_t v_IsnArquivo = 0;  // ISN of the file
  bool v_Expurgado = false;  // the file is in the purge area
  bool v_NaoMarcaComoRx = false;  // do not mark the file as received: the final step is "9" instead of "1"
  std::string v_ChaveCriptoArq;  // decipher key
  std::int32_t v_IsnProtDad = 0;  // ISN of the protocol data
  bool v_Historico = false;  // history flag
  t_TipoArqDownload v_TipoArqDownload{};  // kind of download
  std::uint32_t v_HighTamanho = 0;  // original size, high 32 bits
  std::int32_t v_IsnInicial = 0;  // initial ISN

  bool operator==(const t_RegArqReceber&) const = default;
};

template <>
struct WireLayout<t_RegArqReceber> {
  using Record = t_RegArqReceber;
  static constexpr std::string_view name = "t_RegArqReceber";
  static constexpr std::size_t size = 796;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_UsuarioOrigem, 0, 26),
      VELMAR_FIELD(v_NomeOriginal, 26, 121),
      VELMAR_FIELD(v_TemProtocolo, 147, 1),
      VELMAR_FIELD(v_DataEntrada, 148, 8),
      VELMAR_FIELD(v_LowTamanho, 156, 4),
      VELMAR_FIELD(v_InfoTxRx, 160, 258),
      VELMAR_FIELD(v_UsuarioLogon, 418, 26),
      VELMAR_FIELD(v_Descricao, 444, 201),
      VELMAR_FIELD(v_TipoCompac, 645, 1),
      VELMAR_FIELD(v_TipoCript, 646, 1),
      VELMAR_FIELD(v_IsnArquivo, 647, 4),
      VELMAR_FIELD(v_Expurgado, 651, 1),
      VELMAR_FIELD(v_NaoMarcaComoRx, 652, 1),
      VELMAR_FIELD(v_ChaveCriptoArq, 653, 129),
      VELMAR_FIELD(v_IsnProtDad, 782, 4),
      VELMAR_FIELD(v_Historico, 786, 1),
      VELMAR_FIELD(v_TipoArqDownload, 787, 1),
      VELMAR_FIELD(v_HighTamanho, 788, 4),
      VELMAR_FIELD(v_IsnInicial, 792, 4),
  };
};

struct t_RegRespReceber {
  std::string v_NomeArqArmaz;  // stored name on the server
  TDateTime v_DataRecup = 0;  // date of recovery
  TDateTime v_DataRecupDono = 0;  // date of recovery by the owner
  std::string v_DirDnLoad;  // folder suggested by the sender (may be a path macro)
  std::uint32_t v_LowTamCompactado = 0;  // size of the stored (compressed) file, low 32 bits
  std::uint32_t v_TamMaxBlocoRx = 0;  // largest block the server sends
  bool v_ForcaDirDnload = false;  // the suggested folder is mandatory
  bool v_TemProtocolo = false;  // protocol data exist
  t_TipoPacote v_TipoCompac{};  // form of the stored file
  std::uint8_t v_TipoCript = 0;  // cipher kind
  std::int32_t v_CheckSum = 0;  // checksum of the stored file; 0 = not checked
  std::uint8_t v_TipoAssinatura = 0;  // the file carries a signature
  std::string v_Reservado;  // reserved
  std::string v_UsuarioOrigem;  // sender
  TDateTime v_DataArquivo = 0;  // modification date of the original file
  std::uint32_t v_LowTamArquivo = 0;  // original size, low 32 bits
  std::string v_Descricao;  // subject
  std::string v_NomeOriginal;  // original name; when non-empty, the engine takes sender, sizes, subject and original name from this answer instead of from its request
  std::string v_ChaveCriptoArq;  // decipher key
  std::string v_CodRestart;  // restart code of this transfer
  std::uint32_t v_HighTamCompactado = 0;  // stored size, high 32 bits
  std::uint32_t v_HighTamArquivo = 0;  // original size, high 32 bits
  std::int32_t v_IsnProx = 0;  // chained part ISN (as in t_RegArqTransm)
  std::uint16_t v_IdContinuacao = 0;  // part number
  std::uint16_t v_QtdContinuacoes = 0;  // number of parts minus one
  std::int64_t v_TamTotal = 0;  // size of the whole original file
  std::int32_t v_CheckSumTotal = 0;  // checksum of the whole original file
  std::int32_t v_Crc32 = 0;  // CRC-32 of the original file

  bool operator==(const t_RegRespReceber&) const = default;
};

template <>
struct WireLayout<t_RegRespReceber> {
  using Record = t_RegRespReceber;
  static constexpr std::string_view name = "t_RegRespReceber";
  static constexpr std::size_t size = 966;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_NomeArqArmaz, 0, 121),
      VELMAR_FIELD(v_DataRecup, 121, 8),
      VELMAR_FIELD(v_DataRecupDono, 129, 8),
      VELMAR_FIELD(v_DirDnLoad, 137, 255),
      VELMAR_FIELD(v_LowTamCompactado, 392, 4),
      VELMAR_FIELD(v_TamMaxBlocoRx, 396, 4),
      VELMAR_FIELD(v_ForcaDirDnload, 400, 1),
      VELMAR_FIELD(v_TemProtocolo, 401, 1),
      VELMAR_FIELD(v_TipoCompac, 402, 1),
      VELMAR_FIELD(v_TipoCript, 403, 1),
      VELMAR_FIELD(v_CheckSum, 404, 4),
      VELMAR_FIELD(v_TipoAssinatura, 408, 1),
      VELMAR_FIELD(v_Reservado, 409, 15),
      VELMAR_FIELD(v_UsuarioOrigem, 424, 26),
      VELMAR_FIELD(v_DataArquivo, 450, 8),
      VELMAR_FIELD(v_LowTamArquivo, 458, 4),
      VELMAR_FIELD(v_Descricao, 462, 81),
      VELMAR_FIELD(v_NomeOriginal, 543, 121),
      VELMAR_FIELD(v_ChaveCriptoArq, 664, 129),
      VELMAR_FIELD(v_CodRestart, 793, 141),
      VELMAR_FIELD(v_HighTamCompactado, 934, 4),
      VELMAR_FIELD(v_HighTamArquivo, 938, 4),
      VELMAR_FIELD(v_IsnProx, 942, 4),
      VELMAR_FIELD(v_IdContinuacao, 946, 2),
      VELMAR_FIELD(v_QtdContinuacoes, 948, 2),
      VELMAR_FIELD(v_TamTotal, 950, 8),
      VELMAR_FIELD(v_CheckSumTotal, 958, 4),
      VELMAR_FIELD(v_Crc32, 962, 4),
  };
};

struct T_InfoArquivo {
  std::string v_NomeArquivo;  // file on the server: v_DiretorioArquivosTxRx + "\" + stored name for ordinary files; the stored name alone for receipt models and folder contents
  std::uint32_t v_LowSeek = 0;  // offset at which the transfer starts (restart), low 32 bits
  std::int32_t v_SocketTxRx = 0;  // server identifier of the connection that carries the data: the transfer connection's v_SocketConexaoServidor (from its 2083 answer); over HTTP, 0 for uploads and the main connection's identifier for downloads
  std::uint32_t v_LowTamArquivo = 0;  // upload: size of the file to send; download: stored size; low 32 bits
  std::uint32_t v_DataArquivo = 0;  // file date of the file to send; download: file date of the entry date
  bool v_ApagaSeExistir = false;  // the server replaces an existing file (receipt-model and signature uploads under the rule rxe_Suprime)
  bool v_ModeloRecibo = false;  // the file is a receipt model
  bool v_ConteudoDiret = false;  // the request is for the contents of a server folder
  bool v_ApagarArqTemp = false;  // delete the temporary file; sent false
  t_TipoTxRx v_TipoTxRx{};  // kind of transfer
  std::int32_t v_CheckSumCompac = 0;  // checksum of the uploaded file
  std::uint32_t v_HighSeek = 0;  // start offset, high 32 bits
  std::uint32_t v_HighTamArquivo = 0;  // size, high 32 bits
  std::int32_t v_Crc32Descompac = 0;  // CRC-32 of the original (uncompressed) file

  bool operator==(const T_InfoArquivo&) const = default;
};

template <>
struct WireLayout<T_InfoArquivo> {
  using Record = T_InfoArquivo;
  static constexpr std::string_view name = "T_InfoArquivo";
  static constexpr std::size_t size = 293;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_NomeArquivo, 0, 256),
      VELMAR_FIELD(v_LowSeek, 256, 4),
      VELMAR_FIELD(v_SocketTxRx, 260, 4),
      VELMAR_FIELD(v_LowTamArquivo, 264, 4),
      VELMAR_FIELD_AS(v_DataArquivo, 268, 4, FileDate),
      VELMAR_FIELD(v_ApagaSeExistir, 272, 1),
      VELMAR_FIELD(v_ModeloRecibo, 273, 1),
      VELMAR_FIELD(v_ConteudoDiret, 274, 1),
      VELMAR_FIELD(v_ApagarArqTemp, 275, 1),
      VELMAR_FIELD(v_TipoTxRx, 276, 1),
      VELMAR_FIELD(v_CheckSumCompac, 277, 4),
      VELMAR_FIELD(v_HighSeek, 281, 4),
      VELMAR_FIELD(v_HighTamArquivo, 285, 4),
      VELMAR_FIELD(v_Crc32Descompac, 289, 4),
  };
};

struct T_RespInfoArquivo {
  std::int32_t v_HandleArquivo = 0;  // server handle of the opened file; 0 (or negative, for uploads) = no transfer follows
  std::uint32_t v_LowTamArquivo = 0;  // current size of the server's file: for an upload, the bytes it already holds (where the client resumes); for a download, the number of bytes it will send
  std::uint32_t v_DataArquivo = 0;  // file date
  std::int32_t v_AtribArquivo = 0;  // file attributes
  std::uint32_t v_HighTamArquivo = 0;  // size, high 32 bits

  bool operator==(const T_RespInfoArquivo&) const = default;
};

template <>
struct WireLayout<T_RespInfoArquivo> {
  using Record = T_RespInfoArquivo;
  static constexpr std::string_view name = "T_RespInfoArquivo";
  static constexpr std::size_t size = 20;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_HandleArquivo, 0, 4),
      VELMAR_FIELD(v_LowTamArquivo, 4, 4),
      VELMAR_FIELD_AS(v_DataArquivo, 8, 4, FileDate),
      VELMAR_FIELD(v_AtribArquivo, 12, 4),
      VELMAR_FIELD(v_HighTamArquivo, 16, 4),
  };
};

// The "2" control packet of a continuous download: how many bytes the server
// sent in this transfer. (The "1" acknowledgement of an upload carries
// nothing the client reads.)
struct T_ControleDnloadContinuo {
  std::int64_t v_BytesEnviados = 0;

  bool operator==(const T_ControleDnloadContinuo&) const = default;
};

template <>
struct WireLayout<T_ControleDnloadContinuo> {
  using Record = T_ControleDnloadContinuo;
  static constexpr std::string_view name = "T_ControleDnloadContinuo";
  static constexpr std::size_t size = 8;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_BytesEnviados, 0, 8),
  };
};

// File approval request.
struct T_RegAprovArq {
  std::int32_t v_Versao = 0;  // sent as 0
  std::int32_t v_IsnArq = 0;  // ISN of the file approved

  bool operator==(const T_RegAprovArq&) const = default;
};

template <>
struct WireLayout<T_RegAprovArq> {
  using Record = T_RegAprovArq;
  static constexpr std::string_view name = "T_RegAprovArq";
  static constexpr std::size_t size = 8;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Versao, 0, 4),
      VELMAR_FIELD(v_IsnArq, 4, 4),
  };
};

struct t_RegRespAprovArq {
  TDateTime v_DataAprov = 0;  // approval date

  bool operator==(const t_RegRespAprovArq&) const = default;
};

template <>
struct WireLayout<t_RegRespAprovArq> {
  using Record = t_RegRespAprovArq;
  static constexpr std::string_view name = "t_RegRespAprovArq";
  static constexpr std::size_t size = 8;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_DataAprov, 0, 8),
  };
};

}  // namespace velmar
