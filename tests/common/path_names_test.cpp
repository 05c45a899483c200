/*
 * Checks the path-splitting helpers, which accept both "\" and "/" as separators, and the helpers
 * that add or drop a trailing separator.
 */
#include "common/path_names.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(PathNames, Pieces) {
  struct {
    const char* name;
    const char* file;
    const char* folder;
    const char* ext;
    const char* stem;
  } cases[] = {
      {"C:\\Velmar\\Rx\\nota.fiscal.txt", "nota.fiscal.txt", "C:\\Velmar\\Rx", "txt", "nota.fiscal"},
      {"/home/u/a.b/leia", "leia", "/home/u/a.b", "", "leia"},
      {"/x", "x", "/", "", "x"},
      {"C:\\x.doc", "x.doc", "C:\\", "doc", "x"},
      {"pasta/sub\\arq.tar.gz", "arq.tar.gz", "pasta/sub", "gz", "arq.tar"},
      {"arq.txt", "arq.txt", "", "txt", "arq"},
      {"dir/", "", "dir", "", ""},
  };
  // The extension is taken after the last dot of the file name only, so a dot in a folder ("a.b")
  // is ignored, and a root folder keeps its separator.
  for (const auto& c : cases) {
    EXPECT_EQ(f_NomeArquivo(c.name), c.file) << c.name;
    EXPECT_EQ(f_PastaArquivo(c.name), c.folder) << c.name;
    EXPECT_EQ(f_ExtensaoArquivo(c.name), c.ext) << c.name;
    EXPECT_EQ(f_NomeSemExtensao(c.name), c.stem) << c.name;
  }
}

TEST(PathNames, Separators) {
  // A missing separator is added in the style the text already uses, "/" when it has none; an
  // empty text stays empty.
  EXPECT_EQ(f_ComSeparador("C:\\Velmar"), "C:\\Velmar\\");
  EXPECT_EQ(f_ComSeparador("/tmp/x"), "/tmp/x/");
  EXPECT_EQ(f_ComSeparador("rel"), "rel/");
  EXPECT_EQ(f_ComSeparador("a\\"), "a\\");
  EXPECT_EQ(f_ComSeparador(""), "");
  EXPECT_EQ(f_SemSeparador("/tmp/x/"), "/tmp/x");
  EXPECT_EQ(f_SemSeparador("a\\b\\"), "a\\b");
  EXPECT_EQ(f_SemSeparador("/"), "/");
  EXPECT_EQ(f_SemSeparador("C:\\"), "C:\\");
  EXPECT_EQ(localPath("a\\b/c").string(), "a/b/c");
  EXPECT_EQ(f_NomeCurto("C:\\Program Files\\x"), "C:\\Program Files\\x");
}

}  // namespace
}  // namespace velmar
