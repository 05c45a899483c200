/*
 * Tests the file helpers: existence, size and time queries with wildcard masks, unique names,
 * copying, moving and deleting files and folder trees, and known folders. Paths are also given
 * with backslashes to show they are accepted as separators. Failures are reported as errno values
 * or false, and deletion never follows symbolic links.
 */
#include "common/file_routines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "common/date_time.h"
#include "../support/temp_folder.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// TempFolder supplies path(), write() and read() over a temporary folder. backslashed turns every
// slash into a backslash.
class FileRoutines : public ::testing::Test, protected test::TempFolder {
 protected:
  std::string backslashed(std::string p) const {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }
};

TEST_F(FileRoutines, Queries) {
  const std::string a = write("b.txt", "12345");
  write("a.log", "x");
  EXPECT_TRUE(f_ArquivoExiste(a));
  EXPECT_TRUE(f_ArquivoExiste(backslashed(a)));
  // A folder counts as existing, while a wildcard name and the empty string do not.
  EXPECT_TRUE(f_ArquivoExiste(path().string()));
  EXPECT_FALSE(f_ArquivoExiste(path("*.txt")));
  EXPECT_FALSE(f_ArquivoExiste(path("none")));
  EXPECT_FALSE(f_ArquivoExiste(""));

  EXPECT_EQ(f_TamanhoArquivo(a), 5);
  // A mask resolves to its first match in name order. A wildcard in the folder part matches
  // nothing and gives -1.
  EXPECT_EQ(f_TamanhoArquivo(path("?.txt")), 5);
  EXPECT_EQ(f_TamanhoArquivo(path("*.*")), 1);  // first in name order: a.log
  EXPECT_EQ(f_TamanhoArquivo(path("*.doc")), -1);
  EXPECT_EQ(f_TamanhoArquivo(path("none")), -1);
  EXPECT_EQ(f_TamanhoArquivo(path("x*/b.txt")), -1);

  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  // The file time is reported as the DOS date-time of its modification time.
  EXPECT_EQ(f_DataArquivo(a), static_cast<std::int64_t>(dosDateTimeFromUnix(1700000000)));
  EXPECT_EQ(f_DataArquivo(path("none")), -1);
}

TEST(Wildcards, Match) {
  struct {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {{"a.txt", "*.txt", true},   {"a.txt", "*.TXT", false}, {"leia", "*.*", true},
               {"abc", "a?c", true},       {"ac", "a?c", false},      {"ação.doc", "a??o.*", true},
               {"a[1].txt", "a[1]*", true}, {"aXbXc", "a*b*c", true}, {"abcb", "a*b", true},
               {"abc", "", false},         {"", "*", true}};
  for (const auto& c : cases) EXPECT_EQ(correspondeMascara(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FileRoutines, UniqueNames) {
  const std::string f = write("rel.txt", "v0");
  // A free name comes back unchanged. Otherwise "(n)" goes before the extension with the lowest
  // free n, or is appended when there is no extension. A dot in the folder name is not taken as an
  // extension.
  EXPECT_EQ(f_NomeUnico(path("novo.txt")), path("novo.txt"));
  EXPECT_EQ(f_NomeUnico(f), path("rel(1).txt"));
  write("rel(1).txt", "v1");
  EXPECT_EQ(f_NomeUnico(f), path("rel(2).txt"));
  write("sem", "");
  EXPECT_EQ(f_NomeUnico(path("sem")), path("sem(1)"));
  write("d.x/arq", "");
  EXPECT_EQ(f_NomeUnico(path("d.x/arq")), path("d.x/arq(1)"));

  fs::create_symlink(path("gone"), path("dangling"));
  // A dangling link counts as taken.
  EXPECT_EQ(f_NomeUnico(path("dangling")), path("dangling(1)"));
  // f_RenomeiaExistente moves whatever holds the name, the link itself included, to the next
  // unique name. It returns true when nothing is there.
  EXPECT_TRUE(f_RenomeiaExistente(path("dangling")));
  EXPECT_TRUE(fs::is_symlink(path("dangling(1)")));

  EXPECT_TRUE(f_RenomeiaExistente(path("nothing.txt")));
  EXPECT_TRUE(f_RenomeiaExistente(backslashed(f)));
  EXPECT_FALSE(fs::exists(f));
  // rel(1) already existed, so the original went to rel(2) and nothing was overwritten.
  EXPECT_EQ(read(path("rel(1).txt")), "v1");  // never replaced
  EXPECT_EQ(read(path("rel(2).txt")), "v0");
}

TEST_F(FileRoutines, CopyKeepsModeAndTime) {
  // A source of 300003 bytes with mode 0640 and an old time; the target already exists with other
  // contents.
  const std::string src = write("src.bin", std::string(300000, 'x') + "end");
  ::chmod(src.c_str(), 0640);
  const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ::utimensat(AT_FDCWD, src.c_str(), times, 0);
  const std::string dst = write("dst.bin", "old contents");

  // Copying overwrites the target and carries over both permission bits and modification time.
  EXPECT_EQ(f_CopiaArquivo(backslashed(src), dst), 0);
  EXPECT_EQ(read(dst), read(src));
  struct stat st {};
  ::stat(dst.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);

  // Failures return an errno value: ENOENT for a missing source or target folder, EISDIR for a
  // folder as source.
  EXPECT_EQ(f_CopiaArquivo(path("missing"), dst), ENOENT);
  EXPECT_EQ(read(dst), read(src));  // a failed copy leaves the target alone
  EXPECT_EQ(f_CopiaArquivo(src, path("no/such/folder/x")), ENOENT);
  EXPECT_EQ(f_CopiaArquivo(path().string(), path("y")), EISDIR);
  // Only src.bin and dst.bin remain after the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(path()), fs::directory_iterator()), 2);  // no temporary left
}

TEST_F(FileRoutines, MoveWithinAndAcrossFileSystems) {
  const std::string a = write("a.txt", "conteúdo");
  EXPECT_TRUE(f_MoveArquivo(a, path("b.txt")));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read(path("b.txt")), "conteúdo");
  EXPECT_FALSE(f_MoveArquivo(path("missing"), path("c.txt")));

  // Crossing file systems needs /dev/shm on a different device; otherwise the second half is
  // skipped.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm to move across";
  struct stat here {}, shm {};
  ::stat(path().c_str(), &here);
  ::stat("/dev/shm", &shm);
  if (here.st_dev == shm.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  const test::TempFolder other("/dev/shm");
  const std::string far = (other / "far.txt").string();
  EXPECT_TRUE(f_MoveArquivo(backslashed(path("b.txt")), far));
  EXPECT_FALSE(fs::exists(path("b.txt")));
  EXPECT_EQ(read(far), "conteúdo");
  EXPECT_TRUE(f_MoveArquivo(far, path("back.txt")));
  EXPECT_EQ(read(path("back.txt")), "conteúdo");
}

TEST_F(FileRoutines, CopyFolderTree) {
  write("src/a.txt", "a");
  write("src/b.log", "b");
  write("src/sub/c.txt", "c");
  write("outside/secret.txt", "s");
  fs::create_directory_symlink(path() / "outside", path() / "src" / "link");
  // The mask filters files only; subfolders are still entered. The link to "outside" is not
  // followed, so nothing of secret.txt is copied.
  EXPECT_EQ(f_CopiaPasta(path("src"), backslashed(path("dst/new")), "*.txt"), 0);
  EXPECT_EQ(read(path("dst/new/a.txt")), "a");
  EXPECT_EQ(read(path("dst/new/sub/c.txt")), "c");
  EXPECT_FALSE(fs::exists(path("dst/new/b.log")));
  EXPECT_FALSE(fs::exists(path("dst/new/link")));  // links to folders are not entered

  // A destination inside the source is not copied into itself.
  EXPECT_EQ(f_CopiaPasta(path("src"), path("src/copy")), 0);
  EXPECT_TRUE(fs::exists(path("src/copy/sub/c.txt")));
  EXPECT_FALSE(fs::exists(path("src/copy/copy")));

  EXPECT_EQ(f_CopiaPasta(path("none"), path("dst2")), ENOENT);
}

// The tree holds a read-only folder, a read-only file, a link to a folder and a link to a file,
// all of which must go.
TEST_F(FileRoutines, DeleteFolderFollowsNoLink) {
  write("keep/precious.txt", "p");
  write("tree/a.txt", "a");
  write("tree/sub/deep/b.txt", "b");
  fs::create_directory_symlink(path() / "keep", path() / "tree" / "sub" / "to_keep");
  fs::create_symlink(path() / "keep" / "precious.txt", path() / "tree" / "file_link");
  ::chmod(path("tree/sub/deep").c_str(), 0500);  // read-only folder
  ::chmod(path("tree/a.txt").c_str(), 0400);

  // A trailing backslash is accepted. The links are removed without touching what they point to.
  EXPECT_EQ(f_ApagaPasta(backslashed(path("tree")) + "\\"), 0);
  EXPECT_FALSE(fs::exists(path("tree")));
  EXPECT_EQ(read(path("keep/precious.txt")), "p");

  // A name that is itself a link is refused, and its target left alone.
  fs::create_directory_symlink(path() / "keep", path() / "top_link");
  // A name that is itself a link gives ENOTDIR, and ENOENT is returned for a missing folder.
  EXPECT_EQ(f_ApagaPasta(path("top_link")), ENOTDIR);
  EXPECT_TRUE(fs::exists(path("keep/precious.txt")));
  EXPECT_EQ(f_ApagaPasta(path("missing")), ENOENT);
}

TEST_F(FileRoutines, DeleteFolderRefusesRootAndEmpty) {
  // Empty or blank names give EINVAL.
  for (const char* bad : {"", "  "}) EXPECT_EQ(f_ApagaPasta(bad), EINVAL) << bad;
  // `up` names the first component of the temporary path plus "/..", e.g. "/tmp/..", which
  // resolves to the root. It and every other spelling of the root must give EPERM.
  const std::string up = "/" + std::string(path().relative_path().begin()->string()) + "/..";
  for (const std::string& root : {std::string("/"), std::string("\\"), std::string("//"), std::string("/./"), up})
    EXPECT_EQ(f_ApagaPasta(root), EPERM) << root;
  // A link to the root inside a folder: refused by name, never followed.
  fs::create_directory_symlink("/", path() / "rootlink");
  EXPECT_EQ(f_ApagaPasta(path("rootlink")), ENOTDIR);
  // Appending "/." does not get past the link check.
  EXPECT_EQ(f_ApagaPasta(path("rootlink/.")), ENOTDIR);
}

TEST_F(FileRoutines, DeleteFolderSkipsSystemFilesUnlessAllowed) {
  write("t/a.txt", "a");
  // A bound Unix socket leaves a socket file in the folder, which counts as a system file.
  const std::string socketPath = path("t/s.sock");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);

  // Without the flag the socket file is kept and the result is ENOTEMPTY, though the ordinary file
  // is deleted.
  EXPECT_EQ(f_ApagaPasta(path("t")), ENOTEMPTY);
  EXPECT_TRUE(fs::exists(fs::symlink_status(socketPath)));
  EXPECT_FALSE(fs::exists(path("t/a.txt")));

  // v_ApagaArquivosSistema is a global, so it is reset right after use to keep other tests
  // unaffected.
  v_ApagaArquivosSistema = true;
  EXPECT_EQ(f_ApagaPasta(path("t")), 0);
  v_ApagaArquivosSistema = false;
  EXPECT_FALSE(fs::exists(path("t")));
}

TEST_F(FileRoutines, CreateFolderAndKnownFolders) {
  // Nested folders are created in one call. Repeating the call succeeds, and a path under a
  // regular file fails.
  EXPECT_EQ(f_CriaPasta(backslashed(path("x/y/z"))), 0);
  EXPECT_TRUE(fs::is_directory(path("x/y/z")));
  EXPECT_EQ(f_CriaPasta(path("x/y/z")), 0);
  write("file", "");
  EXPECT_NE(f_CriaPasta(path("file/sub")), 0);

  ::setenv("XDG_CACHE_HOME", path().c_str(), 1);
  const std::string temp = f_PastaTemporaria();
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(temp, path("Velmarion/tmp/"));
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The program folder ends with a slash and holds the running test binary, common_tests.
  const std::string program = f_PastaPrograma();
  EXPECT_TRUE(program.ends_with("/"));
  EXPECT_TRUE(fs::exists(program + "common_tests"));
}

}  // namespace
}  // namespace velmar
