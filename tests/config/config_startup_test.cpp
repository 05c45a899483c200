/*
 * Tests the start-up choices made before a configuration is read: parsing the /CFG and /C options,
 * and picking the file and its update file from the data folders. It also tests copying the
 * program's defaults into new data folders and finding the server in an automatic-configuration
 * document. Each function takes plain values or a Pasta folder, and errors reach the tests through
 * a logging callback.
 */
#include "config/config_startup.h"

#include <gtest/gtest.h>

#include "config/auto_config_document.h"
#include "config_test_support.h"

namespace velmar {

using test::readFile;
using test::writeFile;
using testing::Pasta;

// The /C prefix has several meanings. = and # set a tab and mark it specific, $ sets a tab only,
// and a bare /C or /C with digits (as in /C15) asks for configuring on tab 0. Other text after /C
// is a file name, so /C-1 names the file "-1". The last file option wins, and names are cut to 255
// characters.
TEST(ConfigStartup, CommandLineOptions) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> arquivo;
    bool somente;
    int aba;
    bool especifica;
  } cases[] = {
      {{"/cfg:Filial.ini"}, "Filial.ini", false, 0, false},
      {{"/C:/home/Ana/Cfg.INI"}, "/home/Ana/Cfg.INI", false, 0, false},
      {{"/Config:  um  ", "/CFG:dois"}, "dois", false, 0, false},
      {{"/C"}, std::nullopt, true, 0, false},
      {{"/c=7"}, std::nullopt, true, 7, true},
      {{"/C#3"}, std::nullopt, true, 3, true},
      {{"/C$2"}, std::nullopt, true, 2, false},
      {{"/C15"}, std::nullopt, true, 0, false},
      {{"/C-1"}, "-1", false, 0, false},
      {{"/CMeuArquivo"}, "MeuArquivo", false, 0, false},
      {{"/CHAVES"}, std::nullopt, false, 0, false},
      {{"/chaves", "/SCRIPT:x.scr", "/ID:1"}, std::nullopt, false, 0, false},
      {{"/cache/velmar/arquivo.ini"}, std::nullopt, false, 0, false},  // a path, not an option
      {{"/CFG:" + std::string(300, 'a')}, std::string(255, 'a'), false, 0, false},
  };
  for (const auto& c : cases) {
    const auto o = f_LeOpcoesConfiguracao(c.args);
    EXPECT_EQ(o.arquivo, c.arquivo) << c.args[0];
    EXPECT_EQ(o.v_SomenteConfigurar, c.somente) << c.args[0];
    EXPECT_EQ(o.v_AbaConfig, c.aba) << c.args[0];
    EXPECT_EQ(o.v_CfgEspecifica, c.especifica) << c.args[0];
  }
}

TEST(ConfigStartup, ChoosingTheFile) {
  Pasta pasta;
  const auto p = pasta.pastas();
  std::vector<std::string> log;
  auto logErro = [&](const std::string& t) { log.push_back(t); };
  // With no option and no second argument, the file is VelmarCl.ini in the roaming folder, with
  // the update file beside it.
  auto e = f_EscolheArquivoConfiguracao({}, std::nullopt, p, logErro, {});
  EXPECT_EQ(e.arquivo, p.dadosRoaming + "/VelmarCl.ini");
  EXPECT_EQ(e.atualizacao, p.dadosRoaming + "/VelmarCl.ini.@#$");
  EXPECT_TRUE(log.empty());

  OpcoesConfiguracao o;
  o.arquivo = "abc";
  // The option wins over the second argument. A bare name becomes abc.ini in the common folder,
  // while its update file stays in the roaming folder. Because abc.ini does not exist, one message
  // quoting the option as /CFG:abc is logged, and the path is still returned.
  e = f_EscolheArquivoConfiguracao(o, "script.ini", p, logErro, {});
  EXPECT_EQ(e.arquivo, p.dadosComuns + "/abc.ini");
  EXPECT_EQ(e.atualizacao, p.dadosRoaming + "/abc.ini.@#$");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "N\u00E3o foi encontrado o arquivo de configura\u00E7\u00E3o alternativo passado no par\u00E2metro "
                    "\r\"/CFG:abc\". Assumida par\u00E2metros default.");

  writeFile(pasta / "x/Outro.cfg", "");
  // An existing file given directly is used as is, and nothing new is logged.
  e = f_EscolheArquivoConfiguracao({}, pasta / "x/Outro.cfg", p, logErro, {});
  EXPECT_EQ(e.arquivo, pasta / "x/Outro.cfg");
  EXPECT_EQ(log.size(), 1u);
}

TEST(ConfigStartup, PreparingTheDataFolders) {
  Pasta pasta;
  const auto p = pasta.pastas();
  writeFile(p.programa + "/Configs/modelo.txt", "m");
  writeFile(p.programa + "/VelmarCl.ini", "[Conexao]\r\nTipo=2\r\n");
  std::vector<std::string> avisos;
  // A first run copies the Configs folder and the program's VelmarCl.ini into the data folders and
  // creates the common and temporary folders.
  ASSERT_TRUE(p_PreparaPastasDados(p, [&](const std::string& t) { avisos.push_back(t); }));
  EXPECT_EQ(readFile(p.dadosLocais + "/Configs/modelo.txt"), "m");
  EXPECT_TRUE(std::filesystem::is_directory(p.dadosComuns));
  EXPECT_TRUE(std::filesystem::is_directory(p.temporaria));
  EXPECT_EQ(readFile(f_ArquivoConfiguracaoPadrao(p)), "[Conexao]\r\nTipo=2\r\n");
  // An existing configuration is never replaced by the program's copy.
  writeFile(p.programa + "/VelmarCl.ini", "[Conexao]\r\nTipo=0\r\n");
  ASSERT_TRUE(p_PreparaPastasDados(p, {}));
  EXPECT_EQ(readFile(f_ArquivoConfiguracaoPadrao(p)), "[Conexao]\r\nTipo=2\r\n");
  EXPECT_TRUE(avisos.empty());

  Pasta outra;
  auto q = outra.pastas();
  // A plain file where the Configs folder should go makes preparation fail with exactly one
  // warning naming that path.
  writeFile(q.dadosLocais + "/Configs", "um arquivo no caminho");
  ASSERT_FALSE(p_PreparaPastasDados(q, [&](const std::string& t) { avisos.push_back(t); }));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "Erro: n\u00E3o conseguiu criar pasta para configura\u00E7\u00F5es \"" + q.dadosLocais + "/Configs\": ");
}

TEST(AutoConfigDocument, Forms) {
  // A URL ending in a slash gets a document name chosen by its scheme, matched without regard to
  // case. A URL that already names a file is kept.
  EXPECT_EQ(f_UrlDocumentoConfigAutomatica("http://h/cfg/"), "http://h/cfg/velmarion_cliente.cfg");
  EXPECT_EQ(f_UrlDocumentoConfigAutomatica("FTP://h/"), "FTP://h/$velmarioncfg.ini");
  EXPECT_EQ(f_UrlDocumentoConfigAutomatica("http://h/x.cfg"), "http://h/x.cfg");
  const ServidorConfigurado cfg{"manual.exemplo", "50000"};
  std::vector<std::string> log;
  auto logErro = [&](const std::string& t) { log.push_back(t); };
  const std::string semString =
      "Erro na configuracao automatica do servidor (Nao encontrada string na URL). Assumida configuracao manual";
  // Two document forms are accepted. The first is a (VELMARION_SERVER=address,port) marker
  // anywhere, case ignored, with the first one winning. The second is an INI section, whose
  // missing port falls back to the manual one. A ? address or no document at all gives the manual
  // server and one error, whose text differs for ftp.
  struct Case {
    const char* url;
    std::optional<std::string> doc;
    std::string endereco, porta;
    const char* erro;
  } cases[] = {
      {"http://h/", "<html>\r\n<!-- (velmarion_server=srv.exemplo,6000) -->\r\n", "srv.exemplo", "6000", nullptr},
      {"http://h/", "(VELMARION_SERVER=a.exemplo,1)\n(VELMARION_SERVER=b.exemplo,2)", "a.exemplo", "1", nullptr},
      {"http://h/", "[Velmarion_Servidor]\r\nEndereco=ini.exemplo\r\nPorta=7000\r\n", "ini.exemplo", "7000", nullptr},
      {"http://h/", "[Velmarion_Servidor]\r\nPorta=7000\r\n[Servidor]\r\nEndereco=s.exemplo\r\n", "s.exemplo", "50000",
       nullptr},
      {"http://h/", "(VELMARION_SERVER=?,1)", "manual.exemplo", "50000", semString.c_str()},
      {"http://h/", "nada aqui", "manual.exemplo", "50000", semString.c_str()},
      {"http://h/", std::nullopt, "manual.exemplo", "50000", semString.c_str()},
      {"ftp://h/", "[Velmarion_Servidor]\r\nEndereco=f.exemplo\r\n", "f.exemplo", "50000", nullptr},
      {"ftp://h/", std::nullopt, "manual.exemplo", "50000",
       "Erro na configuracao automatica do servidor. Assumida configuracao manual"},
  };
  for (const auto& c : cases) {
    log.clear();
    const auto r = f_ServidorDoDocumento(c.url, c.doc, cfg, logErro);
    EXPECT_EQ(r.endereco, c.endereco) << c.doc.value_or("(none)");
    EXPECT_EQ(r.porta, c.porta) << c.doc.value_or("(none)");
    if (c.erro) EXPECT_EQ(log, std::vector<std::string>{c.erro});
    else EXPECT_TRUE(log.empty());
  }
}

}  // namespace velmar
