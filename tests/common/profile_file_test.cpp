/*
 * Tests ProfileFile, an INI reader and editor that keeps the file's bytes, and the f_*Ini routines
 * built on it. Values pass in and out as UTF-8 and are stored as Windows-1252; section and key
 * names ignore case, accents included. Edits change only the lines they touch, and save writes
 * through atomicWriteCalls, whose write, fsync and rename hooks CallRecorder swaps to count or
 * fail calls.
 */
#include "common/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include "../support/temp_folder.h"
#include "common/atomic_file.h"
#include "common/profile_routines.h"
#include "common/windows1252.h"

namespace velmar {
namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

TEST(ProfileFile, ReadingRules) {
  const auto p = ProfileFile::parse(
      "Solto=antes de qualquer secao\r\n"
      "[Conexao]\r\n"
      "; Tipo=9 is a comment\r\n"
      "  Tipo =  1  \r\n"
      "NomeDialUp=\"Minha conex\xE3o\"\r\n"
      "Vazio=\r\n"
      "Aspas=\"\r\n"
      "Interno=a\"b\"c\r\n"
      "Tipo=2\r\n"
      "igual=a=b\n"
      "[Cora\xC7\xC3O]\r\n"
      "Chave=x\r\n"
      "[conexao]\r\n"
      "Depois=sim\r\n"
      "[Cortado\r\n"
      "Ultima=fim");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"Conexao", "Tipo", "1"},                       // trimmed; the first of duplicates wins
      {"CONEXAO", "tipo", "1"},                       // names ignore case
      {"Conexao", "NomeDialUp", "Minha conex\u00E3o"},  // quotes off, Windows-1252 to UTF-8
      {"Conexao", "Vazio", ""},
      {"Conexao", "Aspas", "\""},
      {"Conexao", "Interno", "a\"b\"c"},
      {"Conexao", "igual", "a=b"},
      {"Conexao", "Depois", "sim"},                   // a repeated section continues the first
      {"cora\u00E7\u00E3o", "chave", "x"},            // accented names ignore case too
      {"Cortado", "Ultima", "fim"},                   // a header cut short still opens its section
      {"Conexao", "; Tipo", std::nullopt},
      {"Conexao", "Solto", std::nullopt},
      {"Conexao", "Falta", std::nullopt},
      {"Outra", "Tipo", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(p.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(p.read("Conexao", "Falta", "padrao"), "padrao");
  EXPECT_EQ(p.read("Conexao", "Vazio", "padrao"), "");
  // Sections are listed once each in their first-seen spelling, so the later "[conexao]" adds
  // nothing; keys of both blocks come in file order.
  EXPECT_EQ(p.sections(), (std::vector<std::string>{"Conexao", "Cora\u00C7\u00C3O", "Cortado"}));
  EXPECT_EQ(p.keys("conexao"),
            (std::vector<std::string>{"Tipo", "NomeDialUp", "Vazio", "Aspas", "Interno", "igual", "Depois"}));
}

TEST(ProfileFile, ReadingSeesAtMost4095Characters) {
  ProfileFile p;
  const std::string longValue(5000, 'x');
  ASSERT_TRUE(p.write("S", "K", longValue));
  // Only reading is limited: the value comes back cut to kProfileValueLimit characters.
  EXPECT_EQ(p.read("S", "K"), std::string(kProfileValueLimit, 'x'));
  EXPECT_NE(p.bytes().find(longValue), std::string::npos);  // written whole
}

TEST(ProfileFile, EveryByteButNulCrLfSurvivesWriteAndRead) {
  TempFolder dir;
  std::string all;
  // NUL, CR and LF are left out because write refuses them; each byte is turned into UTF-8 first
  // because the API takes UTF-8.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
  // Leading and trailing spaces, quotes at both ends, a lone quote and INI syntax inside a value
  // must all survive the round trip.
  const std::string values[] = {all, " " + all + "\t", "\"" + all + "\"", "\"", "\"\"", " ", "=;[x]"};
  ProfileFile p;
  for (std::size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(p.write("Bytes", "K" + std::to_string(i), fromWindows1252(values[i])));
  ASSERT_TRUE(p.save(dir / "b.ini"));
  ProfileFile q;
  ASSERT_EQ(q.load(dir / "b.ini"), ProfileFile::LoadStatus::Ok);
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(toWindows1252Exact(q.read("Bytes", "K" + std::to_string(i))), values[i]) << i;
}

TEST(ProfileFile, UnchangedSaveGivesIdenticalBytes) {
  TempFolder dir;
  // Mixes CRLF, LF and a lone CR, indented comments, a line with no "=", a quoted value and a last
  // line with no line end, all of which must be saved back byte for byte.
  const std::string original =
      "; cabe\xE7\x61lho\r\n\r\n[A]\r\nx = 1\r\n  ; nota\r\n\r\n[B]\nLF=sim\n"
      "lixo sem igual\r\ndesconhecida=\"  v \"\r\nmeio\rcr=1\r\n[C]\r\nfim=ultimo";
  writeFile(dir / "c.ini", original);
  ProfileFile p;
  ASSERT_EQ(p.load(dir / "c.ini"), ProfileFile::LoadStatus::Ok);
  // Writing values that read the same changes nothing either.
  ASSERT_TRUE(p.write("a", "X", "1"));
  ASSERT_TRUE(p.write("B", "desconhecida", "  v "));
  ASSERT_TRUE(p.save(dir / "c.ini"));
  EXPECT_EQ(readFile(dir / "c.ini"), original);
}

TEST(ProfileFile, EditsKeepCommentsAndUnknownKeys) {
  ProfileFile p = ProfileFile::parse(
      "; topo\r\n[A]\r\nx=1\r\n; fim de A\r\n\r\n[B]\r\nOutra=2\r\n[A]\r\ny=3\r\n[C]\r\nz=4");
  ASSERT_TRUE(p.write("A", "x", "10"));
  ASSERT_TRUE(p.write("a", "Nova", "n"));   // after the last key of the first [A]
  ASSERT_TRUE(p.write("C", "w", "5"));      // the last line gains its line end
  // With false, a value that starts and ends with quotes is wrapped in another pair, so reading
  // strips only the outer one; with true the value is always quoted.
  ASSERT_TRUE(p.write("D", "k", "\"entre aspas\"", false));
  ASSERT_TRUE(p.write("D", "q", "abc", true));
  EXPECT_EQ(p.bytes(),
            "; topo\r\n[A]\r\nx=10\r\n; fim de A\r\n\r\n[B]\r\nOutra=2\r\n[A]\r\ny=3\r\nNova=n\r\n"
            "[C]\r\nz=4\r\nw=5\r\n[D]\r\nk=\"\"entre aspas\"\"\r\nq=\"abc\"\r\n");
  // Key names ignore case, so "Y" removes y=3; removing "B" takes its header and keys, and a
  // second call finds nothing.
  EXPECT_TRUE(p.remove("a", "Y"));
  EXPECT_TRUE(p.remove("B"));
  EXPECT_FALSE(p.remove("B"));
  EXPECT_EQ(p.bytes(),
            "; topo\r\n[A]\r\nx=10\r\n; fim de A\r\n\r\n[A]\r\nNova=n\r\n"
            "[C]\r\nz=4\r\nw=5\r\n[D]\r\nk=\"\"entre aspas\"\"\r\nq=\"abc\"\r\n");
}

TEST(ProfileFile, RefusesWhatCannotStayOnOneLine) {
  ProfileFile p;
  // None of the refused writes leaves anything behind: bytes stays empty.
  EXPECT_FALSE(p.write("S", "K", "a\r\n[Injetada]"));
  EXPECT_FALSE(p.write("S", "K", std::string("a\0b", 3)));
  EXPECT_FALSE(p.write("S", "K=1", "v"));
  EXPECT_FALSE(p.write("S]", "K", "v"));
  EXPECT_FALSE(p.write("", "K", "v"));
  EXPECT_FALSE(p.write("S", " ", "v"));
  EXPECT_EQ(p.bytes(), "");
}

// Records the calls a save makes and can make the n-th one fail.
class CallRecorder {
 public:
  // Replaces the shared hooks until destruction; the lambdas capture this, so the recorder must
  // outlive every save it watches.
  explicit CallRecorder(int failAt = -1) : failAt_(failAt) {
    auto& c = atomicWriteCalls();
    c.write = [this](int fd, const void* d, size_t n) -> ssize_t {
      if (hit("write")) return -1;
      return ::write(fd, d, n);
    };
    c.fsync = [this](int fd) { return hit("fsync") ? -1 : ::fsync(fd); };
    c.rename = [this](const char* a, const char* b) { return hit("rename") ? -1 : ::rename(a, b); };
  }
  // Restores the system calls so that later tests write real files.
  ~CallRecorder() { atomicWriteCalls() = systemAtomicWriteCalls(); }
  std::vector<std::string> calls;

 private:
  bool hit(const char* name) {
    calls.push_back(name);
    // failAt_ is a zero-based index over all hooked calls in order, so 0 fails the write, 1 the
    // fsync and 2 the rename; the default -1 never matches.
    if (static_cast<int>(calls.size()) - 1 != failAt_) return false;
    errno = EIO;
    return true;
  }
  int failAt_;
};

TEST(ProfileFile, SaveIsOneWriteOneFsyncOneRename) {
  TempFolder dir;
  ProfileFile p;
  // A 100000-byte value still goes out in a single write call.
  ASSERT_TRUE(p.write("S", "K", std::string(100000, 'v')));
  CallRecorder rec;
  ASSERT_TRUE(p.save(dir / "s.ini"));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"write", "fsync", "rename"}));
  EXPECT_EQ(readFile(dir / "s.ini"), p.bytes());
}

TEST(ProfileFile, FailedSaveLeavesTheOldFileAndNoLeftovers) {
  TempFolder dir;
  writeFile(dir / "s.ini", "[S]\r\nK=antigo\r\n");
  ProfileFile p;
  ASSERT_TRUE(p.write("S", "K", "novo"));
  for (int failAt = 0; failAt < 3; ++failAt) {
    CallRecorder rec(failAt);
    std::string error;
    EXPECT_FALSE(p.save(dir / "s.ini", std::nullopt, &error)) << failAt;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(dir / "s.ini"), "[S]\r\nK=antigo\r\n");
    // Only s.ini remains, so the failed save left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(ProfileFile, SaveModes) {
  TempFolder dir;
  ProfileFile p = ProfileFile::parse("[S]\r\nK=1\r\n");
  // A new file gets the given mode; the 07777 mask keeps the permission, setuid, setgid and sticky
  // bits.
  ASSERT_TRUE(p.save(dir / "secret.ini", 0600));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "secret.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod((dir / "secret.ini").c_str(), 0640), 0);
  ASSERT_TRUE(p.save(dir / "secret.ini"));  // an existing file keeps its mode
  ASSERT_EQ(::stat((dir / "secret.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A link is followed, not replaced.
  fs::create_symlink(dir / "secret.ini", dir / "link.ini");
  ASSERT_TRUE(ProfileFile::parse("[S]\r\nK=2\r\n").save(dir / "link.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(readFile(dir / "secret.ini"), "[S]\r\nK=2\r\n");
}

TEST(ProfileRoutines, ReadWriteListDeleteCopy) {
  TempFolder dir;
  const std::string f = (dir / "r.ini").string();
  EXPECT_EQ(f_LeIni(f, "S", "K", "def"), "def");  // no file yet
  EXPECT_TRUE(f_GravaIni(f, "Geral", "SepCsv", ";"));
  EXPECT_TRUE(f_GravaIniSimNao(f, "Geral", "Ligado", false));
  EXPECT_TRUE(f_GravaIni(f, "Outra", "K", "v"));
  // false is written as "Não" in Windows-1252, hence the byte 0xE3; new sections are appended with
  // CRLF line ends.
  EXPECT_EQ(readFile(f), "[Geral]\r\nSepCsv=;\r\nLigado=N\xE3o\r\n[Outra]\r\nK=v\r\n");
  EXPECT_EQ(f_LeIni(f, "GERAL", "ligado"), "N\u00E3o");
  // An empty section lists section names and an empty key lists keys, joined with the given
  // separator; a missing section gives the default.
  EXPECT_EQ(f_LeIniLista(f, "", "", '|'), "Geral|Outra");
  EXPECT_EQ(f_LeIniLista(f, "Geral", "", ';'), "SepCsv;Ligado");
  EXPECT_EQ(f_LeIniLista(f, "Nenhuma", "", ';', "x"), "x");
  EXPECT_EQ(f_LeIniLista(f, "Outra", "K", ';'), "v");

  const std::string g = (dir / "g.ini").string();
  writeFile(g, "; manter\r\n[Geral]\r\nLigado=Sim\r\nOutro=1\r\n");
  // Copying merges: g keeps its comment and Outro, Ligado takes f's value, and keys and sections
  // that g lacks are appended.
  EXPECT_TRUE(f_CopiaIni(f, g));
  EXPECT_EQ(readFile(g), "; manter\r\n[Geral]\r\nLigado=N\xE3o\r\nOutro=1\r\nSepCsv=;\r\n[Outra]\r\nK=v\r\n");
  EXPECT_FALSE(f_CopiaIni((dir / "nada.ini").string(), g));

  EXPECT_TRUE(f_ApagaIni(f, "geral", "SEPCSV"));
  EXPECT_TRUE(f_ApagaIni(f, "Outra"));
  EXPECT_EQ(readFile(f), "[Geral]\r\nLigado=N\xE3o\r\n");
}

TEST(ProfileRoutines, UnreadableFileIsNeverReplaced) {
  TempFolder dir;
  fs::create_directory(dir / "pasta.ini");  // exists, but cannot be read as a file
  const std::string f = (dir / "pasta.ini").string();
  EXPECT_EQ(f_LeIni(f, "S", "K", "def"), "def");
  // A name that exists but cannot be read makes writes and deletes fail instead of replacing it
  // with a new file.
  EXPECT_FALSE(f_GravaIni(f, "S", "K", "v"));
  EXPECT_FALSE(f_ApagaIni(f, "S"));
  EXPECT_TRUE(fs::is_directory(dir / "pasta.ini"));
}

}  // namespace velmar
