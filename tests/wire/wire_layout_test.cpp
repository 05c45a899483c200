// Every record's size and every field's offset, width and kind, checked
// against the layouts the protocol fixes. The expected table is written out
// here on its own, not derived from the records' layout tables.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "wire/wire_records.h"

namespace velmar {
namespace {

// One field as the protocol describes it. It is written here separately from the codec's layout
// tables, so a change in those tables shows up as a mismatch.
struct ExpectedField {
  // Compared with the codec's field name at the same index, so the order of the list matters as
  // well as the names.
  std::string_view name;
  // Byte offset from the record's start. It is listed, not derived from the previous field, so
  // gaps stay checked: T_RegReciboServidor jumps from 26 to 52, and T_RegConsultaArquivos from 183
  // to 191.
  std::size_t offset;
  // Bytes taken, including a short string's length byte: string[25] takes 26 and string[2] takes
  // 3.
  std::size_t width;
  // kindMatches reads the expected kind from this text. For strings, byte runs and record arrays
  // it also reads the count that fixes the width.
  std::string_view type;  // as the protocol names it
};

// A record's total wire size and its fields in wire order.
struct ExpectedRecord {
  // Matched against WireLayout<R>::name of the codec's record types.
  std::string_view name;
  // Checked on its own, since it can exceed the last field's end: T_RegConsultaArquivos's fields
  // end at 444 but the record is 445 bytes.
  std::size_t size;
  // The field count must match exactly; a missing or extra field ends the test before any field of
  // this record is compared.
  std::vector<ExpectedField> fields;
};

// T_PedidoSocks4 is the SOCKS4 request laid over the start of a packet's
// memory; only its described part is a record of its own.
const std::vector<ExpectedRecord> kExpected = {
    {"T_Pacote", 16392, {
        {"v_CodTransacao", 0, 2, "Word"},
        {"v_TipoReg", 2, 1, "AnsiChar"},
        {"v_Filler", 3, 1, "Byte"},
        {"v_TamInfo", 4, 2, "Word"},
        {"v_TamElemento", 6, 2, "Word"},
        {"v_InfoPacote", 8, 16384, "16384 bytes"},
    }},
    {"T_PedidoSocks4", 268, {
        {"VN", 0, 1, "Byte"},
        {"CD", 1, 1, "Byte"},
        {"DSTPORT", 2, 2, "network Word"},
        {"DSTIP", 4, 4, "network Integer"},
        {"USERID", 8, 255, "255 bytes"},
        {"v_Nulo", 263, 1, "Byte"},
        {"v_Tamanho", 264, 4, "Integer"},
    }},
    {"T_RegTransacao", 16387, {
        {"v_TipoReg", 0, 1, "AnsiChar"},
        {"v_TamInfo", 1, 2, "Word"},
        {"v_Informacao", 3, 16384, "16384 bytes"},
    }},
    {"T_RegErro", 258, {
        {"v_CodErro", 0, 2, "Word"},
        {"v_Descricao", 2, 256, "string[255]"},
    }},
    {"t_InfoTxRx", 258, {
        {"v_ProtocoloTxRx", 0, 1, "Byte"},
        {"v_DiretorioArquivosTxRx", 1, 129, "string[128]"},
        {"v_Reservado", 130, 128, "string[127]"},
    }},
    {"T_RegLogon", 245, {
        {"v_CodUsr", 0, 26, "string[25]"},
        {"v_Senha", 26, 11, "string[10]"},
        {"v_Contexto", 37, 16, "string[15]"},
        {"v_Modulo", 53, 21, "string[20]"},
        {"v_LoginLocal", 74, 26, "string[25]"},
        {"v_CodRestart", 100, 141, "string[140]"},
        {"v_BitsModulo", 241, 4, "Integer"},
    }},
    {"T_RespLogonOk", 568, {
        {"v_Usuario", 0, 26, "string[25]"},
        {"v_LoginAlternativo", 26, 26, "string[25]"},
        {"v_GrupoPadraoPermissoes", 52, 26, "string[25]"},
        {"v_Administrador", 78, 1, "Boolean"},
        {"v_CriaContexto", 79, 1, "Boolean"},
        {"v_UserOrigemPadrao", 80, 26, "string[25]"},
        {"v_UserDestPadrao", 106, 26, "string[25]"},
        {"v_ArvoreUserOrigem", 132, 1, "Boolean"},
        {"v_ArvoreUserDestino", 133, 1, "Boolean"},
        {"v_ArvoreOutrosDest", 134, 1, "Boolean"},
        {"v_HaRestricoes", 135, 1, "Boolean"},
        {"v_LiberaArquivos", 136, 1, "Boolean"},
        {"v_RemoveArquivos", 137, 1, "Boolean"},
        {"v_InfoTxRx", 138, 258, "t_InfoTxRx"},
        {"v_DesejaReciboDeEntrega", 396, 1, "Boolean"},
        {"v_DesejaConfirmacaoDaRecepcao", 397, 1, "Boolean"},
        {"v_SempreForneceReciboDeEntrega", 398, 1, "Boolean"},
        {"v_SempreForneceConfirmacaoDaRecepcao", 399, 1, "Boolean"},
        {"v_TemProtocolo", 400, 1, "Boolean"},
        {"v_CodProtocoloPadrao", 401, 4, "Integer"},
        {"v_VersaoProtocoloPadrao", 405, 8, "TDateTime"},
        {"v_ConverterNomesLongos", 413, 1, "Boolean"},
        {"v_CodGrupoUpgrade", 414, 26, "string[25]"},
        {"v_BloqAlteraSenha", 440, 1, "Boolean"},
        {"v_BloqConsultaArquivos", 441, 1, "Boolean"},
        {"v_BloqRecebeArquivos", 442, 1, "Boolean"},
        {"v_BloqTransmiteArquivos", 443, 1, "Boolean"},
        {"v_BloqConsultaExpurgados", 444, 1, "Boolean"},
        {"v_MarcaComoNaoRx", 445, 1, "Boolean"},
        {"v_EmbutGabProt", 446, 1, "t_EmbutGabProt"},
        {"v_TipCertDig", 447, 1, "T_CertDig"},
        {"v_LimiteTamArqFragmentar", 448, 8, "Int64"},
        {"v_CheckCRC32Arquivo", 456, 1, "Boolean"},
        {"v_NomeUser", 457, 81, "string[80]"},
        {"v_BloqConversa", 538, 1, "Boolean"},
        {"v_GrupoPadraoProdutos", 539, 26, "string[25]"},
        {"v_InibeTxArquivosVazios", 565, 1, "Boolean"},
        {"v_RestrCentralMsg", 566, 1, "Byte"},
        {"v_Aprovador", 567, 1, "Boolean"},
    }},
    {"T_RegAltSenha", 84, {
        {"v_CodUsr", 0, 26, "string[25]"},
        {"v_senhaanterior", 26, 11, "string[10]"},
        {"v_senhanova", 37, 11, "string[10]"},
        {"v_Contexto", 48, 16, "string[15]"},
        {"v_Reservado", 64, 20, "string[19]"},
    }},
    {"T_InfoMaquina", 202, {
        {"v_NomeMaquina", 0, 16, "string[15]"},
        {"v_CodUser", 16, 26, "string[25]"},
        {"v_Login", 42, 26, "string[25]"},
        {"v_SocketConexaoServidor", 68, 4, "Integer"},
        {"v_VersaoProgRemoto", 72, 8, "TArrayVersion"},
        {"v_VersaoModComm", 80, 8, "TArrayVersion"},
        {"v_DataHora", 88, 8, "TDateTime"},
        {"v_NomeProgRemoto", 96, 21, "string[20]"},
        {"v_NomeModComm", 117, 21, "string[20]"},
        {"v_NomeHostInternet", 138, 50, "string[49]"},
        {"v_HabilitaAutoSignUp", 188, 1, "Boolean"},
        {"v_Reservado2", 189, 11, "string[10]"},
        {"v_Apontador", 200, 1, "Byte"},
        {"v_SessaoCript", 201, 1, "Boolean"},
    }},
    {"t_RegArqTransm", 1650, {
        {"v_NomeArquivo", 0, 121, "string[120]"},
        {"v_Descricao", 121, 201, "string[200]"},
        {"v_LowTamArquivo", 322, 4, "Cardinal"},
        {"v_LowTamCompactado", 326, 4, "Cardinal"},
        {"v_DataArquivo", 330, 4, "file date"},
        {"v_Usuario", 334, 26, "string[25]"},
        {"v_DataEntrada", 360, 8, "TDateTime"},
        {"v_Destinatario", 368, 26, "string[25]"},
        {"v_InfoTxRx", 394, 258, "t_InfoTxRx"},
        {"v_DirDnLoad", 652, 81, "string[80]"},
        {"v_ForcaDirDnload", 733, 1, "Boolean"},
        {"v_ReciboDeEntrega", 734, 1, "Boolean"},
        {"v_ConfirmaRecepcao", 735, 1, "Boolean"},
        {"v_TemProtocolo", 736, 1, "Boolean"},
        {"v_ArqNumControle", 737, 4, "Integer"},
        {"v_NomeExtensoRemetente", 741, 81, "string[80]"},
        {"v_NomeExtensoDestinatario", 822, 81, "string[80]"},
        {"v_TipoCompac", 903, 1, "t_TipoPacote"},
        {"v_TipoCript", 904, 1, "Byte"},
        {"v_IsnArquivo", 905, 4, "Integer"},
        {"v_VersaoMaior", 909, 2, "Word"},
        {"v_VersaoMenor", 911, 2, "Word"},
        {"v_VersaoRelease", 913, 2, "Word"},
        {"v_VersaoBuild", 915, 2, "Word"},
        {"v_CheckSum", 917, 4, "Integer"},
        {"v_EhUmRecibo", 921, 1, "t_CategoriaRecibo"},
        {"v_IsnArqRel", 922, 4, "Integer"},
        {"v_IsnOrigemLink", 926, 4, "Integer"},
        {"v_NomeArqArmaz", 930, 121, "string[120]"},
        {"v_ChaveCriptoArq", 1051, 129, "string[128]"},
        {"v_CompDirDnLoad", 1180, 176, "string[175]"},
        {"v_IsnProtDad", 1356, 4, "Integer"},
        {"v_Historico", 1360, 1, "Boolean"},
        {"v_TipoAssinatura", 1361, 1, "Byte"},
        {"v_HighTamArquivo", 1362, 4, "Cardinal"},
        {"v_HighTamCompactado", 1366, 4, "Cardinal"},
        {"v_IsnProx", 1370, 4, "Integer"},
        {"v_IdContinuacao", 1374, 2, "Word"},
        {"v_QtdContinuacoes", 1376, 2, "Word"},
        {"v_TamTotal", 1378, 8, "Int64"},
        {"v_CheckSumTotal", 1386, 4, "Integer"},
        {"v_Crc32", 1390, 4, "Integer"},
        {"v_PathUploadOrigem", 1394, 256, "string[255]"},
    }},
    {"t_RegRespTransm", 585, {
        {"v_NomeArqArmaz", 0, 121, "string[120]"},
        {"v_DataEntrada", 121, 8, "TDateTime"},
        {"v_TamMaxBlocoTx", 129, 4, "Integer"},
        {"v_ReciboDeEntrega", 133, 1, "Boolean"},
        {"v_ConfirmaRecepcao", 134, 1, "Boolean"},
        {"v_ArqNumControle", 135, 4, "Integer"},
        {"v_TipoGeracaoValidaEntrada", 139, 1, "t_TipoGeracaoRecibo"},
        {"v_NomeRemetente", 140, 81, "string[80]"},
        {"v_NomeDestinatario", 221, 81, "string[80]"},
        {"v_IsnArquivo", 302, 4, "Integer"},
        {"v_ChaveCriptoArq", 306, 129, "string[128]"},
        {"v_TipoCript", 435, 1, "Byte"},
        {"v_LowTamArqTemp", 436, 4, "Cardinal"},
        {"v_CodRestart", 440, 141, "string[140]"},
        {"v_HighTamArqTemp", 581, 4, "Cardinal"},
    }},
    {"T_RegReciboServidor", 514, {
        {"v_Usuario", 0, 26, "string[25]"},
        {"v_NomeArquivo", 52, 121, "string[120]"},
        {"v_Descricao", 173, 201, "string[200]"},
        {"v_DataEntrada", 374, 8, "TDateTime"},
        {"v_LowTamanho", 382, 4, "Cardinal"},
        {"v_IsnArquivo", 386, 4, "Integer"},
        {"v_HighTamanho", 390, 4, "Cardinal"},
    }},
    {"t_RegArqReceber", 796, {
        {"v_UsuarioOrigem", 0, 26, "string[25]"},
        {"v_NomeOriginal", 26, 121, "string[120]"},
        {"v_TemProtocolo", 147, 1, "Boolean"},
        {"v_DataEntrada", 148, 8, "TDateTime"},
        {"v_LowTamanho", 156, 4, "Cardinal"},
        {"v_InfoTxRx", 160, 258, "t_InfoTxRx"},
        {"v_UsuarioLogon", 418, 26, "string[25]"},
        {"v_Descricao", 444, 201, "string[200]"},
        {"v_TipoCompac", 645, 1, "t_TipoPacote"},
        {"v_TipoCript", 646, 1, "Byte"},
        {"v_IsnArquivo", 647, 4, "Integer"},
        {"v_Expurgado", 651, 1, "Boolean"},
        {"v_NaoMarcaComoRx", 652, 1, "Boolean"},
        {"v_ChaveCriptoArq", 653, 129, "string[128]"},
        {"v_IsnProtDad", 782, 4, "Integer"},
        {"v_Historico", 786, 1, "Boolean"},
        {"v_TipoArqDownload", 787, 1, "t_TipoArqDownload"},
        {"v_HighTamanho", 788, 4, "Cardinal"},
        {"v_IsnInicial", 792, 4, "Integer"},
    }},
    {"t_RegRespReceber", 966, {
        {"v_NomeArqArmaz", 0, 121, "string[120]"},
        {"v_DataRecup", 121, 8, "TDateTime"},
        {"v_DataRecupDono", 129, 8, "TDateTime"},
        {"v_DirDnLoad", 137, 255, "string[254]"},
        {"v_LowTamCompactado", 392, 4, "Cardinal"},
        {"v_TamMaxBlocoRx", 396, 4, "Cardinal"},
        {"v_ForcaDirDnload", 400, 1, "Boolean"},
        {"v_TemProtocolo", 401, 1, "Boolean"},
        {"v_TipoCompac", 402, 1, "t_TipoPacote"},
        {"v_TipoCript", 403, 1, "Byte"},
        {"v_CheckSum", 404, 4, "Integer"},
        {"v_TipoAssinatura", 408, 1, "Byte"},
        {"v_Reservado", 409, 15, "string[14]"},
        {"v_UsuarioOrigem", 424, 26, "string[25]"},
        {"v_DataArquivo", 450, 8, "TDateTime"},
        {"v_LowTamArquivo", 458, 4, "Cardinal"},
        {"v_Descricao", 462, 81, "string[80]"},
        {"v_NomeOriginal", 543, 121, "string[120]"},
        {"v_ChaveCriptoArq", 664, 129, "string[128]"},
        {"v_CodRestart", 793, 141, "string[140]"},
        {"v_HighTamCompactado", 934, 4, "Cardinal"},
        {"v_HighTamArquivo", 938, 4, "Cardinal"},
        {"v_IsnProx", 942, 4, "Integer"},
        {"v_IdContinuacao", 946, 2, "Word"},
        {"v_QtdContinuacoes", 948, 2, "Word"},
        {"v_TamTotal", 950, 8, "Int64"},
        {"v_CheckSumTotal", 958, 4, "Integer"},
        {"v_Crc32", 962, 4, "Integer"},
    }},
    {"T_InfoArquivo", 293, {
        {"v_NomeArquivo", 0, 256, "string[255]"},
        {"v_LowSeek", 256, 4, "Cardinal"},
        {"v_SocketTxRx", 260, 4, "Integer"},
        {"v_LowTamArquivo", 264, 4, "Cardinal"},
        {"v_DataArquivo", 268, 4, "file date"},
        {"v_ApagaSeExistir", 272, 1, "Boolean"},
        {"v_ModeloRecibo", 273, 1, "Boolean"},
        {"v_ConteudoDiret", 274, 1, "Boolean"},
        {"v_ApagarArqTemp", 275, 1, "Boolean"},
        {"v_TipoTxRx", 276, 1, "t_TipoTxRx"},
        {"v_CheckSumCompac", 277, 4, "Integer"},
        {"v_HighSeek", 281, 4, "Cardinal"},
        {"v_HighTamArquivo", 285, 4, "Cardinal"},
        {"v_Crc32Descompac", 289, 4, "Integer"},
    }},
    {"T_RespInfoArquivo", 20, {
        {"v_HandleArquivo", 0, 4, "Integer"},
        {"v_LowTamArquivo", 4, 4, "Cardinal"},
        {"v_DataArquivo", 8, 4, "file date"},
        {"v_AtribArquivo", 12, 4, "Integer"},
        {"v_HighTamArquivo", 16, 4, "Cardinal"},
    }},
    {"T_RegAprovArq", 8, {
        {"v_Versao", 0, 4, "Integer"},
        {"v_IsnArq", 4, 4, "Integer"},
    }},
    {"t_RegRespAprovArq", 8, {
        {"v_DataAprov", 0, 8, "TDateTime"},
    }},
    {"t_InfoGabaritoProtocolo", 16157, {
        {"v_CodProtocolo", 0, 4, "Integer"},
        {"v_VersaoProtocolo", 4, 8, "TDateTime"},
        {"v_Descricao", 12, 81, "string[80]"},
        {"v_TamProtocolo", 93, 4, "Integer"},
        {"v_filler", 97, 60, "60 bytes"},
        {"v_GabaritoProtocolo", 157, 16000, "16000 bytes"},
    }},
    {"t_RespUploadDadosProtocolo", 4, {
        {"v_IsnProtDados", 0, 4, "Integer"},
    }},
    {"T_RegUserFullPas", 620, {
        {"v_CodUser", 0, 26, "string[25]"},
        {"v_Senha", 26, 11, "string[10]"},
        {"v_NomeUser", 37, 81, "string[80]"},
        {"v_Endereco", 118, 51, "string[50]"},
        {"v_Complemento", 169, 21, "string[20]"},
        {"v_Bairro", 190, 50, "string[49]"},
        {"v_Aprovador", 240, 1, "Boolean"},
        {"v_Cep", 241, 11, "string[10]"},
        {"v_Telefone", 252, 16, "string[15]"},
        {"v_Fax", 268, 16, "string[15]"},
        {"v_EMail", 284, 41, "string[40]"},
        {"v_Cidade", 325, 51, "string[50]"},
        {"v_Uf", 376, 3, "string[2]"},
        {"v_OrigemPadrao", 379, 26, "string[25]"},
        {"v_DestinoPadrao", 405, 26, "string[25]"},
        {"v_ArvDestino", 431, 1, "Boolean"},
        {"v_ArvOrigem", 432, 1, "Boolean"},
        {"v_ArvDestOutros", 433, 1, "Boolean"},
        {"v_Restricoes", 434, 1, "Boolean"},
        {"v_LibArq", 435, 1, "Boolean"},
        {"v_DataCadastro", 436, 8, "TDateTime"},
        {"v_GrupoPadraoPermissoes", 444, 26, "string[25]"},
        {"v_Administrador", 470, 1, "Boolean"},
        {"v_CriaContexto", 471, 1, "Boolean"},
        {"v_RemoveArq", 472, 1, "Boolean"},
        {"v_DesejaReciboDeEntrega", 473, 1, "Boolean"},
        {"v_DesejaConfirmacaoDaRecepcao", 474, 1, "Boolean"},
        {"v_SempreForneceReciboDeEntrega", 475, 1, "Boolean"},
        {"v_SempreForneceConfirmacaoDaRecepcao", 476, 1, "Boolean"},
        {"v_CodProtOrigem", 477, 4, "Integer"},
        {"v_CodProtDestino", 481, 4, "Integer"},
        {"v_BloqAlteraSenha", 485, 1, "Boolean"},
        {"v_BloqConsultaArquivos", 486, 1, "Boolean"},
        {"v_BloqRecebeArquivos", 487, 1, "Boolean"},
        {"v_BloqTransmiteArquivos", 488, 1, "Boolean"},
        {"v_Bloqueado", 489, 1, "Boolean"},
        {"v_BloqConsultaExpurgados", 490, 1, "Boolean"},
        {"v_MarcarComoNaoRx", 491, 1, "Boolean"},
        {"v_AlteraAutenticacao", 492, 1, "Boolean"},
        {"v_TipoAutenticacao", 493, 1, "Byte"},
        {"v_ServAutenticacao", 494, 41, "string[40]"},
        {"v_TipCertDig", 535, 1, "T_CertDig"},
        {"v_BloqConversa", 536, 1, "Byte"},
        {"v_Pais", 537, 51, "string[50]"},
        {"v_GrupoPadraoProdutos", 588, 26, "string[25]"},
        {"v_InibeTxArquivosVazios", 614, 1, "Boolean"},
        {"v_RestrCentralMsg", 615, 1, "Byte"},
        {"v_Isn", 616, 4, "Integer"},
    }},
    {"T_RegNodeGrupo", 218, {
        {"v_Tipo", 0, 1, "T_TipoNode"},
        {"v_CodGrupo", 1, 26, "string[25]"},
        {"v_DescricaoGrupo", 27, 50, "string[49]"},
        {"v_Aprovador", 77, 1, "Boolean"},
        {"v_Isn", 78, 4, "Integer"},
        {"v_InibeTxArquivosVazios", 82, 1, "Boolean"},
        {"v_VersaoMaiorIgual10", 83, 1, "Boolean"},
        {"v_GrupoDeProdutos", 84, 1, "Boolean"},
        {"v_BloqConversa", 85, 1, "Boolean"},
        {"v_RestrCentralMsg", 86, 1, "Byte"},
        {"v_TipCertDig", 87, 1, "T_CertDig"},
        {"v_ServAutenticacaoP2", 88, 20, "string[19]"},
        {"v_Administrador", 108, 1, "Boolean"},
        {"v_RemoveArq", 109, 1, "Boolean"},
        {"v_DesejaReciboDeEntrega", 110, 1, "Boolean"},
        {"v_DesejaConfirmacaoDaRecepcao", 111, 1, "Boolean"},
        {"v_SempreForneceReciboDeEntrega", 112, 1, "Boolean"},
        {"v_SempreForneceConfirmacaoDaRecepcao", 113, 1, "Boolean"},
        {"v_CodProtOrigem", 114, 4, "Integer"},
        {"v_CodProtDestino", 118, 4, "Integer"},
        {"v_OrigemPadrao", 122, 26, "string[25]"},
        {"v_DestinoPadrao", 148, 26, "string[25]"},
        {"v_ArvDestino", 174, 1, "Boolean"},
        {"v_ArvOrigem", 175, 1, "Boolean"},
        {"v_ArvDestOutros", 176, 1, "Boolean"},
        {"v_Restricoes", 177, 1, "Boolean"},
        {"v_LibArq", 178, 1, "Boolean"},
        {"v_DataCadastro", 179, 8, "TDateTime"},
        {"v_TipoGrupo", 187, 1, "T_TipoGrupo"},
        {"v_BloqAlteraSenha", 188, 1, "Boolean"},
        {"v_BloqConsultaArquivos", 189, 1, "Boolean"},
        {"v_BloqRecebeArquivos", 190, 1, "Boolean"},
        {"v_BloqTransmiteArquivos", 191, 1, "Boolean"},
        {"v_Bloqueado", 192, 1, "Boolean"},
        {"v_BloqConsultaExpurgados", 193, 1, "Boolean"},
        {"v_CriaContexto", 194, 1, "Boolean"},
        {"v_MarcarComoNaoRx", 195, 1, "Boolean"},
        {"v_AlteraAutenticacao", 196, 1, "Boolean"},
        {"v_TipoAutenticacao", 197, 1, "Byte"},
        {"v_ServAutenticacao", 198, 20, "string[19]"},
    }},
    {"T_RegUsrPermissoes", 51, {
        {"v_Tipo", 0, 1, "T_TipoUser"},
        {"v_UserRelacionado", 1, 26, "string[25]"},
        {"v_Enviar", 27, 1, "Boolean"},
        {"v_Receber", 28, 1, "Boolean"},
        {"v_Remover", 29, 1, "Boolean"},
        {"v_RemoverOutro", 30, 1, "Boolean"},
        {"v_Conversar", 31, 1, "Boolean"},
        {"v_PermissoesBits", 32, 4, "Integer"},
        {"v_Reservado", 36, 15, "string[14]"},
    }},
    {"T_ControleDnloadContinuo", 8, {
        {"v_BytesEnviados", 0, 8, "Int64"},
    }},
    {"T_RegCodigo", 26, {
        {"v_Codigo", 0, 26, "string[25]"},
    }},
    // Mailbox transactions: link (2107), inbox query (2011), polling (2012).
    {"T_RegLinkArquivo", 1691, {
        {"v_IsnArquivo", 0, 4, "Integer"},
        {"v_NomeArquivo", 4, 121, "string[120]"},
        {"v_LowTamArquivo", 125, 4, "Cardinal"},
        {"v_DataArquivo", 129, 4, "file date"},
        {"v_Destinos", 133, 1300, "50 x T_RegCodigo"},
        {"v_HighTamArquivo", 1687, 4, "Cardinal"},
    }},
    {"T_RespLinkArquivo", 12900, {
        {"v_Erros", 0, 12900, "50 x T_RegErro"},
    }},
    {"T_RegConsultaArquivos", 445, {
        {"v_Destinatario", 0, 26, "string[25]"},
        {"v_Origem", 26, 26, "string[25]"},
        {"v_NomeContinuacao", 52, 121, "string[120]"},
        {"v_StatusUsuario", 173, 1, "Byte"},
        {"v_DataEnvio", 174, 8, "TDateTime"},
        {"v_FlagData", 182, 1, "Byte"},
        {"v_UsuarioLogon", 191, 26, "string[25]"},
        {"v_ContinuacaoA", 217, 4, "Integer"},
        {"v_ContinuacaoB", 221, 4, "Integer"},
        {"v_StatusDestinatario", 225, 1, "Byte"},
        {"v_RefArquivo", 226, 41, "string[40]"},
        {"v_UsaHora", 267, 1, "Boolean"},
        {"v_NumControle", 268, 4, "Integer"},
        {"v_Expurgo", 272, 1, "Boolean"},
        {"v_TipoExclusao", 273, 1, "Byte"},
        {"v_OrigemExclusao", 274, 26, "string[25]"},
        {"v_DataExclusao", 300, 8, "TDateTime"},
        {"v_FlagDataExclusao", 308, 1, "Byte"},
        {"v_UsaHoraExclusao", 309, 1, "Boolean"},
        {"v_TipoArqCons", 352, 1, "Byte"},
        {"v_IsnArquivo", 354, 4, "Integer"},
        {"v_DataEnvioFinal", 358, 8, "TDateTime"},
        {"v_DataExclusaoFinal", 366, 8, "TDateTime"},
        {"v_NaoOrdenar", 374, 1, "Boolean"},
        {"v_Assunto", 375, 51, "string[50]"},
        {"v_Historico", 426, 1, "Boolean"},
        {"v_TamMinimo", 428, 8, "Int64"},
        {"v_TamMaximo", 436, 8, "Int64"},
    }},
    {"T_RegItemListaArquivos", 457, {
        {"v_Origem", 0, 26, "string[25]"},
        {"v_Destinatario", 26, 26, "string[25]"},
        {"v_DataEnvio", 52, 8, "TDateTime"},
        {"v_DataRecebUsuario", 60, 8, "TDateTime"},
        {"v_DataRecebDestinatario", 68, 8, "TDateTime"},
        {"v_Status", 76, 1, "Byte"},
        {"v_NomeArquivo", 77, 121, "string[120]"},
        {"v_Tamanho", 198, 4, "Cardinal"},
        {"v_DataArquivo", 202, 8, "TDateTime"},
        {"v_Assunto", 210, 135, "string[134]"},
        {"v_EstacaoOrigem", 345, 16, "string[15]"},
        {"v_ExcluidoPor", 361, 26, "string[25]"},
        {"v_LoginAlternativoOrigem", 387, 24, "string[23]"},
        {"v_OutroDirDnload", 411, 1, "Boolean"},
        {"v_TamanhoUpgrade", 412, 4, "Cardinal"},
        {"v_TemProtocolo", 416, 1, "Boolean"},
        {"v_NumControle", 417, 4, "Integer"},
        {"v_TipoPacote", 421, 1, "t_TipoPacote"},
        {"v_IsnArquivo", 423, 4, "Integer"},
        {"v_Versao", 427, 8, "TArrayVersion"},
        {"v_TipoExclusao", 436, 1, "Byte"},
        {"v_DataExclusao", 437, 8, "TDateTime"},
        {"v_CategoriaRecibo", 445, 1, "t_CategoriaRecibo"},
        {"v_IsnProtDados", 450, 4, "Integer"},
        {"v_Assinado", 455, 1, "Boolean"},
        {"v_Aprovado", 456, 1, "Boolean"},
    }},
    {"T_RespListaArquivos", 16006, {
        {"v_Quantidade", 0, 2, "Word"},
        {"v_ContinuacaoA", 2, 4, "Integer"},
        {"v_HaMais", 6, 1, "Boolean"},
        {"v_ContinuacaoB", 7, 4, "Integer"},
        {"v_Itens", 11, 15995, "35 x T_RegItemListaArquivos"},
    }},
    {"PermissionListRequest", 91, {
        {"v_Usuario", 0, 26, "string[25]"},
        {"v_TipoSelecao", 26, 1, "Byte"},
        {"v_ContinuacaoA", 27, 4, "Integer"},
        {"v_ContinuacaoB", 31, 4, "Integer"},
        {"v_GrupoPadraoPermissoes", 35, 26, "string[25]"},
    }},
    {"PermissionListPage", 16331, {
        {"v_Quantidade", 0, 2, "Word"},
        {"v_ContinuacaoA", 2, 4, "Integer"},
        {"v_HaMais", 6, 1, "Boolean"},
        {"v_ContinuacaoB", 7, 4, "Integer"},
        {"v_Itens", 11, 16320, "320 x T_RegUsrPermissoes"},
    }},
    {"GroupListRequest", 35, {
        {"v_Usuario", 0, 26, "string[25]"},
        {"v_TipoListagem", 26, 1, "Byte"},
        {"v_ContinuacaoA", 27, 4, "Integer"},
        {"v_ContinuacaoB", 31, 4, "Integer"},
    }},
    {"GroupMembersRequest", 35, {
        {"v_Marca", 0, 1, "AnsiChar"},
        {"v_Grupo", 1, 26, "string[25]"},
        {"v_ContinuacaoA", 27, 4, "Integer"},
        {"v_ContinuacaoB", 31, 4, "Integer"},
    }},
    {"NameListPage", 13011, {
        {"v_Quantidade", 0, 2, "Word"},
        {"v_ContinuacaoA", 2, 4, "Integer"},
        {"v_HaMais", 6, 1, "Boolean"},
        {"v_ContinuacaoB", 7, 4, "Integer"},
        {"v_Itens", 11, 13000, "500 x T_RegCodigo"},
    }},
    {"T_RegPerguntaArquivos", 62, {
        {"v_Destinatario", 0, 26, "string[25]"},
        {"v_StatusRx", 26, 1, "Byte"},
        {"v_UltimaDataConsulta", 27, 8, "TDateTime"},
        {"v_FlagData", 35, 1, "Byte"},
        {"v_Origem", 36, 26, "string[25]"},
    }},
    {"T_RespPerguntaArquivos", 9, {
        {"v_HaArquivos", 0, 1, "Boolean"},
        {"v_DataProximaConsulta", 1, 8, "TDateTime"},
    }},
    {"T_RegQuemRecebeu", 13, {
        {"v_IsnArquivo", 0, 4, "Integer"},
        {"v_ContinuacaoA", 4, 4, "Integer"},
        {"v_ContinuacaoB", 8, 4, "Integer"},
        {"v_TipoConsArqs", 12, 1, "Byte"},
    }},
    {"T_RegItemQuemRecebeu", 86, {
        {"v_Codigo", 0, 26, "string[25]"},
        {"v_Nome", 26, 51, "string[50]"},
        {"v_Data", 77, 8, "TDateTime"},
        {"v_Evento", 85, 1, "Byte"},
    }},
    {"T_RespQuemRecebeu", 8611, {
        {"v_Quantidade", 0, 2, "Word"},
        {"v_ContinuacaoA", 2, 4, "Integer"},
        {"v_HaMais", 6, 1, "Boolean"},
        {"v_ContinuacaoB", 7, 4, "Integer"},
        {"v_Itens", 11, 8600, "100 x T_RegItemQuemRecebeu"},
    }},
};

// Checks an expected field's protocol type against the kind the codec holds it as. For short
// strings, byte runs and record arrays the type carries a count, and the expected width must agree
// with it, which also catches a slip inside the table itself. For every other type only the kind
// is compared, and the width is checked separately against the codec's size.
bool kindMatches(std::string_view type, std::size_t width, FieldKind kind) {
  // Built once, on the first call. It matches "string[N]" anywhere in the text, N being the
  // capacity in characters.
  static const std::regex shortString(R"(string\[(\d+)\])");
  // Unlike the string pattern this one is used with regex_match, so the whole text must be "N
  // bytes".
  static const std::regex bytes(R"((\d+) bytes)");
  // N elements of the record named after "x"; \w takes letters, digits and underscores, so names
  // such as T_RegCodigo match.
  static const std::regex records(R"((\d+) x (\w+))");
  // Protocol types with a fixed kind and no count. Several enumeration types share Enumeration,
  // t_InfoTxRx is the only one held as a nested Record, TArrayVersion is held as Words, and the
  // two network types are held big-endian. A type missing here fails the check.
  static const std::map<std::string_view, FieldKind> plain = {
      {"Byte", FieldKind::Byte},         {"AnsiChar", FieldKind::Char},
      {"Word", FieldKind::Word},         {"Integer", FieldKind::Integer},
      {"Cardinal", FieldKind::Cardinal}, {"Int64", FieldKind::Int64},
      {"Boolean", FieldKind::Boolean},   {"TDateTime", FieldKind::DateTime},
      {"file date", FieldKind::FileDate}, {"t_InfoTxRx", FieldKind::Record},
      {"TArrayVersion", FieldKind::Words}, {"network Word", FieldKind::NetworkWord},
      {"network Integer", FieldKind::NetworkCardinal},
      {"t_TipoPacote", FieldKind::Enumeration}, {"t_TipoGeracaoRecibo", FieldKind::Enumeration},
      {"t_CategoriaRecibo", FieldKind::Enumeration}, {"t_TipoArqDownload", FieldKind::Enumeration},
      {"t_EmbutGabProt", FieldKind::Enumeration}, {"T_CertDig", FieldKind::Enumeration},
      {"t_TipoTxRx", FieldKind::Enumeration},   {"T_TipoUser", FieldKind::Enumeration},
      {"T_TipoNode", FieldKind::Enumeration},   {"T_TipoGrupo", FieldKind::Enumeration},
  };
  // std::smatch needs a std::string to search, so the view is copied.
  const std::string t(type);
  std::smatch m;
  // string[25] requires kind ShortString and width 26: one length byte plus 25 characters. A
  // string[N] type never falls through to the other patterns, even when the kind is wrong.
  if (std::regex_search(t, m, shortString))
    return kind == FieldKind::ShortString && width == std::stoul(m[1]) + 1;
  // "16384 bytes" requires kind Bytes and width 16384; there is no length byte here.
  if (std::regex_match(t, m, bytes)) return kind == FieldKind::Bytes && width == std::stoul(m[1]);
  // Checked after the string and byte patterns. "50 x T_RegCodigo" does not match them, so it ends
  // up here.
  if (std::regex_match(t, m, records)) {
    // An array of records: the element's size is in this table too.
    static const std::map<std::string, std::size_t> elementSizes = {
        {"T_RegCodigo", 26}, {"T_RegErro", 258}, {"T_RegItemListaArquivos", 457}, {"T_RegUsrPermissoes", 51},
        {"T_RegItemQuemRecebeu", 86}};
    // An element type not listed in elementSizes makes the check fail.
    const auto it = elementSizes.find(m[2]);
    // The width is count times element size: 50 x T_RegCodigo is 50 * 26 = 1300, 35 x
    // T_RegItemListaArquivos is 35 * 457 = 15995, and 320 x T_RegUsrPermissoes is 320 * 51 =
    // 16320.
    return kind == FieldKind::Records && it != elementSizes.end() && width == std::stoul(m[1]) * it->second;
  }
  // Any other text, such as "Word" or "network Integer", must be a key of plain and map to exactly
  // the codec's kind.
  const auto it = plain.find(type);
  return it != plain.end() && it->second == kind;
}

// What the codec reports for one record: wireSize<R> and the field list from wireFields<R>, in the
// codec's order.
struct ActualRecord {
  std::size_t size;
  std::vector<WireFieldInfo> fields;
};

// Collects every type forEachWireRecordType visits, keyed by WireLayout<R>::name. Two types with
// one name would leave a single entry, holding the type visited later.
std::map<std::string_view, ActualRecord> actualLayouts() {
  std::map<std::string_view, ActualRecord> out;
  forEachWireRecordType([&]<class R>() {
    const auto fields = wireFields<R>();
    // Copies the field range into a vector so it outlives the call and can be indexed.
    out[WireLayout<R>::name] = {wireSize<R>, {fields.begin(), fields.end()}};
  });
  return out;
}

TEST(WireLayout, EveryRecordMatchesTheProtocol) {
  const auto actual = actualLayouts();
  // The expected names are distinct, so equal counts plus every expected name being found below
  // mean both sides hold the same set of records.
  EXPECT_EQ(actual.size(), kExpected.size()) << "a record type has no expected layout here";
  for (const auto& want : kExpected) {
    SCOPED_TRACE(std::string(want.name));
    const auto it = actual.find(want.name);
    // ASSERT leaves the whole test here, so records after a missing one go unchecked until it is
    // added.
    ASSERT_NE(it, actual.end()) << "record missing";
    const ActualRecord& got = it->second;
    // Compares the size on its own, since it may exceed the last field's end.
    EXPECT_EQ(got.size, want.size);
    // Fields are compared by position, so the counts must agree before got.fields is indexed up to
    // want's count.
    ASSERT_EQ(got.fields.size(), want.fields.size());
    for (std::size_t i = 0; i < want.fields.size(); ++i) {
      const ExpectedField& w = want.fields[i];
      const WireFieldInfo& g = got.fields[i];
      SCOPED_TRACE(std::string(w.name));
      // Same name at the same index, so a reordered field fails here even if its offset and width
      // are right.
      EXPECT_EQ(g.name, w.name);
      // Compared as listed, so a field moved by one byte, or a gap closed up, fails even when the
      // total size still matches.
      EXPECT_EQ(g.offset, w.offset);
      // The codec's width against the table's. kindMatches, on the next line, ties the table's
      // width to its type for strings, byte runs and arrays.
      EXPECT_EQ(g.size, w.width);
      // A failure prints the protocol type and the codec's kind, named by fieldKindName.
      EXPECT_TRUE(kindMatches(w.type, w.width, g.kind)) << w.type << " held as " << fieldKindName(g.kind);
    }
  }
}

}  // namespace
}  // namespace velmar
