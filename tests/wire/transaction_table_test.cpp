#include "wire/transaction_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace velmar {
namespace {

TEST(TransactionTable, OnlyCodes2001To2134AreValid) {
  for (int code : {0, -1, 2000, 2135, 65535, 1 << 20}) {
    EXPECT_FALSE(transacaoValida(code)) << code;
    EXPECT_FALSE(infoTransacao(code).has_value()) << code;
  }
  for (int code = 2001; code <= 2134; ++code) EXPECT_TRUE(infoTransacao(code).has_value()) << code;
}

TEST(TransactionTable, Names) {
  const std::pair<int, std::string> cases[] = {
      {2001, "Logon"},
      {2002, "LogonUsu\u00E1rio"},
      {2004, "Transmiss\u00E3o"},
      {2006, "Lista usu\u00E1rios de grupo"},
      {2013, "Recep\u00E7\u00E3o"},
      {2027, "P\u00F5eUsu\u00E1rionoGrupo"},
      {2056, "Exclus\u00E3oGen\u00E9rica"},
      {2071, "Rela\u00E7\u00E3oContextosAutorizados"},
      {2085, "RespostaDeDownloadCont\u00EDnuo"},
      {2096, "trExcluiInfAdicionais"},
      {2114, "TrFecharconex\u00E3o"},
      {2120, "TrXmlListaUsuariosDoGrupo"},
      {2134, "TrAprovaArquivo"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(infoTransacao(code)->v_NomeTransacao, name) << code;

  std::set<std::string_view> names;
  for (int code = 2001; code <= 2134; ++code) {
    const auto name = infoTransacao(code)->v_NomeTransacao;
    EXPECT_FALSE(name.empty()) << code;
    EXPECT_TRUE(names.insert(name).second) << "duplicate name at " << code;
  }
}

TEST(TransactionTable, Flags) {
  const std::vector<int> withoutLogon{2001, 2002, 2003, 2016, 2053, 2083, 2101, 2111, 2114, 2115, 2116};
  const std::vector<int> xmlAsync{2116, 2117, 2118, 2119, 2120};
  auto in = [](const std::vector<int>& v, int c) { return std::find(v.begin(), v.end(), c) != v.end(); };
  for (int code = 2001; code <= 2134; ++code) {
    const T_InfoTransacao info = *infoTransacao(code);
    EXPECT_EQ(info.v_PrecisaLogon, !in(withoutLogon, code)) << code;
    EXPECT_EQ(info.v_ParametrosXml, in(xmlAsync, code)) << code;
    EXPECT_EQ(info.v_RespostaAssincrona, in(xmlAsync, code)) << code;
  }
}

}  // namespace
}  // namespace velmar
