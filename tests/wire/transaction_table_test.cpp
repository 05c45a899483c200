/*
 * Tests the transaction table. Codes 2001 to 2134 are the only ones with an entry, and each
 * enumerator maps to its protocol number. Each entry has a distinct, non-empty name with accents,
 * and the logon, XML-parameter and asynchronous-answer flags hold exactly for the codes listed
 * here. infoTransacao is looked up by number, which returns an optional that is empty outside the
 * range, and by TransactionCode, which returns the entry directly.
 */
#include "wire/transaction_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace velmar {
namespace {

TEST(TransactionTable, OnlyCodes2001To2134AreValid) {
  // Zero, -1, the neighbours 2000 and 2135 just outside the range, and values of 16 bits and more
  // all fail.
  for (int code : {0, -1, 2000, 2135, 65535, 1 << 20}) {
    EXPECT_FALSE(transacaoValida(code)) << code;
    EXPECT_FALSE(infoTransacao(code).has_value()) << code;
  }
  // Every code in the range, both ends included, has an entry.
  for (int code = 2001; code <= 2134; ++code) EXPECT_TRUE(infoTransacao(code).has_value()) << code;
}

// The enumerator, the number the protocol fixes for it, and its documented
// name, which the enumerator spells without accents and blanks.
TEST(TransactionTable, Names) {
  // Each row is checked three ways: the enumerator's number, the name reached through the
  // enumerator and the name reached through the number.
  const struct {
    TransactionCode name;
    int code;
    std::string text;
  } cases[] = {
      {TransactionCode::Logon, 2001, "Logon"},
      {TransactionCode::LogonUsuario, 2002, "LogonUsu\u00E1rio"},
      {TransactionCode::Transmissao, 2004, "Transmiss\u00E3o"},
      {TransactionCode::AlteraSenha, 2005, "AlteraSenha"},
      {TransactionCode::Listausuariosdegrupo, 2006, "Lista usu\u00E1rios de grupo"},
      {TransactionCode::PerguntaArquivosDisponiveis, 2012, "PerguntaArquivosDispon\u00EDveis"},
      {TransactionCode::Recepcao, 2013, "Recep\u00E7\u00E3o"},
      {TransactionCode::PoeUsuarionoGrupo, 2027, "P\u00F5eUsu\u00E1rionoGrupo"},
      {TransactionCode::IdentificaMaquina, 2053, "IdentificaM\u00E1quina"},
      {TransactionCode::ExclusaoGenerica, 2056, "Exclus\u00E3oGen\u00E9rica"},
      {TransactionCode::RelacaoContextosAutorizados, 2071, "Rela\u00E7\u00E3oContextosAutorizados"},
      {TransactionCode::InicializaConexaoSecundaria, 2083, "InicializaConex\u00E3oSecund\u00E1ria"},
      {TransactionCode::RespostaDeDownloadContinuo, 2085, "RespostaDeDownloadCont\u00EDnuo"},
      {TransactionCode::InicializaDownloadContinuo, 2087, "InicializaDownloadCont\u00EDnuo"},
      {TransactionCode::trExcluiInfAdicionais, 2096, "trExcluiInfAdicionais"},
      {TransactionCode::TrLinkArquivo, 2107, "TrLinkArquivo"},
      {TransactionCode::TrFecharconexao, 2114, "TrFecharconex\u00E3o"},
      {TransactionCode::TrXmlListaUsuariosDoGrupo, 2120, "TrXmlListaUsuariosDoGrupo"},
      {TransactionCode::TrAprovaArquivo, 2134, "TrAprovaArquivo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wireCode(c.name), c.code);
    // Names are compared as UTF-8 text, so accented letters such as the ç and ã of 2013 must match
    // byte for byte.
    EXPECT_EQ(infoTransacao(c.name).v_NomeTransacao, c.text) << c.code;
    EXPECT_EQ(infoTransacao(c.code)->v_NomeTransacao, c.text) << c.code;
  }
  // The range constants agree with the ends probed above.
  EXPECT_EQ(kPrimeiraTransacao, 2001);
  EXPECT_EQ(kUltimaTransacao, 2134);

  std::set<std::string_view> names;
  // set::insert returns false for a name already seen, so two codes sharing a name fail here.
  for (int code = 2001; code <= 2134; ++code) {
    const auto name = infoTransacao(code)->v_NomeTransacao;
    EXPECT_FALSE(name.empty()) << code;
    EXPECT_TRUE(names.insert(name).second) << "duplicate name at " << code;
  }
}

TEST(TransactionTable, Flags) {
  // Only these eleven codes work without a logon; every other code in the range must require one.
  const std::vector<int> withoutLogon{2001, 2002, 2003, 2016, 2053, 2083, 2101, 2111, 2114, 2115, 2116};
  // The XML-parameter and asynchronous-answer flags are set together, on 2116 to 2120 only.
  const std::vector<int> xmlAsync{2116, 2117, 2118, 2119, 2120};
  auto in = [](const std::vector<int>& v, int c) { return std::find(v.begin(), v.end(), c) != v.end(); };
  for (int code = 2001; code <= 2134; ++code) {
    const T_InfoTransacao info = *infoTransacao(code);
    // Lookup by enumerator and lookup by number must give the same entry for every code.
    EXPECT_EQ(infoTransacao(static_cast<TransactionCode>(code)), info) << code;
    EXPECT_EQ(info.v_PrecisaLogon, !in(withoutLogon, code)) << code;
    EXPECT_EQ(info.v_ParametrosXml, in(xmlAsync, code)) << code;
    EXPECT_EQ(info.v_RespostaAssincrona, in(xmlAsync, code)) << code;
  }
}

}  // namespace
}  // namespace velmar
