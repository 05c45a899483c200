// The modes of what the client makes on disk while it sends and receives
// through the real server: its folders and work files are the user's alone
// whatever the umask, and every received file gets 0666 less the umask,
// whichever way it took to its place (expanded, taken as it arrived, or
// unpacked from a package).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../support/transfer_fixture.h"
#include "config/config_record.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TwoUsers;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The kept compressed copy of `name` in a work folder.
fs::path keptCopy(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    if (file.rfind("~Cmp~", 0) == 0 && file.size() > name.size() && file.ends_with(name)) return e.path();
  }
  return {};
}

class ClientFileModes : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override { v_Umask = ::umask(GetParam()); }
  void TearDown() override { ::umask(v_Umask); }

 private:
  mode_t v_Umask = 022;
};

TEST_P(ClientFileModes, FoldersAndWorkFilesArePrivateAndReceivedFilesFollowTheUmask) {
  const mode_t received = 0666 & ~GetParam();
  TwoUsers u;
  // Folders the client has yet to make, two levels deep.
  const fs::path anaWork = u.files / "ana" / "trabalho";
  const fs::path brunoWork = u.files / "bruno" / "trabalho";
  const fs::path reception = u.files / "recebidos" / "BRUNO";
  const fs::path logs = u.files / "logs" / "velmar";
  u.ana.config->v_RegCfgCliente.v_DirTmpRx = anaWork.string();
  u.bruno.config->v_RegCfgCliente.v_DirTmpRx = brunoWork.string();
  LogSettings logSettings;
  logSettings.v_LogErros = true;
  logSettings.v_ArqErros = (logs / "erros.log").string();
  u.bruno.logs->setSettings(logSettings);

  // Text compresses (received expanded); random bytes do not (received as
  // they arrived); a package is unpacked.
  struct Sent {
    std::string name;
    std::string bytes;
    std::uint8_t metodo;
    t_TipoPacote tipo;
  };
  const Sent sent[] = {
      {"texto.txt", test::textBytes(300000), mcRapido, t_TipoPacote::tpLegado},
      {"aleatorio.bin", test::randomBytes(200000, 5), mcRapido, t_TipoPacote::tpLegado},
      {"pacote.txt", test::textBytes(100000), mcPacote, t_TipoPacote::tpPacoteSimples},
  };
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.name);
    u.ana.config->v_RegCfgCliente.v_MetodoCompact = s.metodo;
    const fs::path local = u.files / s.name;
    test::writeFile(local, s.bytes);
    const test::Envio env = u.send(local, s.tipo);
    ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro() << " " << u.ana.errorLog();
    const test::Recepcao rec = u.receive(env.isn(), reception.string());
    ASSERT_NE(rec.tipo(), 'E') << rec.erro() << " " << rec.texto() << " " << u.bruno.errorLog();
    ASSERT_TRUE(test::readFile(reception / s.name) == s.bytes);
  }
  u.bruno.logs->p_LogErros("linha de teste");

  struct Expected {
    const char* what;
    fs::path path;
    mode_t mode;
  };
  const Expected table[] = {
      {"sender's work folder", anaWork, 0700},
      {"folder made above it", anaWork.parent_path(), 0700},
      {"kept compressed copy", keptCopy(anaWork, "texto.txt"), 0600},
      {"kept package", keptCopy(anaWork, "pacote.txt"), 0600},
      {"recipient's work folder", brunoWork, 0700},
      {"reception folder", reception, 0700},
      {"folder made above it", reception.parent_path(), 0700},
      {"received, expanded", reception / "texto.txt", received},
      {"received as it arrived", reception / "aleatorio.bin", received},
      {"received from a package", reception / "pacote.txt", received},
      {"log folder", logs, 0700},
      {"folder made above it", logs.parent_path(), 0700},
      {"error log", logs / "erros.log", 0600},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(std::string(e.what) + ": " + e.path.string());
    ASSERT_FALSE(e.path.empty());
    EXPECT_EQ(modeOf(e.path), e.mode) << std::oct << modeOf(e.path) << " instead of " << e.mode;
  }
  // Whatever else the work folders hold (the partial downloads' folder,
  // work files of either side) is private too.
  for (const fs::path& work : {anaWork, brunoWork})
    for (const auto& e : fs::recursive_directory_iterator(work)) {
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(modeOf(e.path()), e.is_directory() ? 0700 : 0600) << std::oct << modeOf(e.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, ClientFileModes, ::testing::Values(mode_t{022}, mode_t{077}),
                         [](const auto& info) { return "umask0" + std::to_string(info.param == 022 ? 22 : 77); });

}  // namespace
}  // namespace velmar
