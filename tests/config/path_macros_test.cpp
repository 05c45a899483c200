/*
 * Checks the folder helpers of the configuration: macro expansion of folder text against a given
 * set of platform folders, the folder a sender may ask files to be put in, the existence check
 * that may ask before creating a folder, the private temporary folder, and how platform folders
 * follow the XDG variables. Folder trees come from the Pasta fixture inside a temporary folder.
 * The Respostas presenter stands in for the message box, so questions are answered and recorded
 * without a window.
 */
#include "config/path_macros.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/message_box.h"
#include "config_test_support.h"

namespace velmar {

using testing::Pasta;

// Each case gives the text, the receipts folder passed as third argument, and the result. Macros
// match in single or double angle brackets and without regard to case, backslashes become slashes,
// and an unknown macro is left as written. For example "<<TEMP>>\\a" takes "/c/tmp" with its
// trailing slash dropped and gives "/c/tmp/a".
TEST(PathMacros, ExpansionTable) {
  PastasPlataforma p;
  p.temporaria = "/c/tmp/";  // a trailing separator is dropped
  p.windows = "/d/win";
  p.sistema = "/d/sys";
  p.programa = "/opt/velmar";
  p.localAppData = "/h/.local/share";
  p.commonAppData = "/var/lib";
  p.roamingAppData = "/h/.config";
  p.dadosLocais = "/h/.local/share/Velmarion";
  p.dadosComuns = "/var/lib/velmarion";
  p.dadosRoaming = "/h/.config/Velmarion";
  // The aliases are checked side by side: <ProgramData> gives the same folder as <CommonAppData>,
  // <AppData> the same as <RoamingAppData>, and <RoamingData> and <CommonData> give the program's
  // own folders. An empty or self-naming receipts folder falls back to Recibos under the local
  // data folder.
  struct Case {
    const char* texto;
    const char* recibos;
    const char* esperado;
  } cases[] = {
      {"<localdata>\\Logs", "", "/h/.local/share/Velmarion/Logs"},
      {"<<TEMP>>\\a;<<temp>>\\b", "", "/c/tmp/a;/c/tmp/b"},
      {"<TEMP>\\~VelmarClTmp", "", "/c/tmp/~VelmarClTmp"},
      {"<<RECIBO>>\\Antigos", "<LocalData>\\Recibos\\", "/h/.local/share/Velmarion/Recibos/Antigos"},
      {"<RECIBOS>", "/srv/rec", "/srv/rec"},
      {"<<PROGRAMA>>\\x.exe", "", "/opt/velmar/x.exe"},
      {"<<WINDOWS>>|<SYSTEM>", "", "/d/win|/d/sys"},
      {"<LocalAppData>|<CommonAppData>|<ProgramData>", "", "/h/.local/share|/var/lib|/var/lib"},
      {"<RoamingAppData>|<AppData>|<RoamingData>|<CommonData>", "",
       "/h/.config|/h/.config|/h/.config/Velmarion|/var/lib/velmarion"},
      // A general macro inside the receipts folder is not expanded (it comes too late)...
      {"<RECIBO>", "<TEMP>\\r", "<TEMP>/r"},
      // ...and a receipts folder naming itself is ignored, so expansion ends.
      {"<<RECIBO>>\\x", "<<RECIBO>>\\y", "/h/.local/share/Velmarion/Recibos/x"},
      {"<Recibo>", "<recibos>", "/h/.local/share/Velmarion/Recibos"},
      {"sem macros \\ aqui <Desconhecida>", "", "sem macros / aqui <Desconhecida>"},
      {"", "", ""},
  };
  // The macro text is streamed on failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(f_ExpandeMacros(c.texto, p, c.recibos), c.esperado) << c.texto;
}

// f_PastaSugeridaRemetente maps a sender's requested folder to a folder of this station. The
// receipts and message macros give the matching configured folders, and a path already inside one
// of them is kept, with backslashes turned to slashes and a trailing slash dropped. Anything else
// (other macros, outside or relative paths, a .. that climbs out) yields the reception folder, or
// the fourth argument when one is given. That folder's trailing slash is dropped, as the second
// check of each case shows.
TEST(PathMacros, FoldersASenderMayAskFor) {
  Pasta pasta;
  const auto p = pasta.pastas();
  T_RegCfgCliente cfg;
  cfg.v_DirPadraoRx = "<LocalData>\\Recebidos";
  cfg.v_DirPadraoTx = "<LocalData>\\Enviar";
  cfg.v_DirRecibos = "<LocalData>\\Recibos";
  cfg.v_DirMsgTx = "<LocalData>\\Mensagens\\Enviadas";
  cfg.v_DirMsgRx = "<LocalData>\\Mensagens\\Recebidas";
  const std::string d = p.dadosLocais;
  // `escolhida`: the folder when the caller chose one to receive into
  // ("/srv/entrada/"): it stands wherever the reception folder would.
  const std::string e = "/srv/entrada";
  struct Case {
    std::string pedido, esperado, escolhida;
  } cases[] = {
      {"<<RECIBO>>", d + "/Recibos", d + "/Recibos"},
      {"<recibos>", d + "/Recibos", d + "/Recibos"},
      {"<<MSGTX>>", d + "/Mensagens/Enviadas", d + "/Mensagens/Enviadas"},
      {"<<msgrx>>", d + "/Mensagens/Recebidas", d + "/Mensagens/Recebidas"},
      {"<<RECEBER>>", d + "/Recebidos", e},
      {"<<receber>>", d + "/Recebidos", e},
      {"<<Qualquer>>", d + "/Recebidos", e},
      // Places outside the user's exchange folders are never handed to a sender.
      {"<<VELMARIONEXE>>", d + "/Recebidos", e},
      {"<<VELMARION>>", d + "/Recebidos", e},
      {"<<WINDOWS>>", d + "/Recebidos", e},
      {"<<SYSTEM>>", d + "/Recebidos", e},
      {"<<TEMP>>", d + "/Recebidos", e},
      {"<<TRANSMITIR>>", d + "/Recebidos", e},
      {"C:\\Dados", d + "/Recebidos", e},
      {"/etc", d + "/Recebidos", e},
      {d + "/Recebidos/../../../.ssh", d + "/Recebidos", e},
      {"relativa\\pasta", d + "/Recebidos", e},
      {d + "/Recebidos/Clientes\\2024", d + "/Recebidos/Clientes/2024", d + "/Recebidos/Clientes/2024"},
      {d + "/Recibos/Antigos/", d + "/Recibos/Antigos", d + "/Recibos/Antigos"},
      // The caller's folder is no station folder a sender may reach into.
      {e + "/sub", d + "/Recebidos", e},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f_PastaSugeridaRemetente(c.pedido, p, cfg), c.esperado) << c.pedido;
    EXPECT_EQ(f_PastaSugeridaRemetente(c.pedido, p, cfg, e + "/"), c.escolhida) << c.pedido;
  }
  // f_EhMacroRecibo accepts only a bare receipts macro, in either bracket form and any case; a
  // suffix or another macro gives false.
  EXPECT_TRUE(f_EhMacroRecibo("<<recibo>>"));
  EXPECT_TRUE(f_EhMacroRecibo("<RECIBOS>"));
  EXPECT_FALSE(f_EhMacroRecibo("<<RECIBO>>\\x"));
  EXPECT_FALSE(f_EhMacroRecibo("<<MSGRX>>"));
}

namespace {
// Stands in for the message box: records each message as "caption: text" and answers with the
// result given at construction.
class Respostas : public MessagePresenter {
 public:
  explicit Respostas(MessageResult r) : resposta(r) {}
  MessageResult show(const std::string& text, MessageKind, const std::string& caption, int,
                     MessageAlignment) override {
    vistas.push_back(caption + ": " + text);
    return resposta;
  }
  MessageResult resposta;
  std::vector<std::string> vistas;
};
}  // namespace

// The last argument of f_VerificaPasta carries the interaction setting and the presenter. A blank
// path passes without a question. A missing folder is asked about only when interaction is on: No
// leaves it absent, and Yes creates every missing level.
TEST(PathMacros, FolderCheck) {
  Pasta pasta;
  Respostas nao(MessageResult::No), sim(MessageResult::Yes);
  EXPECT_TRUE(f_VerificaPasta(true, "   ", {true, &nao}));
  EXPECT_TRUE(nao.vistas.empty());
  const std::string nova = pasta / "a/b/c";
  EXPECT_FALSE(f_VerificaPasta(true, nova, {true, &nao}));
  ASSERT_EQ(nao.vistas.size(), 1u);
  EXPECT_EQ(nao.vistas[0], "Caminho n\u00E3o encontrado: A pasta \"" + nova + "\" n\u00E3o existe! Deseja criar essa pasta?");
  EXPECT_FALSE(std::filesystem::exists(nova));
  EXPECT_TRUE(f_VerificaPasta(true, nova, {true, &sim}));
  EXPECT_TRUE(std::filesystem::is_directory(nova));
  // Without interaction nothing is asked: the folder is created.
  EXPECT_TRUE(f_VerificaPasta(true, pasta / "d", {false, &nao}));
  // Still one message, because the non-interactive call above asked nothing.
  EXPECT_EQ(nao.vistas.size(), 1u);
  // A file in the way: failure, shown when interaction is allowed.
  test::writeFile(pasta / "arquivo", "x");
  // A path below a regular file cannot be created; the failure message is recorded even with false
  // as the first argument.
  EXPECT_FALSE(f_VerificaPasta(false, pasta / "arquivo/sub", {true, &sim}));
  EXPECT_EQ(sim.vistas.back(), "Aten\u00E7\u00E3o: N\u00E3o foi poss\u00EDvel criar a pasta \"" + pasta / "arquivo/sub" + "\"");
}

// f_PreparaPastaTemporaria creates the temporary folder with mode 0700 and puts that mode back
// after it was loosened; a symbolic link in the folder's place makes it return false.
TEST(PathMacros, TemporaryFolderIsPrivate) {
  Pasta pasta;
  const auto p = pasta.pastas();
  ASSERT_TRUE(f_PreparaPastaTemporaria(p));
  struct stat st {};
  ASSERT_EQ(::stat(p.temporaria.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::chmod(p.temporaria.c_str(), 0777), 0);
  ASSERT_TRUE(f_PreparaPastaTemporaria(p));
  ASSERT_EQ(::stat(p.temporaria.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A link planted in its place is refused.
  std::filesystem::remove(p.temporaria);
  std::filesystem::create_directory_symlink("/tmp", p.temporaria);
  EXPECT_FALSE(f_PreparaPastaTemporaria(p));
}

TEST(PathMacros, PlatformFoldersFollowXdg) {
  const char* nomes[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"};
  std::vector<std::optional<std::string>> antes;
  // The four variables are saved first so they can be put back at the end. Only EXPECT checks come
  // before the restore, so the restore runs even when one of them fails.
  for (const char* n : nomes) antes.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  ::setenv("XDG_CONFIG_HOME", "relativo", 1);  // ignored: not absolute
  ::unsetenv("XDG_CACHE_HOME");
  // Data follows the absolute XDG_DATA_HOME. The relative XDG_CONFIG_HOME is ignored in favour of
  // HOME/.config, and the unset XDG_CACHE_HOME falls back to HOME/.cache, under which the
  // temporary folder is Velmarion/tmp.
  const auto p = f_PastasPlataforma();
  EXPECT_EQ(p.dadosLocais, "/x/data/Velmarion");
  EXPECT_EQ(p.dadosRoaming, "/home/u/.config/Velmarion");
  EXPECT_EQ(p.temporaria, "/home/u/.cache/Velmarion/tmp");
  EXPECT_FALSE(p.programa.empty());
  for (std::size_t i = 0; i < std::size(nomes); ++i) {
    if (antes[i]) ::setenv(nomes[i], antes[i]->c_str(), 1);
    else ::unsetenv(nomes[i]);
  }
}

}  // namespace velmar
