#include "wire/error_table.h"

#include <gtest/gtest.h>

#include "common/windows1252.h"
#include "wire/error_value.h"

namespace velmar {

TEST(ErrorTable, TextsByCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Sucesso"},
      {1, "Erro Conexão não efetuada"},
      {2, "Erro - Não Houve Resposta à Solicitação"},
      {4, "Operação Cancelada"},
      {10, "Acesso não autorizado"},
      {11, "Acesso não autorizado"},
      {20, "Não há dados para a consulta"},
      {25, "Erro - Tabela de Arquivos Bloqueada"},
      {48, "Erro - Service ja estah rodando"},
      {54, "Erro - Transferência arquivo "},
      {65, "Erro de comunicação"},
      {66, "Erro - Dados Inválidos Recebidos"},
      {76, "A Pasta definida para para recepção do arquivo é inválida"},
      {104, "Já existem muitas conexões no servidor. Por favor, tente novamente mais tarde"},
      {128, "Erro - Sessão não aberta / Usuário não logado. Identificação é necessária."},
      {140, "Erro - Administrador não autoriza nomes longos de arquivos (máximo 8.3)"},
      {154, "Erro - Número máximo de destinatários secundários (máximo = 50)"},
      {161, "Erro - Chave parâmetro inválida (ISN<1?)"},
      {168, "Erro - Cálculo ISN"},
      {183, "Erro - Inicialização protocolo (frProtoc)"},
      {201, "Erro - Download foto: ISN invalido - Chave deve ser informada no parâmetro Origem"},
      {205, "Erro - Arquivo já aprovado anteriormente"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorText(c.code), c.text) << c.code;
}

TEST(ErrorTable, CodesOutsideTheTableNameThemselves) {
  EXPECT_EQ(c_QtdCodigosErro, 206);
  const std::string unknown =
      " - Codigo de erro desconhecido (ou versão módulo cliente desatualizada)";
  EXPECT_EQ(errorText(206), "206" + unknown);
  EXPECT_EQ(errorText(65535), "65535" + unknown);
  EXPECT_EQ(errorText(-1), "-1" + unknown);
}

TEST(ErrorTable, EveryTextFitsAnErrorRecord) {
  for (int code = 0; code < c_QtdCodigosErro; ++code) {
    const std::string text = errorText(code);
    EXPECT_FALSE(text.empty()) << code;
    const auto bytes = toWindows1252Exact(text);
    ASSERT_TRUE(bytes.has_value()) << code;
    EXPECT_LE(bytes->size(), c_TamMaxDescricaoErro) << code;
  }
}

TEST(ErrorValue, TextIsCutTo255CharactersWithoutSplittingOne) {
  EXPECT_EQ(makeErrorValue(7, "curto").v_Descricao, "curto");
  const std::string ascii(300, 'a');
  EXPECT_EQ(makeErrorValue(7, ascii).v_Descricao, std::string(255, 'a'));
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "é";  // two UTF-8 bytes, one character
  const ErrorValue cut = makeErrorValue(7, accented);
  EXPECT_EQ(cut.v_CodErro, 7);
  EXPECT_EQ(cut.v_Descricao.size(), 510u);
  EXPECT_EQ(toWindows1252Exact(cut.v_Descricao)->size(), 255u);
}

}  // namespace velmar
