/*
 * Tests for the helpers that turn names coming from a sender or the server into local paths.
 * f_NomeSeguro reduces any name to one harmless component, the download-name functions build
 * repeatable work-file names under Rx, f_PastaDentroDe and f_PastaSugeridaRemetente confine
 * folders to permitted roots after resolving .. and links, and f_NomeSequencia picks a free
 * numbered name.
 */
#include "transfer/transfer_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_folder.h"
#include "config/config_record.h"
#include "config/path_macros.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

TEST(NomeSeguro, ReducesHostileNamesToOneComponent) {
  const std::string longo(300, 'a');
  // Only the last component survives, with either separator; drive prefixes go, control characters
  // become '_', nothing left gives "_", and an inner colon or leading dot is kept. Length is
  // capped at 255 bytes with the extension kept: 300 a's plus ".txt" become 251 a's plus ".txt".
  const struct {
    std::string nome;
    std::string esperado;
  } casos[] = {
      {"relatorio.txt", "relatorio.txt"},
      {"..\\..\\x", "x"},
      {"../../etc/passwd", "passwd"},
      {"C:\\x", "x"},
      {"C:x.txt", "x.txt"},
      {"\\\\servidor\\share\\y.doc", "y.doc"},
      {"a/b", "b"},
      {"pasta\\", "pasta"},
      {"x/..", "x"},
      {std::string("a\x01" "b\x7F" "c\n.txt"), "a_b_c_.txt"},
      {"", "_"},
      {".", "_"},
      {"..", "_"},
      {"C:", "_"},
      {"/", "_"},
      {"..\\..\\", "_"},
      {"nome: com dois pontos.txt", "nome: com dois pontos.txt"},
      {".oculto", ".oculto"},
      {longo + ".txt", std::string(251, 'a') + ".txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(f_NomeSeguro(c.nome), c.esperado);
  }
  // A cut never splits a character: 200 two-byte characters are 400 bytes.
  std::string acentos;
  for (int i = 0; i < 200; ++i) acentos += "\u00E7";
  const std::string cortado = f_NomeSeguro(acentos);
  // 255 would fall inside the 128th two-byte character, so the cut backs off to 254, which is 127
  // whole characters.
  EXPECT_EQ(cortado.size(), 254u);
  EXPECT_EQ(cortado, acentos.substr(0, 254));
}

TEST(NomesDownload, WorkFolderNamesOfFilesPackagesAndFolderContents) {
  // Uppercase ASCII letters are mirrored (A to Z, B to Y); lowercase letters, digits, spaces and
  // accented letters stay as they are.
  EXPECT_EQ(f_EspelhaMaiusculas("ABCXYZ abc-1\u00C9"), "ZYXCBA abc-1\u00C9");
  // 1/3 is 0x3FD5555555555555 as a double: its low 32 bits are 55555555.
  const TDateTime terco = 1.0 / 3.0;
  // Rx subfolder, then 8 hex digits of the date's low bits, 8 hex digits of the ISN's low 32 bits
  // (0x100000010 gives 00000010), the mirrored names JOAO to QLZL and MARIA to NZIRZ, and the file
  // name.
  EXPECT_EQ(f_NomeDownloadArquivo("/t/tmp", terco, 0x100000010LL, "JOAO", "MARIA", "rel.txt", false),
            "/t/tmp/Rx/5555555500000010QLZLNZIRZ" "rel.txt");
  // A trailing slash on the folder is not doubled, and the package flag appends $entries$.
  EXPECT_EQ(f_NomeDownloadArquivo("/t/tmp/", terco, 16, "JOAO", "MARIA", "pac.pkt", true),
            "/t/tmp/Rx/5555555500000010QLZLNZIRZpac.pkt$entries$");
  // ISN 0xFFFE gives 0000FFFE, the names A and Z mirror to Z and A, and $rec$.dir marks the
  // folder-content list.
  EXPECT_EQ(f_NomeDownloadConteudoDir("/t/tmp", terco, 0xFFFE, "A", "Z"), "/t/tmp/Rx/555555550000FFFEZA$rec$.dir");
  // Names from the server never leave the Rx folder.
  EXPECT_EQ(f_NomeDownloadArquivo("/t/tmp", 0.5, 1, "U/../..", "..\\X", "..\\..\\evil", false),
            "/t/tmp/Rx/0000000000000001F_.._...._Cevil");
  // The same file always gets the same name, so a partial download resumes.
  EXPECT_EQ(f_NomeDownloadArquivo("/t", 45000.25, 99, "U", "V", "a", false),
            f_NomeDownloadArquivo("/t", 45000.25, 99, "U", "V", "a", false));
}

class PastaPermitida : public ::testing::Test, protected test::TempFolder {};

// Nonexistent subfolders below rx count as inside; .., a symlink leaving rx, a sibling that merely
// shares the prefix, a relative path and an empty path do not. The empty and relative roots in the
// list match none of these cases.
TEST_F(PastaPermitida, FollowsDotDotAndLinksBeforeDeciding) {
  const std::string rx = path("rx");
  const std::string fora = path("fora");
  fs::create_directories(rx + "/sub");
  fs::create_directories(fora);
  fs::create_directory_symlink(fora, rx + "/atalho");
  const struct {
    std::string pasta;
    bool dentro;
  } casos[] = {
      {rx, true},
      {rx + "/", true},
      {rx + "/sub", true},
      {rx + "/nova/pasta", true},
      {path("rx\\sub"), true},
      {rx + "/../fora", false},
      {rx + "/sub/../../fora", false},
      {rx + "/atalho", false},
      {rx + "/atalho/nova", false},
      {path("rxx"), false},
      {fora, false},
      {"rx/sub", false},
      {"", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pasta);
    EXPECT_EQ(f_PastaDentroDe(c.pasta, {"", "relativa", rx}), c.dentro);
  }
}

// The message folder is configured with a backslash yet still contains Msg/Rx/x; its parent Msg is
// not inside any permitted folder, so it falls back to the reception folder.
TEST_F(PastaPermitida, ConfiguredReceptionReceiptsAndMessageFolders) {
  T_RegCfgCliente cfg;
  cfg.v_DirPadraoRx = path("Recebidos");
  cfg.v_DirRecibos = path("Recibos");
  cfg.v_DirMsgRx = path("Msg\\Rx");
  const PastasPlataforma pastas = f_PastasPlataforma();
  // Kept inside the permitted folders; anything else falls back to the
  // reception folder.
  auto tomada = [&](const std::string& sugerida) {
    return f_PastaSugeridaRemetente(sugerida, pastas, cfg);
  };
  EXPECT_EQ(tomada(path("Recebidos/Clientes")), path("Recebidos/Clientes"));
  EXPECT_EQ(tomada(path("Recibos")), path("Recibos"));
  EXPECT_EQ(tomada(path("Msg/Rx/x")), path("Msg/Rx/x"));
  EXPECT_EQ(tomada(path("Msg")), path("Recebidos"));
  EXPECT_EQ(tomada(path("Recebidos/../../etc")), path("Recebidos"));
  EXPECT_EQ(tomada("/etc"), path("Recebidos"));
}

// Numbering starts at (1) and goes before the extension, or at the end when there is none; a
// hostile name is first reduced to its last component.
TEST_F(PastaPermitida, SequenceNamesTakeTheFirstFreeNumber) {
  const std::string pasta = path().string();
  EXPECT_EQ(f_NomeSequencia(pasta, "a.txt"), path("a.txt"));
  write("a.txt", "1");
  EXPECT_EQ(f_NomeSequencia(pasta, "a.txt"), path("a(1).txt"));
  write("a(1).txt", "2");
  EXPECT_EQ(f_NomeSequencia(pasta, "a.txt"), path("a(2).txt"));
  write("b", "x");
  EXPECT_EQ(f_NomeSequencia(pasta, "b"), path("b(1)"));
  EXPECT_EQ(f_NomeSequencia(pasta, "..\\..\\a.txt"), path("a(2).txt"));
}

}  // namespace
}  // namespace velmar
