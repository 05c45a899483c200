/*
 * Declares the user, group and permission records exchanged with the server. For each record, a
 * WireLayout specialisation gives its name, its byte size and a tuple of VELMAR_FIELD(member,
 * offset, width) entries that place every member in the fixed-size record. In each layout here the
 * entries run in member order, start at 0 and tile the record without gaps, so the last offset
 * plus its width equals size. Every member sits at a fixed position, so a width change shifts
 * every later offset and the size.
 */
#pragma once
// Records of users, groups and permissions as the server describes them.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "wire/wire_enums.h"
#include "wire/wire_format.h"

namespace velmar {

// The request of the user and group information transactions: the code alone.
struct T_RegCodigo {
  // Its 26 bytes fill the whole record, one more than the string[25] it holds.
  std::string v_Codigo;  // user or group code, string[25]

  bool operator==(const T_RegCodigo&) const = default;
};

template <>
struct WireLayout<T_RegCodigo> {
  using Record = T_RegCodigo;
  static constexpr std::string_view name = "T_RegCodigo";
  // Must equal the last field's offset plus its width; the single field here gives 0 + 26.
  static constexpr std::size_t size = 26;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Codigo, 0, 26),
  };
};

// The complete user record, 620 bytes; its members keep the order of their wire offsets.
struct T_RegUserFullPas {
  std::string v_CodUser;
  // Occupies bytes 26..36, right after the 26-byte user code.
  std::string v_Senha;
  std::string v_NomeUser;
  std::string v_Endereco;
  std::string v_Complemento;
  std::string v_Bairro;
  // bool members take one byte each on the wire, as here at offset 240.
  bool v_Aprovador = false;
  std::string v_Cep;
  std::string v_Telefone;
  std::string v_Fax;
  std::string v_EMail;
  std::string v_Cidade;
  std::string v_Uf;
  std::string v_OrigemPadrao;
  std::string v_DestinoPadrao;
  // v_ArvDestino through v_LibArq occupy 431..435, one byte each.
  bool v_ArvDestino = false;
  bool v_ArvOrigem = false;
  bool v_ArvDestOutros = false;
  bool v_Restricoes = false;
  bool v_LibArq = false;
  // TDateTime takes 8 bytes at 436..443, which is why the next field starts at 444.
  TDateTime v_DataCadastro = 0;
  std::string v_GrupoPadraoPermissoes;
  bool v_Administrador = false;
  bool v_CriaContexto = false;
  bool v_RemoveArq = false;
  bool v_DesejaReciboDeEntrega = false;
  bool v_DesejaConfirmacaoDaRecepcao = false;
  bool v_SempreForneceReciboDeEntrega = false;
  bool v_SempreForneceConfirmacaoDaRecepcao = false;
  // 32-bit integers take 4 bytes: this one spans 477..480, so v_CodProtDestino starts at 481.
  std::int32_t v_CodProtOrigem = 0;
  std::int32_t v_CodProtDestino = 0;
  // Bytes 485..492 hold eight consecutive one-byte flags, ending with v_AlteraAutenticacao.
  bool v_BloqAlteraSenha = false;
  bool v_BloqConsultaArquivos = false;
  bool v_BloqRecebeArquivos = false;
  bool v_BloqTransmiteArquivos = false;
  bool v_Bloqueado = false;
  bool v_BloqConsultaExpurgados = false;
  bool v_MarcarComoNaoRx = false;
  bool v_AlteraAutenticacao = false;
  // A raw byte at 493, unlike v_TipCertDig at 535, which has its own type T_CertDig.
  std::uint8_t v_TipoAutenticacao = 0;
  // 41 bytes here, whereas the group record gives its v_ServAutenticacao only 20.
  std::string v_ServAutenticacao;
  T_CertDig v_TipCertDig{};
  // A plain byte here, while the group record carries v_BloqConversa as a bool.
  std::uint8_t v_BloqConversa = 0;
  std::string v_Pais;
  std::string v_GrupoPadraoProdutos;
  bool v_InibeTxArquivosVazios = false;
  std::uint8_t v_RestrCentralMsg = 0;
  std::int32_t v_Isn = 0;

  bool operator==(const T_RegUserFullPas&) const = default;
};

template <>
struct WireLayout<T_RegUserFullPas> {
  using Record = T_RegUserFullPas;
  static constexpr std::string_view name = "T_RegUserFullPas";
  // Ends where v_Isn does: 616 + 4 = 620; growing any field moves this and every later offset.
  static constexpr std::size_t size = 620;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_CodUser, 0, 26),
      VELMAR_FIELD(v_Senha, 26, 11),
      VELMAR_FIELD(v_NomeUser, 37, 81),
      VELMAR_FIELD(v_Endereco, 118, 51),
      VELMAR_FIELD(v_Complemento, 169, 21),
      VELMAR_FIELD(v_Bairro, 190, 50),
      VELMAR_FIELD(v_Aprovador, 240, 1),
      VELMAR_FIELD(v_Cep, 241, 11),
      VELMAR_FIELD(v_Telefone, 252, 16),
      VELMAR_FIELD(v_Fax, 268, 16),
      VELMAR_FIELD(v_EMail, 284, 41),
      VELMAR_FIELD(v_Cidade, 325, 51),
      VELMAR_FIELD(v_Uf, 376, 3),
      VELMAR_FIELD(v_OrigemPadrao, 379, 26),
      VELMAR_FIELD(v_DestinoPadrao, 405, 26),
      VELMAR_FIELD(v_ArvDestino, 431, 1),
      VELMAR_FIELD(v_ArvOrigem, 432, 1),
      VELMAR_FIELD(v_ArvDestOutros, 433, 1),
      VELMAR_FIELD(v_Restricoes, 434, 1),
      VELMAR_FIELD(v_LibArq, 435, 1),
      VELMAR_FIELD(v_DataCadastro, 436, 8),
      VELMAR_FIELD(v_GrupoPadraoPermissoes, 444, 26),
      VELMAR_FIELD(v_Administrador, 470, 1),
      VELMAR_FIELD(v_CriaContexto, 471, 1),
      VELMAR_FIELD(v_RemoveArq, 472, 1),
      VELMAR_FIELD(v_DesejaReciboDeEntrega, 473, 1),
      VELMAR_FIELD(v_DesejaConfirmacaoDaRecepcao, 474, 1),
      VELMAR_FIELD(v_SempreForneceReciboDeEntrega, 475, 1),
      VELMAR_FIELD(v_SempreForneceConfirmacaoDaRecepcao, 476, 1),
      VELMAR_FIELD(v_CodProtOrigem, 477, 4),
      VELMAR_FIELD(v_CodProtDestino, 481, 4),
      VELMAR_FIELD(v_BloqAlteraSenha, 485, 1),
      VELMAR_FIELD(v_BloqConsultaArquivos, 486, 1),
      VELMAR_FIELD(v_BloqRecebeArquivos, 487, 1),
      VELMAR_FIELD(v_BloqTransmiteArquivos, 488, 1),
      VELMAR_FIELD(v_Bloqueado, 489, 1),
      VELMAR_FIELD(v_BloqConsultaExpurgados, 490, 1),
      VELMAR_FIELD(v_MarcarComoNaoRx, 491, 1),
      VELMAR_FIELD(v_AlteraAutenticacao, 492, 1),
      VELMAR_FIELD(v_TipoAutenticacao, 493, 1),
      VELMAR_FIELD(v_ServAutenticacao, 494, 41),
      VELMAR_FIELD(v_TipCertDig, 535, 1),
      VELMAR_FIELD(v_BloqConversa, 536, 1),
      VELMAR_FIELD(v_Pais, 537, 51),
      VELMAR_FIELD(v_GrupoPadraoProdutos, 588, 26),
      VELMAR_FIELD(v_InibeTxArquivosVazios, 614, 1),
      VELMAR_FIELD(v_RestrCentralMsg, 615, 1),
      VELMAR_FIELD(v_Isn, 616, 4),
  };
};

// The group node record, 218 bytes. It shares many flags with the user record but at other offsets
// (v_Administrador is at 470 there and at 108 here), so offsets cannot be copied between the two
// layouts.
struct T_RegNodeGrupo {
  // A one-byte T_TipoNode, first on the wire, ahead of the group code at offset 1.
  T_TipoNode v_Tipo{};
  std::string v_CodGrupo;
  std::string v_DescricaoGrupo;
  bool v_Aprovador = false;
  std::int32_t v_Isn = 0;
  bool v_InibeTxArquivosVazios = false;
  bool v_VersaoMaiorIgual10 = false;
  bool v_GrupoDeProdutos = false;
  bool v_BloqConversa = false;
  std::uint8_t v_RestrCentralMsg = 0;
  T_CertDig v_TipCertDig{};
  // 20 bytes at 88, separate from v_ServAutenticacao at the record's end.
  std::string v_ServAutenticacaoP2;
  bool v_Administrador = false;
  bool v_RemoveArq = false;
  bool v_DesejaReciboDeEntrega = false;
  bool v_DesejaConfirmacaoDaRecepcao = false;
  bool v_SempreForneceReciboDeEntrega = false;
  bool v_SempreForneceConfirmacaoDaRecepcao = false;
  // 4 bytes each at 114 and 118, followed by the origin string at 122.
  std::int32_t v_CodProtOrigem = 0;
  std::int32_t v_CodProtDestino = 0;
  std::string v_OrigemPadrao;
  std::string v_DestinoPadrao;
  bool v_ArvDestino = false;
  bool v_ArvOrigem = false;
  bool v_ArvDestOutros = false;
  bool v_Restricoes = false;
  bool v_LibArq = false;
  // 8 bytes at 179..186, so v_TipoGrupo lands at 187.
  TDateTime v_DataCadastro = 0;
  T_TipoGrupo v_TipoGrupo{};
  bool v_BloqAlteraSenha = false;
  bool v_BloqConsultaArquivos = false;
  bool v_BloqRecebeArquivos = false;
  bool v_BloqTransmiteArquivos = false;
  bool v_Bloqueado = false;
  bool v_BloqConsultaExpurgados = false;
  bool v_CriaContexto = false;
  bool v_MarcarComoNaoRx = false;
  bool v_AlteraAutenticacao = false;
  std::uint8_t v_TipoAutenticacao = 0;
  // The last field, 198..217, ends the 218-byte record.
  std::string v_ServAutenticacao;

  bool operator==(const T_RegNodeGrupo&) const = default;
};

template <>
struct WireLayout<T_RegNodeGrupo> {
  using Record = T_RegNodeGrupo;
  static constexpr std::string_view name = "T_RegNodeGrupo";
  // Ends where v_ServAutenticacao does: 198 + 20 = 218.
  static constexpr std::size_t size = 218;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Tipo, 0, 1),
      VELMAR_FIELD(v_CodGrupo, 1, 26),
      VELMAR_FIELD(v_DescricaoGrupo, 27, 50),
      VELMAR_FIELD(v_Aprovador, 77, 1),
      VELMAR_FIELD(v_Isn, 78, 4),
      VELMAR_FIELD(v_InibeTxArquivosVazios, 82, 1),
      VELMAR_FIELD(v_VersaoMaiorIgual10, 83, 1),
      VELMAR_FIELD(v_GrupoDeProdutos, 84, 1),
      VELMAR_FIELD(v_BloqConversa, 85, 1),
      VELMAR_FIELD(v_RestrCentralMsg, 86, 1),
      VELMAR_FIELD(v_TipCertDig, 87, 1),
      VELMAR_FIELD(v_ServAutenticacaoP2, 88, 20),
      VELMAR_FIELD(v_Administrador, 108, 1),
      VELMAR_FIELD(v_RemoveArq, 109, 1),
      VELMAR_FIELD(v_DesejaReciboDeEntrega, 110, 1),
      VELMAR_FIELD(v_DesejaConfirmacaoDaRecepcao, 111, 1),
      VELMAR_FIELD(v_SempreForneceReciboDeEntrega, 112, 1),
      VELMAR_FIELD(v_SempreForneceConfirmacaoDaRecepcao, 113, 1),
      VELMAR_FIELD(v_CodProtOrigem, 114, 4),
      VELMAR_FIELD(v_CodProtDestino, 118, 4),
      VELMAR_FIELD(v_OrigemPadrao, 122, 26),
      VELMAR_FIELD(v_DestinoPadrao, 148, 26),
      VELMAR_FIELD(v_ArvDestino, 174, 1),
      VELMAR_FIELD(v_ArvOrigem, 175, 1),
      VELMAR_FIELD(v_ArvDestOutros, 176, 1),
      VELMAR_FIELD(v_Restricoes, 177, 1),
      VELMAR_FIELD(v_LibArq, 178, 1),
      VELMAR_FIELD(v_DataCadastro, 179, 8),
      VELMAR_FIELD(v_TipoGrupo, 187, 1),
      VELMAR_FIELD(v_BloqAlteraSenha, 188, 1),
      VELMAR_FIELD(v_BloqConsultaArquivos, 189, 1),
      VELMAR_FIELD(v_BloqRecebeArquivos, 190, 1),
      VELMAR_FIELD(v_BloqTransmiteArquivos, 191, 1),
      VELMAR_FIELD(v_Bloqueado, 192, 1),
      VELMAR_FIELD(v_BloqConsultaExpurgados, 193, 1),
      VELMAR_FIELD(v_CriaContexto, 194, 1),
      VELMAR_FIELD(v_MarcarComoNaoRx, 195, 1),
      VELMAR_FIELD(v_AlteraAutenticacao, 196, 1),
      VELMAR_FIELD(v_TipoAutenticacao, 197, 1),
      VELMAR_FIELD(v_ServAutenticacao, 198, 20),
  };
};

// One permission entry, 51 bytes; besides its five one-byte flags it carries v_PermissoesBits as a
// 4-byte integer.
struct T_RegUsrPermissoes {
  T_TipoUser v_Tipo{};  // user, group, or group whose members were loaded
  std::string v_UserRelacionado;  // the related user or group
  bool v_Enviar = false;  // may send to it
  bool v_Receber = false;  // may receive from it
  bool v_Remover = false;  // may remove its files
  bool v_RemoverOutro = false;  // may remove files of others
  bool v_Conversar = false;  // may converse with it
  // 4 bytes at 32..35, between the flags ending at 31 and v_Reservado.
  std::int32_t v_PermissoesBits = 0;  // permission bits
  // 15 bytes at 36 pad the record out to 51.
  std::string v_Reservado;  // reserved

  // Defaulted, so v_Reservado also takes part in equality.
  bool operator==(const T_RegUsrPermissoes&) const = default;
};

template <>
struct WireLayout<T_RegUsrPermissoes> {
  using Record = T_RegUsrPermissoes;
  static constexpr std::string_view name = "T_RegUsrPermissoes";
  // 36 + 15 = 51, the end of v_Reservado.
  static constexpr std::size_t size = 51;
  static constexpr std::tuple fields{
      VELMAR_FIELD(v_Tipo, 0, 1),
      VELMAR_FIELD(v_UserRelacionado, 1, 26),
      VELMAR_FIELD(v_Enviar, 27, 1),
      VELMAR_FIELD(v_Receber, 28, 1),
      VELMAR_FIELD(v_Remover, 29, 1),
      VELMAR_FIELD(v_RemoverOutro, 30, 1),
      VELMAR_FIELD(v_Conversar, 31, 1),
      VELMAR_FIELD(v_PermissoesBits, 32, 4),
      VELMAR_FIELD(v_Reservado, 36, 15),
  };
};

}  // namespace velmar
