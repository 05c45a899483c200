/*
 * Exercises ConfiguracaoCliente against a real INI file in a throwaway folder. Each test writes
 * raw text with CRLF line ends, reads it with p_LerConfiguracao and checks the fields of
 * v_RegCfgCliente, often saving again to compare the bytes on disk. Ambiente builds each object
 * with two capturing callbacks, so log and warning text can be searched for leaked values.
 * CofreMemoria keeps keyring entries in a map, so password storage can be checked both with and
 * without a keyring. The last tests cover the scrambler on its own, the desktop keyring with no
 * session bus, and the update file that applies once per stamp.
 */
#include "config/client_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>

#include "common/profile_file.h"
#include "config/password_keyring.h"
#include "common/windows1252.h"
#include "config/password_scrambler.h"
#include "config_test_support.h"

namespace velmar {
namespace {

using test::readFile;
using test::writeFile;
using testing::Pasta;

// Each Ambiente owns its own Pasta, so every test gets a separate configuration path. cfg() may be
// called more than once to get a second object that reads what the first one wrote.
struct Ambiente {
  Pasta pasta;
  std::vector<std::string> log, avisos;
  // This is initialised from pasta, so pasta must stay declared above it, because members are
  // built in declaration order.
  std::string arquivo = pasta / "config/Velmarion/VelmarCl.ini";
  // The first callback collects log lines and the second collects warnings. Both capture this, so
  // the returned object must not outlive its Ambiente. A null cofre leaves passwords in the file
  // in scrambled form.
  ConfiguracaoCliente cfg(CofreSenhas* cofre = nullptr) {
    return ConfiguracaoCliente(arquivo, pasta.pastas(),
                               {[this](const std::string& t) { log.push_back(t); },
                                [this](const std::string& t) { avisos.push_back(t); }},
                               cofre);
  }
  // Joins both streams, log first, one entry per line, so a single find covers everything the
  // object reported.
  std::string todoLog() const {
    std::string s;
    for (const auto& l : log) s += l + "\n";
    for (const auto& l : avisos) s += l + "\n";
    return s;
  }
};

// A keyring kept in memory, answering like the Secret Service does.
class CofreMemoria : public CofreSenhas {
 public:
  // Keys are the two lookup arguments joined by '|'. For example, ("/x/VelmarCl.ini",
  // "Proxy/SenhaProxy") is stored under "/x/VelmarCl.ini|Proxy/SenhaProxy".
  std::map<std::string, std::string> itens;
  // respondeu is set even on a miss, so a missing entry reads as an answered lookup whose senha is
  // left as Busca starts it. It never reads as an unreachable keyring.
  Busca buscar(const std::string& a, const std::string& e) override {
    Busca b;
    b.respondeu = true;
    if (auto it = itens.find(a + "|" + e); it != itens.end()) b.senha = it->second;
    return b;
  }
  // Overwrites any entry stored under the same pair.
  bool guardar(const std::string& a, const std::string& e, const std::string& s) override {
    itens[a + "|" + e] = s;
    return true;
  }
  // Erasing a pair that is not stored changes nothing and still reports success.
  bool apagar(const std::string& a, const std::string& e) override {
    itens.erase(a + "|" + e);
    return true;
  }
};

}  // namespace

// With no file, reading succeeds without logging anything, and a save writes every key the
// configuration owns. The table below pins the exact spelling of each value.
TEST(ConfiguracaoCliente, DefaultsWrittenAsTheFileExpectsThem) {
  Ambiente amb;
  auto cfg = amb.cfg();
  ASSERT_TRUE(cfg.p_LerConfiguracao());  // no file: defaults
  EXPECT_TRUE(amb.log.empty());
  ASSERT_TRUE(cfg.p_GravaConfiguracao());
  const auto f = ProfileFile::parse(readFile(amb.arquivo));
  // Written forms differ from key to key; these are the ones the file must keep.
  const std::vector<std::array<const char*, 3>> esperado = {
      {"Servidor_VELMARION", "PortaTcp", "50000"},
      {"Servidor_VELMARION", "ObtemConfigAutomatica", "Sim"},
      {"Servidor_VELMARION", "URLConfigAutomatica", ""},
      {"Diretorios Padroes Locais", "Tmp", "<TEMP>\\~VelmarClTmp"},
      {"Recibos", "VisualizacaoAutomatica", "2"},
      {"Conexao", "AtivaComandoExecConexao", "N\u00C3O"},
      {"Conexao", "Alternativa", "Nao"},
      {"Conexao", "TempoPolling", "300000"},
      {"LOGS", "LogErros", "Sim"},
      {"LOGS", "LogTx", "N\u00E3o"},
      {"TreeViewAdm", "Classificar", "Nao"},
      {"CaixaSaida", "FixarDirDnloadRemoto", "NAO"},
      {"CaixaSaida", "AtivaValUpload", "N\u00C3O"},
      {"CaixaSaida", "MetodoCompactacao", "3"},
      {"CaixaSaida", "ForceMetodoCompactar40", "N\u00E3o"},
      {"CaixaEntrada", "SelecAutomNaoRx", "Sim"},
      {"CaixaEntrada", "TratErroTamDesc", "1"},
      {"CaixaEntrada", "SortColuna2", "-1"},
      {"CaixaEntrada", "AtivaComandoExecRx", "N\u00C3O"},
      {"CaixaEntrada", "FlagDataAut", "6"},
      {"Historicos", "SalvarExpurgoEntradas", "NAO"},
      {"Historicos", "SalvarExpurgoSaidas", "Nao"},
      {"Proxy", "PortaProxyTcp", "8080"},
      {"Proxy", "MemorizarProxy", "Sim"},
      {"CertificacaoDigital", "CheckOnline", "Sim"},
      {"Habilitacoes", "CfgContextos", "Sim"},
      {"Instalacao", "PrimeiraVez", "NAO"},
  };
  // value returns an optional, so comparing it with std::string(v) fails both on a missing key and
  // on a differently spelt value. The streamed section/key names the row that broke.
  for (const auto& [s, k, v] : esperado) EXPECT_EQ(f.value(s, k), std::string(v)) << s << "/" << k;
  // Checked on the raw text, because parsing would hide the quotes: an empty dial-up name is
  // written as two double quotes followed by CRLF.
  EXPECT_NE(readFile(amb.arquivo).find("NomeDialUp=\"\"\r\n"), std::string::npos);
  // Keys left to the features that own them.
  for (const auto& [s, k] : std::vector<std::pair<const char*, const char*>>{
           {"Geral", "SeparadorLista"}, {"Geral", "RecVisRapida"}, {"Geral", "BarraStatus"},
           {"Licenciamento", "Imagem"}, {"Logon", "Mem"}, {"Registro", "Id4"}, {"Atualizacao", "Codigo"},
           {"Contextos", "Quantidade"}})
    EXPECT_FALSE(f.value(s, k)) << s << "/" << k;
  // Every key the save writes is in the file.
  for (const auto& c : f_ChavesConfiguracao())
    if (c.gravada && c.grupo != GrupoCfg::Servidor) {
      // Keys of the server group are left out of this sweep, because their section name depends on
      // the context, as Servidor_VELMARION above shows.
      EXPECT_TRUE(f.value(c.secao, c.chave)) << c.secao << "/" << c.chave;
    }
  // The saved file must be readable and writable by its owner only.
  struct stat st {};
  ASSERT_EQ(::stat(amb.arquivo.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits, so only the permission bits are compared with
  // 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Each key in this file hits a different parsing rule, so the expectations record which rule a key
// uses: the SIM test, the yes-word test, int with 0 on failure, val, or strict with default plus a
// log line.
TEST(ConfiguracaoCliente, ReadingRules) {
  Ambiente amb;
  writeFile(amb.arquivo,
           "[LOGS]\r\nLogErros=\r\nLogEventos=sim\r\n"
           "[CaixaEntrada]\r\nSelecAutomNaoRx=yes\r\nTratErroTamDesc=abc\r\nSortColuna1=4\r\nFlagDataAut=x\r\n"
           "UsrOrigemAut=\"  ana  \"\r\n"
           "[CertificacaoDigital]\r\nCheckOnline=yes\r\nAssinarArquivos=im\r\nForceSelection=talvez\r\n"
           "[Conexao]\r\nTempoPolling=abc\r\nNomeDialUp=\"Minha linha\"\r\nTipo=7\r\n"
           "[TimeOutRx]\r\nSegundos=abc\r\n[Iniciar]\r\nFuncaoInicial=dois\r\n"
           "[CaixaSaida]\r\nMetodoCompactacao=4\r\n[Licenciamento]\r\nImagem=Logo.bmp\r\n");
  auto cfg = amb.cfg();
  ASSERT_TRUE(cfg.p_LerConfiguracao());
  const auto& r = cfg.v_RegCfgCliente;
  EXPECT_TRUE(r.v_LogErros);               // empty value: the default "Sim"
  EXPECT_TRUE(r.v_LogEventos);             // SIM test: "sim" upper-cased is "SIM"
  EXPECT_FALSE(r.v_SelecAutomatNaoRx);     // SIM test: "yes" is no
  EXPECT_TRUE(r.v_CheckOnline);            // yes-word test: "yes" is yes
  EXPECT_TRUE(r.v_AssinarArquivos);        // "IM" occurs inside the yes words
  EXPECT_FALSE(r.v_ForceSelection);
  EXPECT_EQ(r.v_TratErroTamDesc, 0);       // int(0): non-number gives 0, though the default is 1
  // SortColuna1=4 fills only the middle one of the three sort columns. The other two keep -1 from
  // the defaults.
  EXPECT_EQ(r.v_ColunaClassificar, (std::array<std::int8_t, 3>{-1, 4, -1}));
  // FlagDataAut=x falls back to the default 6, unlike TratErroTamDesc above, which becomes 0.
  EXPECT_EQ(r.v_FlagDataAut, 6);
  // Both the quotes and the spaces inside them are removed.
  EXPECT_EQ(r.v_UsrOrigemAut, "ana");
  // A non-number here keeps the default 300000, not 0.
  EXPECT_EQ(r.v_TempoPolling, 300000);
  EXPECT_EQ(r.v_NomeRasDial, "Minha linha");
  EXPECT_EQ(r.v_TipoConexao, 7);           // kept as read
  EXPECT_EQ(r.v_TimeOutRx, 0);             // val: non-number gives 0
  EXPECT_EQ(r.v_FuncaoInicial, 6);         // strict: the default, and the log says which key
  // A stored 4 is kept as mcPacoteCifrado even though ForceMetodoCompactar40 is absent; the
  // one-time switch tested below concerns a stored 1.
  EXPECT_EQ(r.v_MetodoCompact, mcPacoteCifrado);
  // A bare file name for the partner logo is resolved against the program folder.
  EXPECT_EQ(r.v_NomeArqLogoParceiro, amb.pasta.pastas().programa + "/Logo.bmp");
  const std::string log = amb.todoLog();
  EXPECT_NE(log.find("[Iniciar] FuncaoInicial"), std::string::npos);
  EXPECT_NE(log.find("[TimeOutRx] Segundos"), std::string::npos);
  EXPECT_EQ(log.find("dois"), std::string::npos);  // values are not logged
  // Working folders were created, silently.
  EXPECT_TRUE(std::filesystem::is_directory(amb.pasta.pastas().dadosLocais + "/Protocolos/Dados/$RxTemp$"));
  EXPECT_TRUE(std::filesystem::is_directory(amb.pasta.pastas().temporaria + "/~VelmarClTmp/Rx"));
  EXPECT_TRUE(amb.avisos.empty());
}

// With ForceMetodoCompactar40 missing, a stored 1 reads as mcPacote and the file is rewritten at
// once with 3 and the flag. Once the flag is present, a stored 1 reads as mcRapido, so the switch
// happens on the first reading only.
TEST(ConfiguracaoCliente, OneTimeSwitchToThePackageMethod) {
  Ambiente amb;
  writeFile(amb.arquivo, "[CaixaSaida]\r\nMetodoCompactacao=1\r\n");
  auto cfg = amb.cfg();
  cfg.p_LerConfiguracao();
  EXPECT_EQ(cfg.v_RegCfgCliente.v_MetodoCompact, mcPacote);
  // The rewrite happens during reading and leaves only this section. The expected text is the raw
  // file bytes, which are in Windows-1252.
  EXPECT_EQ(readFile(amb.arquivo), "[CaixaSaida]\r\nMetodoCompactacao=3\r\nForceMetodoCompactar40=N\xE3o\r\n");
  // Later readings keep what the user chooses.
  writeFile(amb.arquivo, "[CaixaSaida]\r\nMetodoCompactacao=1\r\nForceMetodoCompactar40=N\xE3o\r\n");
  cfg.p_LerConfiguracao();
  EXPECT_EQ(cfg.v_RegCfgCliente.v_MetodoCompact, mcRapido);
}

// A save keeps leading comments, unknown keys and unknown sections, but drops BackupProtocolo. A
// second object that reads and saves the result must produce identical bytes.
TEST(ConfiguracaoCliente, SaveIsStableAndKeepsWhatItDoesNotOwn) {
  Ambiente amb;
  writeFile(amb.arquivo,
           "; configurado pelo suporte\r\n[Conexao]\r\nTempoPolling=60000\r\nExtra=mantida\r\n"
           "[CaixaEntrada]\r\nBackupProtocolo=Sim\r\n[MinhaSecao]\r\nX=1\r\n");
  auto cfg = amb.cfg();
  ASSERT_TRUE(cfg.p_LerConfiguracao());
  ASSERT_TRUE(cfg.p_GravaConfiguracao());
  const std::string primeira = readFile(amb.arquivo);
  // rfind(..., 0) == 0 is a starts-with test: the comment and the whole Conexao section, including
  // its unknown Extra key, must still open the file.
  EXPECT_EQ(primeira.rfind("; configurado pelo suporte\r\n[Conexao]\r\nTempoPolling=60000\r\nExtra=mantida\r\n", 0), 0u);
  EXPECT_NE(primeira.find("[MinhaSecao]\r\nX=1\r\n"), std::string::npos);
  EXPECT_EQ(primeira.find("BackupProtocolo"), std::string::npos);
  auto outra = amb.cfg();
  ASSERT_TRUE(outra.p_LerConfiguracao());
  ASSERT_TRUE(outra.p_GravaConfiguracao());
  // The save must be a fixed point, because a second read/save cycle must not reorder or reformat
  // anything.
  EXPECT_EQ(readFile(amb.arquivo), primeira);
}

TEST(ConfiguracaoCliente, ServerEntriesAndContexts) {
  Ambiente amb;
  writeFile(amb.arquivo,
           "[Contextos]\r\nQuantidade=3\r\nContexto0=filial\r\nContexto1=Matriz\r\nContexto2=beta\r\nPadrao=1\r\n"
           "[Servidor_Matriz]\r\nEndereco=matriz.exemplo\r\nPortaTcp=6000\r\nProtTransp=1\r\n"
           "[Servidor_filial]\r\nEndereco=filial.exemplo\r\n");
  auto cfg = amb.cfg();
  ASSERT_TRUE(cfg.p_LerConfiguracao());
  auto& r = cfg.v_RegCfgCliente;
  // Padrao=1 selects Contexto1, so Matriz becomes the context and its Servidor_Matriz section is
  // read.
  EXPECT_EQ(r.v_Contexto, "Matriz");
  EXPECT_EQ(r.v_Servidor, "matriz.exemplo");
  cfg.p_LerConfigServidor("filial");
  EXPECT_EQ(r.v_Servidor, "filial.exemplo");
  EXPECT_EQ(r.v_PortaTcp, "6000");  // missing: kept from the context read before
  // Also left over from the Matriz section, where ProtTransp=1 reads as pt_HTTP.
  EXPECT_EQ(r.v_ProtTransp, pt_HTTP);
  EXPECT_FALSE(cfg.f_UsaConfigAutomatica());  // asked for, but no URL is set

  auto lista = cfg.p_LerComboContextos();
  // Names come back sorted without regard to case. selecionado follows the default Matriz from
  // file index 1 to sorted index 2.
  EXPECT_EQ(lista.nomes, (std::vector<std::string>{"beta", "filial", "Matriz"}));
  EXPECT_EQ(lista.selecionado, 2);

  writeFile(amb.arquivo, "[Contextos]\r\nQuantidade=2\r\nContexto0=b\r\nContexto1=a\r\nPadrao=5\r\n");
  lista = cfg.p_LerComboContextos();
  // Padrao=5 points past a two-entry list, so nothing is selected.
  EXPECT_EQ(lista.selecionado, -1);  // beyond the list: none
  // Saving writes the names in sorted order, renumbers the keys, and turns the missing selection
  // into 0, both in lista and in the file.
  ASSERT_TRUE(cfg.p_GravaComboContextos(lista));
  EXPECT_EQ(lista.selecionado, 0);
  EXPECT_EQ(readFile(amb.arquivo), "[Contextos]\r\nQuantidade=2\r\nContexto0=a\r\nContexto1=b\r\nPadrao=0\r\n");

  // No context list and no name: the older key names the context.
  writeFile(amb.arquivo, "[Contexto]\r\nPadrao=ANTIGO\r\n[Servidor]\r\nEndereco=velho.exemplo\r\n");
  // The same object reads again from scratch, so no context from the earlier reads survives.
  ASSERT_TRUE(cfg.p_LerConfiguracao());
  EXPECT_EQ(r.v_Contexto, "ANTIGO");
  EXPECT_EQ(r.v_Servidor, "velho.exemplo");
}

// Runs once without and once with a keyring. Each run sends four secrets through a save, a logon
// save and a fresh read, and none of them may appear in the file or in the logs.
TEST(ConfiguracaoCliente, PasswordsNeverInClear) {
  for (bool comCofre : {false, true}) {
    Ambiente amb;
    CofreMemoria cofre;
    auto cfg = amb.cfg(comCofre ? &cofre : nullptr);
    cfg.p_LerConfiguracao();
    auto& r = cfg.v_RegCfgCliente;
    r.v_PasswordRasDial = "discada-Segredo1";
    r.v_UsuarioProxy = "maria";
    r.v_SenhaProxy = "proxy-Segredo2";
    r.v_SenhaHabilitacao = "admin-Segredo3";
    ASSERT_TRUE(cfg.p_GravaConfiguracao());
    ASSERT_TRUE(cfg.p_GravaLogon("joao", "VELMARION", true, "logon-Segredo4"));
    // A run that reads them back, with a broken value to log about.
    writeFile(amb.arquivo, readFile(amb.arquivo) + "[TimeOutRx]\r\nSegundos=x\r\n");
    auto outra = amb.cfg(comCofre ? &cofre : nullptr);
    ASSERT_TRUE(outra.p_LerConfiguracao());
    EXPECT_EQ(outra.v_RegCfgCliente.v_PasswordRasDial, "discada-Segredo1");
    EXPECT_EQ(outra.v_RegCfgCliente.v_SenhaProxy, "proxy-Segredo2");
    EXPECT_EQ(outra.v_RegCfgCliente.v_SenhaHabilitacao, "admin-Segredo3");
    EXPECT_EQ(outra.f_LeLogon().senha, "logon-Segredo4");
    const std::string arquivo = readFile(amb.arquivo);
    for (const char* s : {"Segredo1", "Segredo2", "Segredo3", "Segredo4"}) {
      EXPECT_EQ(arquivo.find(s), std::string::npos) << s;
      EXPECT_EQ(amb.todoLog().find(s), std::string::npos) << s;
    }
    const auto f = ProfileFile::parse(arquivo);
    // With the keyring, the dial-up, proxy and logon secrets leave empty values in the file and
    // become its three map entries.
    if (comCofre) {
      EXPECT_EQ(f.value("Conexao", "Senha"), "");
      EXPECT_EQ(f.value("Proxy", "SenhaProxy"), "");
      EXPECT_EQ(f.value("Registro", "Id4"), "");
      EXPECT_EQ(cofre.itens.size(), 3u);
    } else {
      // Without a keyring, the dial-up password is stored in scrambled form, which starts with the
      // marker f_Crypt32 puts first.
      EXPECT_EQ(f.value("Conexao", "Senha")->rfind("\u00FE", 0), 0u);
    }
    // The administrator's password stays scrambled in the file either way.
    EXPECT_EQ(f.value("Habilitacoes", "SenhaHabilitacao")->rfind("\u00FE", 0), 0u);
  }
}

// The proxy password is scrambled together with the user name after a separator. Reading accepts
// it only when that suffix matches UsuarioProxy.
TEST(ConfiguracaoCliente, ProxyPasswordIsBoundToItsUser) {
  Ambiente amb;
  const std::string ligada = f_Crypt32("segredo\u00FAmaria");
  // toWindows1252 is needed because the scrambled text is UTF-8 in memory while the file holds
  // Windows-1252 bytes.
  writeFile(amb.arquivo, "[Proxy]\r\nUsuarioProxy=maria\r\nSenhaProxy=" + toWindows1252(ligada) + "\r\n");
  auto cfg = amb.cfg();
  cfg.p_LerConfiguracao();
  EXPECT_EQ(cfg.v_RegCfgCliente.v_SenhaProxy, "segredo");
  writeFile(amb.arquivo, "[Proxy]\r\nUsuarioProxy=jose\r\nSenhaProxy=" + toWindows1252(ligada) + "\r\n");
  cfg.p_LerConfiguracao();
  // The same bytes under another user fail the binding, so the password is dropped rather than
  // kept with its suffix.
  EXPECT_EQ(cfg.v_RegCfgCliente.v_SenhaProxy, "");
  // Typed in plain, and scrambled without a user: taken whole.
  writeFile(amb.arquivo, "[Proxy]\r\nUsuarioProxy=jose\r\nSenhaProxy=digitada\r\n[Conexao]\r\nSenha=\"" +
                            toWindows1252(f_Crypt32("s\u00E9")) + "\"\r\n");
  cfg.p_LerConfiguracao();
  EXPECT_EQ(cfg.v_RegCfgCliente.v_SenhaProxy, "digitada");
  // The quotes around the scrambled dial-up value are removed before unscrambling, and the
  // accented character survives the round trip.
  EXPECT_EQ(cfg.v_RegCfgCliente.v_PasswordRasDial, "s\u00E9");
}

// A directory at the file's path makes reading fail, keeping the defaults and logging a line. It
// also makes saving fail without removing the directory.
TEST(ConfiguracaoCliente, BrokenFilesNeverCrashNorGetReplaced) {
  Ambiente amb;
  std::filesystem::create_directories(amb.arquivo);  // there, but not readable as a file
  auto cfg = amb.cfg();
  EXPECT_FALSE(cfg.p_LerConfiguracao());
  EXPECT_EQ(cfg.v_RegCfgCliente.v_TempoPolling, 300000);
  EXPECT_FALSE(cfg.p_GravaConfiguracao());
  EXPECT_TRUE(std::filesystem::is_directory(amb.arquivo));
  EXPECT_FALSE(amb.log.empty());

  // Cut short in the middle of a line, with a block of zeros from a crash.
  Ambiente meio;
  // A file truncated mid-section and padded with zero bytes must still yield the keys before the
  // damage.
  writeFile(meio.arquivo, std::string("[Conexao]\r\nTempoPolling=60000\r\nTentativas=4\r\n[Pro") +
                             std::string(64, '\0'));
  auto c2 = meio.cfg();
  EXPECT_TRUE(c2.p_LerConfiguracao());
  EXPECT_EQ(c2.v_RegCfgCliente.v_TempoPolling, 60000);
  EXPECT_EQ(c2.v_RegCfgCliente.v_TentRasDial, 4);
  // The unfinished [Pro section leaves the proxy port at its default.
  EXPECT_EQ(c2.v_RegCfgCliente.v_PortaProxy, "8080");
}

// The update file sits beside the configuration with the .@#$ suffix. Applying it merges its keys,
// including new sections, and records a Codigo under [Atualizacao], so a second call with the same
// file returns false.
TEST(ConfiguracaoCliente, UpdateFileAppliesOncePerStamp) {
  Ambiente amb;
  const std::string atualizacao = amb.arquivo + ".@#$";
  writeFile(amb.arquivo, "[Conexao]\r\nTempoPolling=1000\r\n");
  writeFile(atualizacao, "[Conexao]\r\nTempoPolling=2000\r\n[Novo]\r\nChave=1\r\n");
  auto cfg = amb.cfg();
  EXPECT_TRUE(cfg.p_AplicaArquivoAtualizacao(atualizacao));
  auto f = ProfileFile::parse(readFile(amb.arquivo));
  EXPECT_EQ(f.value("Conexao", "TempoPolling"), "2000");
  EXPECT_EQ(f.value("Novo", "Chave"), "1");
  EXPECT_TRUE(f.value("Atualizacao", "Codigo"));
  EXPECT_FALSE(cfg.p_AplicaArquivoAtualizacao(atualizacao));
  // Touching the file (a newer stamp) applies it again.
  writeFile(amb.arquivo, "[Conexao]\r\nTempoPolling=1000\r\n[Atualizacao]\r\nCodigo=" +
                            *f.value("Atualizacao", "Codigo") + "\r\n");
  const auto t = std::filesystem::last_write_time(atualizacao);
  std::filesystem::last_write_time(atualizacao, t + std::chrono::hours(1));
  EXPECT_TRUE(cfg.p_AplicaArquivoAtualizacao(atualizacao));
  EXPECT_EQ(ProfileFile::parse(readFile(amb.arquivo)).value("Conexao", "TempoPolling"), "2000");
}

// Covers the empty string, multibyte input and a long input.
TEST(PasswordScrambler, RoundTripAndForms) {
  for (const std::string& s : std::vector<std::string>{"", "a", "senha123", "p\u00E1ssw\u00F5rd \u20AC", std::string(80, 'x')}) {
    const std::string c = f_Crypt32(s);
    EXPECT_EQ(c.rfind("\u00FE", 0), 0u);
    // size() counts UTF-8 bytes: 2 for the marker plus 2 for each Windows-1252 byte of the input.
    // "senha123" gives 2 + 16 = 18, and the euro sign counts once although it is three UTF-8
    // bytes.
    EXPECT_EQ(c.size(), 2 + 2 * toWindows1252(s).size());
    EXPECT_EQ(f_DeCrypt32(c), s);
  }
  EXPECT_EQ(f_DeCrypt32("digitada"), "digitada");  // no marker: as typed
  // With the marker present, a malformed body fails instead of passing through as typed.
  EXPECT_FALSE(f_DeCrypt32("\u00FE0"));
  EXPECT_FALSE(f_DeCrypt32("\u00FEZZ"));
  // The constants are a setting; another set reads differently.
  const std::string c = f_Crypt32("abc");
  // The constants are process-wide, so they are restored right after; left as {1, 2, 3}, they
  // would change every later scramble in the run.
  definirConstantesEmbaralhador({1, 2, 3});
  EXPECT_NE(f_Crypt32("abc"), c);
  definirConstantesEmbaralhador(kConstantesEmbaralhadorPadrao);
  // Spaces around commas are accepted. Exactly three values are required, and a value as large as
  // 70000 is rejected.
  EXPECT_EQ(f_LeConstantesEmbaralhador("27437, 15471,22753"), kConstantesEmbaralhadorPadrao);
  EXPECT_FALSE(f_LeConstantesEmbaralhador("1,2"));
  EXPECT_FALSE(f_LeConstantesEmbaralhador("1,2,70000"));
  EXPECT_EQ(f_SenhaDeTextoId4(f_TextoId4(true, "abc")), "abc");
  // With the flag off, the Id4 text is "0" padded with spaces to 80 characters and carries no
  // password.
  EXPECT_EQ(f_TextoId4(false, "abc"), "0" + std::string(79, ' '));
}

// Points the session bus at a path that does not exist, so the desktop keyring cannot be reached:
// lookups report no answer and stores fail.
TEST(PasswordKeyring, NoSessionBusMeansNoAnswer) {
  const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string salvo = antes ? antes : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmar-bus", 1);
  auto cofre = f_CofreSenhasDesktop();
  EXPECT_FALSE(cofre->buscar("/x/VelmarCl.ini", "Proxy/SenhaProxy").respondeu);
  EXPECT_FALSE(cofre->guardar("/x/VelmarCl.ini", "Proxy/SenhaProxy", "s"));
  // setenv changes the whole test process, so the previous value is restored, or the variable is
  // removed if it was unset.
  if (antes) ::setenv("DBUS_SESSION_BUS_ADDRESS", salvo.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace velmar
