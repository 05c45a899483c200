// What becomes of a sent file's source: each action against an empty
// target, a target holding the same file, and one holding a different file
// of the same name; and the failure text of each action when its folder
// cannot be made.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "../support/temp_folder.h"
#include "common/file_routines.h"
#include "mailboxes/after_send_action.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const CivilTime c_Agora{2026, 12, 14, 1, 2, 3, 0};
constexpr const char* c_Carimbo = "a.txt_14_12_2026_01_02_03";

enum class Alvo { Vazio, Mesmo, Outro };

// The files of a folder with their contents.
std::set<std::pair<std::string, std::string>> conteudo(const fs::path& pasta) {
  std::set<std::pair<std::string, std::string>> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec)) r.insert({e.path().filename().string(), test::readFile(e.path())});
  return r;
}

TEST(AfterSendAction, EachActionAgainstAnEmptyTheSameAndADifferentTarget) {
  using Set = std::set<std::pair<std::string, std::string>>;
  struct Caso {
    int acao;
    Alvo alvo;
    bool fonteFica;
    Set esperado;  // the target folder (dest, or tmp/Apagados for a delete) afterwards
  } casos[] = {
      {c_AcaoNenhuma, Alvo::Vazio, true, {}},
      {c_AcaoMover, Alvo::Vazio, false, {{"a.txt", "novo"}}},
      {c_AcaoMover, Alvo::Mesmo, false, {{"a.txt", "novo"}}},
      {c_AcaoMover, Alvo::Outro, false, {{"a.txt", "outro"}, {c_Carimbo, "novo"}}},
      {c_AcaoCopiar, Alvo::Vazio, true, {{"a.txt", "novo"}}},
      {c_AcaoCopiar, Alvo::Mesmo, true, {{"a.txt", "novo"}}},
      {c_AcaoCopiar, Alvo::Outro, true, {{"a.txt", "outro"}, {c_Carimbo, "novo"}}},
      {c_AcaoApagar, Alvo::Vazio, false, {{"a.txt", "novo"}}},
      {c_AcaoApagar, Alvo::Mesmo, false, {{"a.txt", "novo"}}},
      {c_AcaoApagar, Alvo::Outro, false, {{"a.txt", "outro"}, {c_Carimbo, "novo"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("acao " + std::to_string(c.acao) + " alvo " + std::to_string(static_cast<int>(c.alvo)));
    TempFolder dir;
    const std::string fonte = dir.write("origem/a.txt", "novo");
    const fs::path pastaAlvo = c.acao == c_AcaoApagar ? dir / "tmp/Apagados" : dir / "destino";
    if (c.alvo == Alvo::Mesmo) {
      fs::create_directories(pastaAlvo);
      ASSERT_EQ(f_CopiaArquivo(fonte, (pastaAlvo / "a.txt").string()), 0);
      ASSERT_TRUE(f_MesmoArquivo(fonte, (pastaAlvo / "a.txt").string()));
    } else if (c.alvo == Alvo::Outro) {
      test::writeFile(pastaAlvo / "a.txt", "outro");
    }
    EXPECT_EQ(f_AcaoAposTransmitir(c.acao, fonte, dir.path("destino"), dir.path("tmp"), c_Agora), "");
    EXPECT_EQ(fs::exists(fonte), c.fonteFica);
    if (c.fonteFica) {
      EXPECT_EQ(test::readFile(fonte), "novo");
    }
    EXPECT_EQ(conteudo(pastaAlvo), c.esperado);
  }
}

TEST(AfterSendAction, ASameNamedFileDifferingInSizeOrAgeIsNotTheSameFile) {
  TempFolder dir;
  const std::string a = dir.write("a/x", "1234");
  const std::string b = dir.write("b/x", "12345");
  EXPECT_FALSE(f_MesmoArquivo(a, b));
  fs::create_directories(dir / "c");
  ASSERT_EQ(f_CopiaArquivo(a, dir.path("c/x")), 0);
  EXPECT_TRUE(f_MesmoArquivo(a, dir.path("c/x")));
  fs::last_write_time(dir / "c/x", fs::last_write_time(a) - std::chrono::hours(1));
  EXPECT_FALSE(f_MesmoArquivo(a, dir.path("c/x")));
  EXPECT_FALSE(f_MesmoArquivo(a, dir.path("nenhum")));
}

TEST(AfterSendAction, EveryFailureIsToldWithItsTextAndTheSourceStays) {
  struct Caso {
    int acao;
    const char* texto;
  } casos[] = {
      {c_AcaoMover, "Não conseguiu mover após enviar arquivo:"},
      {c_AcaoCopiar, "Não conseguiu copiar após enviar arquivo:"},
      {c_AcaoApagar, "Não conseguiu mover, para remoção posterior, após enviar arquivo:"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TempFolder dir;
    const std::string fonte = dir.write("origem/a.txt", "novo");
    // Plain files where the folders would have to be.
    dir.write("destino", "");
    dir.write("tmp", "");
    EXPECT_EQ(f_AcaoAposTransmitir(c.acao, fonte, dir.path("destino"), dir.path("tmp"), c_Agora),
              c.texto + fonte);
    EXPECT_EQ(test::readFile(fonte), "novo");
  }
  // Both the name and the stamped name taken by other files: a move fails
  // rather than replace either.
  TempFolder dir;
  const std::string fonte = dir.write("origem/a.txt", "novo");
  dir.write("destino/a.txt", "outro");
  dir.write(std::string("destino/") + c_Carimbo, "terceiro");
  EXPECT_EQ(f_AcaoAposTransmitir(c_AcaoMover, fonte, dir.path("destino"), dir.path("tmp"), c_Agora),
            "Não conseguiu mover após enviar arquivo:" + fonte);
  EXPECT_EQ(test::readFile(dir / "destino/a.txt"), "outro");
  EXPECT_EQ(test::readFile(dir / (std::string("destino/") + c_Carimbo)), "terceiro");
  EXPECT_EQ(test::readFile(fonte), "novo");
}

}  // namespace
}  // namespace velmar
