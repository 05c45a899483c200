#pragma once
// Records of the mailbox transactions: linking a stored file to further
// addressees (2107) and its per-addressee answer, the inbox query (2011) with
// its answer page of list entries, and the automatic query (2012) with its
// short answer. Like every record, a value-initialised one is all zeros.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "wire/directory_records.h"
#include "wire/packet_records.h"
#include "wire/session_records.h"
#include "wire/wire_enums.h"
#include "wire/wire_format.h"

namespace velmar {

// Reception state of a file for a user, as the query filters and list
// entries carry it. The query's current-user filter has one more value,
// "released without receiving".
enum t_StatusRx : std::uint8_t { rxQualquer, rxJaRecebido, rxNaoRecebido };
inline constexpr std::uint8_t c_StatusRxLiberado = 3;

// States of a list entry for the current user.
inline constexpr std::uint8_t c_EstadoLiberado = 0;
inline constexpr std::uint8_t c_EstadoRecebido = 1;
inline constexpr std::uint8_t c_EstadoNaoRecebido = 2;

// ---------------------------------------------------------------------------
// 2107: link a stored file to further addressees, at most 50 a call.

inline constexpr std::size_t c_MaxDestinosLink = 50;

struct T_RegLinkArquivo {
  std::int32_t v_IsnArquivo = 0;     // the stored file (the upload's v_IsnArquivo)
  std::string v_NomeArquivo;         // file name without folder, string[120]
  std::uint32_t v_LowTamArquivo = 0;
  std::uint32_t v_DataArquivo = 0;   // packed DOS date-time
  std::array<T_RegCodigo, c_MaxDestinosLink> v_Destinos{};  // string[25] each
  std::uint32_t v_HighTamArquivo = 0;

  bool operator==(const T_RegLinkArquivo&) const = default;
};

template <>
struct WireLayout<T_RegLinkArquivo> {
  using Record = T_RegLinkArquivo;
  static constexpr std::string_view name = "T_RegLinkArquivo";
  static constexpr std::size_t size = 1691;
  static constexpr bool sparse = true;  // 1433..1686 are zeros
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_IsnArquivo, 0, 4),
      VELMAR_FIELD(v_NomeArquivo, 4, 121),
      VELMAR_FIELD(v_LowTamArquivo, 125, 4),
      VELMAR_FIELD_AS(v_DataArquivo, 129, 4, FileDate),
      VELMAR_FIELD(v_Destinos, 133, 1300),
      VELMAR_FIELD(v_HighTamArquivo, 1687, 4),
  };
};

// Bytes of a link request naming n addressees: the high size word travels
// only when all 50 are used.
constexpr std::size_t tamanhoLinkArquivo(std::size_t n) { return 391 + 26 * n; }

// The "2" answer: one error record per addressee, in the order sent; only
// the first n (information length / 258) are present.
struct T_RespLinkArquivo {
  std::array<T_RegErro, c_MaxDestinosLink> v_Erros{};

  bool operator==(const T_RespLinkArquivo&) const = default;
};

template <>
struct WireLayout<T_RespLinkArquivo> {
  using Record = T_RespLinkArquivo;
  static constexpr std::string_view name = "T_RespLinkArquivo";
  static constexpr std::size_t size = 12900;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Erros, 0, 12900),
  };
};

// ---------------------------------------------------------------------------
// 2011: the inbox query and its answer pages.

struct T_RegConsultaArquivos {
  std::string v_Destinatario;        // string[25]; empty = any
  std::string v_Origem;              // string[25]; empty = any
  std::string v_NomeContinuacao;     // string[120]; the last entry's name on continuation
  std::uint8_t v_StatusUsuario = 0;  // t_StatusRx, or 3 = released without receiving
  TDateTime v_DataEnvio = 0;         // start date (plus time when v_UsaHora)
  std::uint8_t v_FlagData = 0;       // T_FlagData; 6 = any date
  std::string v_UsuarioLogon;        // string[25]; the user whose role is played
  std::int32_t v_ContinuacaoA = 0;
  std::int32_t v_ContinuacaoB = 0;
  std::uint8_t v_StatusDestinatario = 0;  // t_StatusRx
  std::string v_RefArquivo;          // string[40]; file-name pattern
  bool v_UsaHora = false;
  std::int32_t v_NumControle = 0;
  bool v_Expurgo = false;            // query files in purge
  std::uint8_t v_TipoExclusao = 0;
  std::string v_OrigemExclusao;      // string[25]
  TDateTime v_DataExclusao = 0;
  std::uint8_t v_FlagDataExclusao = 0;
  bool v_UsaHoraExclusao = false;
  std::uint8_t v_TipoArqCons = 0;    // 0 any, 1 only receipts, 2 all but receipts
  std::int32_t v_IsnArquivo = 0;
  TDateTime v_DataEnvioFinal = 0;    // end of an interval
  TDateTime v_DataExclusaoFinal = 0;
  bool v_NaoOrdenar = false;         // the server need not sort
  std::string v_Assunto;             // string[50]
  bool v_Historico = false;          // query old files
  std::int64_t v_TamMinimo = 0;      // 0 = none
  std::int64_t v_TamMaximo = 0;      // 0 = none

  bool operator==(const T_RegConsultaArquivos&) const = default;
};

template <>
struct WireLayout<T_RegConsultaArquivos> {
  using Record = T_RegConsultaArquivos;
  static constexpr std::string_view name = "T_RegConsultaArquivos";
  static constexpr std::size_t size = 445;
  static constexpr bool sparse = true;  // 183..190, 310..351, 353, 427 and 444 are zeros
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Destinatario, 0, 26),
      VELMAR_FIELD(v_Origem, 26, 26),
      VELMAR_FIELD(v_NomeContinuacao, 52, 121),
      VELMAR_FIELD(v_StatusUsuario, 173, 1),
      VELMAR_FIELD(v_DataEnvio, 174, 8),
      VELMAR_FIELD(v_FlagData, 182, 1),
      VELMAR_FIELD(v_UsuarioLogon, 191, 26),
      VELMAR_FIELD(v_ContinuacaoA, 217, 4),
      VELMAR_FIELD(v_ContinuacaoB, 221, 4),
      VELMAR_FIELD(v_StatusDestinatario, 225, 1),
      VELMAR_FIELD(v_RefArquivo, 226, 41),
      VELMAR_FIELD(v_UsaHora, 267, 1),
      VELMAR_FIELD(v_NumControle, 268, 4),
      VELMAR_FIELD(v_Expurgo, 272, 1),
      VELMAR_FIELD(v_TipoExclusao, 273, 1),
      VELMAR_FIELD(v_OrigemExclusao, 274, 26),
      VELMAR_FIELD(v_DataExclusao, 300, 8),
      VELMAR_FIELD(v_FlagDataExclusao, 308, 1),
      VELMAR_FIELD(v_UsaHoraExclusao, 309, 1),
      VELMAR_FIELD(v_TipoArqCons, 352, 1),
      VELMAR_FIELD(v_IsnArquivo, 354, 4),
      VELMAR_FIELD(v_DataEnvioFinal, 358, 8),
      VELMAR_FIELD(v_DataExclusaoFinal, 366, 8),
      VELMAR_FIELD(v_NaoOrdenar, 374, 1),
      VELMAR_FIELD(v_Assunto, 375, 51),
      VELMAR_FIELD(v_Historico, 426, 1),
      VELMAR_FIELD(v_TamMinimo, 428, 8),
      VELMAR_FIELD(v_TamMaximo, 436, 8),
  };
};

// One file of a query answer.
struct T_RegItemListaArquivos {
  std::string v_Origem;                  // sender code, string[25]
  std::string v_Destinatario;            // destination code, string[25]
  TDateTime v_DataEnvio = 0;             // date-time of sending
  TDateTime v_DataRecebUsuario = 0;      // received by the current user; 0 = not
  TDateTime v_DataRecebDestinatario = 0; // received by the destination; 0 = not
  std::uint8_t v_Status = 0;             // 0 released, 1 received, 2 not received
  std::string v_NomeArquivo;             // string[120]
  std::uint32_t v_Tamanho = 0;
  TDateTime v_DataArquivo = 0;           // date-time of the file
  std::string v_Assunto;                 // string[134]
  std::string v_EstacaoOrigem;           // sending station, string[15]
  std::string v_ExcluidoPor;             // removed by, string[25]
  std::string v_LoginAlternativoOrigem;  // string[23]
  bool v_OutroDirDnload = false;         // another folder was suggested
  std::uint32_t v_TamanhoUpgrade = 0;    // size the upgrade check totals
  bool v_TemProtocolo = false;
  std::int32_t v_NumControle = 0;        // 0 = none
  t_TipoPacote v_TipoPacote{};
  std::int32_t v_IsnArquivo = 0;
  TArrayVersion v_Versao{};              // major, minor, release, build
  std::uint8_t v_TipoExclusao = 0;       // 1 by the user, otherwise by purge
  TDateTime v_DataExclusao = 0;          // 0 = not removed
  t_CategoriaRecibo v_CategoriaRecibo{};
  std::int32_t v_IsnProtDados = 0;
  bool v_Assinado = false;
  bool v_Aprovado = false;

  bool operator==(const T_RegItemListaArquivos&) const = default;
};

template <>
struct WireLayout<T_RegItemListaArquivos> {
  using Record = T_RegItemListaArquivos;
  static constexpr std::string_view name = "T_RegItemListaArquivos";
  static constexpr std::size_t size = 457;
  static constexpr bool sparse = true;  // 422, 435, 446..449 and 454 are not used
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Origem, 0, 26),
      VELMAR_FIELD(v_Destinatario, 26, 26),
      VELMAR_FIELD(v_DataEnvio, 52, 8),
      VELMAR_FIELD(v_DataRecebUsuario, 60, 8),
      VELMAR_FIELD(v_DataRecebDestinatario, 68, 8),
      VELMAR_FIELD(v_Status, 76, 1),
      VELMAR_FIELD(v_NomeArquivo, 77, 121),
      VELMAR_FIELD(v_Tamanho, 198, 4),
      VELMAR_FIELD(v_DataArquivo, 202, 8),
      VELMAR_FIELD(v_Assunto, 210, 135),
      VELMAR_FIELD(v_EstacaoOrigem, 345, 16),
      VELMAR_FIELD(v_ExcluidoPor, 361, 26),
      VELMAR_FIELD(v_LoginAlternativoOrigem, 387, 24),
      VELMAR_FIELD(v_OutroDirDnload, 411, 1),
      VELMAR_FIELD(v_TamanhoUpgrade, 412, 4),
      VELMAR_FIELD(v_TemProtocolo, 416, 1),
      VELMAR_FIELD(v_NumControle, 417, 4),
      VELMAR_FIELD(v_TipoPacote, 421, 1),
      VELMAR_FIELD(v_IsnArquivo, 423, 4),
      VELMAR_FIELD(v_Versao, 427, 8),
      VELMAR_FIELD(v_TipoExclusao, 436, 1),
      VELMAR_FIELD(v_DataExclusao, 437, 8),
      VELMAR_FIELD(v_CategoriaRecibo, 445, 1),
      VELMAR_FIELD(v_IsnProtDados, 450, 4),
      VELMAR_FIELD(v_Assinado, 455, 1),
      VELMAR_FIELD(v_Aprovado, 456, 1),
  };
};

inline constexpr std::size_t c_ItensPorPagina = 35;

// An answer page of the query.
struct T_RespListaArquivos {
  std::uint16_t v_Quantidade = 0;  // entries in this page, at most 35
  std::int32_t v_ContinuacaoA = 0;
  bool v_HaMais = false;           // more pages follow
  std::int32_t v_ContinuacaoB = 0;
  std::array<T_RegItemListaArquivos, c_ItensPorPagina> v_Itens{};

  bool operator==(const T_RespListaArquivos&) const = default;
};

template <>
struct WireLayout<T_RespListaArquivos> {
  using Record = T_RespListaArquivos;
  static constexpr std::string_view name = "T_RespListaArquivos";
  static constexpr std::size_t size = 16006;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Quantidade, 0, 2),
      VELMAR_FIELD(v_ContinuacaoA, 2, 4),
      VELMAR_FIELD(v_HaMais, 6, 1),
      VELMAR_FIELD(v_ContinuacaoB, 7, 4),
      VELMAR_FIELD(v_Itens, 11, 15995),
  };
};

// Bytes of an answer page holding n entries (the entries past n need not
// travel).
constexpr std::size_t tamanhoPaginaLista(std::size_t n) { return 11 + 457 * n; }

// ---------------------------------------------------------------------------
// 2012: is anything new waiting?

struct T_RegPerguntaArquivos {
  std::string v_Destinatario;          // string[25]
  std::uint8_t v_StatusRx = 0;         // t_StatusRx
  TDateTime v_UltimaDataConsulta = 0;
  std::uint8_t v_FlagData = 0;         // T_FlagData
  std::string v_Origem;                // string[25]; empty = any sender

  bool operator==(const T_RegPerguntaArquivos&) const = default;
};

template <>
struct WireLayout<T_RegPerguntaArquivos> {
  using Record = T_RegPerguntaArquivos;
  static constexpr std::string_view name = "T_RegPerguntaArquivos";
  static constexpr std::size_t size = 62;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Destinatario, 0, 26),
      VELMAR_FIELD(v_StatusRx, 26, 1),
      VELMAR_FIELD(v_UltimaDataConsulta, 27, 8),
      VELMAR_FIELD(v_FlagData, 35, 1),
      VELMAR_FIELD(v_Origem, 36, 26),
  };
};

struct T_RespPerguntaArquivos {
  bool v_HaArquivos = false;            // at least one file matches
  TDateTime v_DataProximaConsulta = 0;  // the server's date for the next request

  bool operator==(const T_RespPerguntaArquivos&) const = default;
};

template <>
struct WireLayout<T_RespPerguntaArquivos> {
  using Record = T_RespPerguntaArquivos;
  static constexpr std::string_view name = "T_RespPerguntaArquivos";
  static constexpr std::size_t size = 9;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_HaArquivos, 0, 1),
      VELMAR_FIELD(v_DataProximaConsulta, 1, 8),
  };
};

// ---------------------------------------------------------------------------
// 2109: who received a file, in pages of 100 events.

// Which files the request names: the current ones or the old ones.
inline constexpr std::uint8_t c_QuemRecebeuAtuais = 0;
inline constexpr std::uint8_t c_QuemRecebeuAntigos = 1;

struct T_RegQuemRecebeu {
  std::int32_t v_IsnArquivo = 0;
  std::int32_t v_ContinuacaoA = 0;  // 0 in the first request
  std::int32_t v_ContinuacaoB = 0;  // 0 in the first request
  std::uint8_t v_TipoConsArqs = 0;  // kind of file list

  bool operator==(const T_RegQuemRecebeu&) const = default;
};

template <>
struct WireLayout<T_RegQuemRecebeu> {
  using Record = T_RegQuemRecebeu;
  static constexpr std::string_view name = "T_RegQuemRecebeu";
  static constexpr std::size_t size = 13;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_IsnArquivo, 0, 4),
      VELMAR_FIELD(v_ContinuacaoA, 4, 4),
      VELMAR_FIELD(v_ContinuacaoB, 8, 4),
      VELMAR_FIELD(v_TipoConsArqs, 12, 1),
  };
};

// Kinds of event of a who-received entry.
inline constexpr std::uint8_t c_EventoRecebeu = 0;
inline constexpr std::uint8_t c_EventoLiberou = 1;
inline constexpr std::uint8_t c_EventoNaoRecebido = 2;

struct T_RegItemQuemRecebeu {
  std::string v_Codigo;     // user code, string[25]
  std::string v_Nome;       // user name, string[50]
  TDateTime v_Data = 0;     // when it happened
  std::uint8_t v_Evento = 0;

  bool operator==(const T_RegItemQuemRecebeu&) const = default;
};

template <>
struct WireLayout<T_RegItemQuemRecebeu> {
  using Record = T_RegItemQuemRecebeu;
  static constexpr std::string_view name = "T_RegItemQuemRecebeu";
  static constexpr std::size_t size = 86;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Codigo, 0, 26),
      VELMAR_FIELD(v_Nome, 26, 51),
      VELMAR_FIELD(v_Data, 77, 8),
      VELMAR_FIELD(v_Evento, 85, 1),
  };
};

inline constexpr std::size_t c_ItensQuemRecebeu = 100;

struct T_RespQuemRecebeu {
  std::uint16_t v_Quantidade = 0;  // entries in this page, at most 100
  std::int32_t v_ContinuacaoA = 0;
  bool v_HaMais = false;           // more pages follow
  std::int32_t v_ContinuacaoB = 0;
  std::array<T_RegItemQuemRecebeu, c_ItensQuemRecebeu> v_Itens{};

  bool operator==(const T_RespQuemRecebeu&) const = default;
};

template <>
struct WireLayout<T_RespQuemRecebeu> {
  using Record = T_RespQuemRecebeu;
  static constexpr std::string_view name = "T_RespQuemRecebeu";
  static constexpr std::size_t size = 8611;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Quantidade, 0, 2),
      VELMAR_FIELD(v_ContinuacaoA, 2, 4),
      VELMAR_FIELD(v_HaMais, 6, 1),
      VELMAR_FIELD(v_ContinuacaoB, 7, 4),
      VELMAR_FIELD(v_Itens, 11, 8600),
  };
};

// Bytes of a who-received page holding n entries.
constexpr std::size_t tamanhoPaginaQuemRecebeu(std::size_t n) { return 11 + 86 * n; }

}  // namespace velmar
