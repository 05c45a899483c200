/*
 * Checks the protocol error table. wireCode gives each ErrorCode the number the protocol fixes for
 * it, and errorText returns the same text whether asked by enumerator or by number. Numbers
 * outside 0 to c_QtdCodigosErro - 1 get a generated text. Every table text must encode exactly in
 * Windows-1252 within c_TamMaxDescricaoErro bytes. makeErrorValue is checked for cutting
 * descriptions by character count.
 */
#include "wire/error_table.h"

#include <gtest/gtest.h>

#include "common/windows1252.h"
#include "wire/error_value.h"

namespace velmar {

// The enumerator, the number the protocol fixes for it, and its text.
TEST(ErrorTable, TextsByCode) {
  const struct {
    ErrorCode name;
    int code;
    const char* text;
  } cases[] = {
      {ErrorCode::Success, 0, "Sucesso"},
      {ErrorCode::ConnectionNotMade, 1, "Erro Conexão não efetuada"},
      {ErrorCode::NoAnswer, 2, "Erro - Não Houve Resposta à Solicitação"},
      {ErrorCode::Cancelled, 4, "Operação Cancelada"},
      {ErrorCode::Unauthorized, 10, "Acesso não autorizado"},
      {ErrorCode::AccessDenied, 11, "Acesso não autorizado"},
      {ErrorCode::NoDataForQuery, 20, "Não há dados para a consulta"},
      {ErrorCode::SystemProblem, 23, "Erro - Problema Sistema - Exec.Transação"},
      {ErrorCode::FilesTableBlocked, 25, "Erro - Tabela de Arquivos Bloqueada"},
      {ErrorCode::AccessNotAuthorized, 41, "Erro - Acesso não autorizado"},
      {ErrorCode::ServiceAlreadyRunning, 48, "Erro - Service ja estah rodando"},
      {ErrorCode::FileTransfer, 54, "Erro - Transferência arquivo "},
      {ErrorCode::Communication, 65, "Erro de comunicação"},
      {ErrorCode::InvalidDataReceived, 66, "Erro - Dados Inválidos Recebidos"},
      {ErrorCode::InvalidReceptionFolder, 76, "A Pasta definida para para recepção do arquivo é inválida"},
      {ErrorCode::TooManyConnections, 104,
       "Já existem muitas conexões no servidor. Por favor, tente novamente mais tarde"},
      {ErrorCode::NotLoggedOn, 128, "Erro - Sessão não aberta / Usuário não logado. Identificação é necessária."},
      {ErrorCode::LongFileNamesNotAllowed, 140,
       "Erro - Administrador não autoriza nomes longos de arquivos (máximo 8.3)"},
      {ErrorCode::TransferNotAuthorized, 148, "Erro - Transferência de arquivo não autorizada"},
      {ErrorCode::TooManyRecipients, 154, "Erro - Número máximo de destinatários secundários (máximo = 50)"},
      {ErrorCode::Aborted, 158, "Erro - Operação abortada"},
      {ErrorCode::InvalidKeyParameter, 161, "Erro - Chave parâmetro inválida (ISN<1?)"},
      {ErrorCode::IsnCalculation, 168, "Erro - Cálculo ISN"},
      {ErrorCode::ProtocolInitialization, 183, "Erro - Inicialização protocolo (frProtoc)"},
      {ErrorCode::NoTransmitPermission, 197, "Erro - Sem permissão (BloqTransmiteArquivos)"},
      {ErrorCode::PhotoDownloadInvalidIsn, 201,
       "Erro - Download foto: ISN invalido - Chave deve ser informada no parâmetro Origem"},
      {ErrorCode::FileAlreadyApproved, 205, "Erro - Arquivo já aprovado anteriormente"},
  };
  // Both lookups must agree for every listed code. Codes 10 and 11 share the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(wireCode(c.name), c.code);
    EXPECT_EQ(errorText(c.name), c.text) << c.code;
    EXPECT_EQ(errorText(c.code), c.text) << c.code;
  }
}

TEST(ErrorTable, CodesOutsideTheTableNameThemselves) {
  // The table has 206 entries, so 206 is the first number outside it.
  EXPECT_EQ(c_QtdCodigosErro, 206);
  const std::string unknown =
      " - Codigo de erro desconhecido (ou versão módulo cliente desatualizada)";
  // An unknown number is written in decimal before the fixed suffix, negative numbers included.
  EXPECT_EQ(errorText(206), "206" + unknown);
  EXPECT_EQ(errorText(65535), "65535" + unknown);
  EXPECT_EQ(errorText(-1), "-1" + unknown);
}

TEST(ErrorTable, EveryTextFitsAnErrorRecord) {
  // Walks every number below c_QtdCodigosErro, including unlisted ones such as 3, so none may have
  // an empty text.
  for (int code = 0; code < c_QtdCodigosErro; ++code) {
    const std::string text = errorText(code);
    EXPECT_FALSE(text.empty()) << code;
    // toWindows1252Exact gives no value when some character cannot be encoded.
    const auto bytes = toWindows1252Exact(text);
    ASSERT_TRUE(bytes.has_value()) << code;
    EXPECT_LE(bytes->size(), c_TamMaxDescricaoErro) << code;
  }
}

// The limit counts characters, as they are in Windows-1252, not UTF-8 bytes.
TEST(ErrorValue, TextIsCutTo255CharactersWithoutSplittingOne) {
  EXPECT_EQ(makeErrorValue(7, "curto").v_Descricao, "curto");
  const std::string ascii(300, 'a');
  EXPECT_EQ(makeErrorValue(7, ascii).v_Descricao, std::string(255, 'a'));
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "é";  // two UTF-8 bytes, one character
  // 300 two-byte characters are cut to 255 characters: 510 UTF-8 bytes, or 255 bytes in
  // Windows-1252.
  const ErrorValue cut = makeErrorValue(7, accented);
  EXPECT_EQ(cut.v_CodErro, 7);
  EXPECT_EQ(cut.v_Descricao.size(), 510u);
  EXPECT_EQ(toWindows1252Exact(cut.v_Descricao)->size(), 255u);
}

}  // namespace velmar
