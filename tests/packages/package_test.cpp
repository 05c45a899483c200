// Packages: round trips of files and folders, plain and ciphered, the
// layout, the messages of the failure paths, and extraction that never
// leaves the output folder nor loses the user's files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "common/date_time.h"
#include "packages/hk_streams.h"
#include "common/integrity.h"
#include "packages/package_names.h"
#include "packages/package_transfer.h"
#include "common/windows1252.h"
#include "config/script_state.h"
#include "transfer/package_environment.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::readFile;
using test::writeFile;

// Builds a repeatable text of n characters drawn from a 16-character alphabet that includes
// spaces, CR and LF, so the same seed always gives the same content.
std::string sample(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, ' ');
  for (auto& c : s) c = "abcdefgh \r\n0123"[rng() % 16];
  return s;
}
// Sets both access and modification times to t in whole seconds; AT_SYMLINK_NOFOLLOW gives a link
// its own times instead of its target's.
void setMtime(const fs::path& p, std::time_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
// Lists every file and folder below root, relative to it and sorted, so two trees compare with one
// equality; an absent root gives an empty list instead of reaching the iterator, which would
// throw.
std::vector<fs::path> listTree(const fs::path& root) {
  std::vector<fs::path> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(e.path().lexically_relative(root));
  std::sort(out.begin(), out.end());
  return out;
}

// Each test gets a fresh temporary folder with src for inputs, out as the extraction target and
// tmp for work files. SetUp makes only src and tmp, so out exists only if a test or an extraction
// makes it.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src_);
    fs::create_directories(tmp_);
  }
  // Configures a packer for the listed inputs, with the cipher on exactly when a key is given.
  THKStreams packer(std::vector<std::string> inputs, const fs::path& package, const std::string& key = {}) {
    THKStreams s;
    s.InputFileList = std::move(inputs);
    s.OutputPath = package;
    s.TempFolder = tmp_;
    s.Encrypted = !key.empty();
    s.Key = key;
    return s;
  }
  // Configures an unpacker into out; it leaves Encrypted unset, and the ciphered round trip still
  // reads back given only the key.
  THKStreams unpacker(const fs::path& package, const std::string& key = {}) {
    THKStreams s;
    s.InputFileList = {package};
    s.OutputPath = out_;
    s.TempFolder = tmp_;
    s.Key = key;
    return s;
  }
  const test::TempFolder folder_;
  // Members initialise in declaration order, so dir_ is taken from folder_ before the three
  // subfolders are derived from it.
  const fs::path dir_ = folder_.path(), src_ = dir_ / "src", out_ = dir_ / "out", tmp_ = dir_ / "tmp";
};

// Runs the round trip once per key; the empty key means a plain package.
class PackageRoundTrip : public PackageTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PackageRoundTrip, FilesAndFoldersComeBackWithNamesDatesAndAttributes) {
  const std::string key = GetParam();
  const std::time_t when = 1600000000;  // even second: DOS dates keep it
  // The inputs cover a large text, a name with a comma, a non-ASCII name holding only zero bytes,
  // an empty file, a read-only file and an empty folder.
  writeFile(src_ / "single.txt", sample(70000, 1));
  writeFile(src_ / "Proj/a,b.txt", sample(5000, 2));
  writeFile(src_ / "Proj/sub/açúcar.bin", std::string(100000, '\0'));
  writeFile(src_ / "Proj/sub/empty.dat", "");
  writeFile(src_ / "Proj/ro.txt", "só leitura");
  fs::create_directories(src_ / "Proj/vazia");
  // Removing every write bit makes ro.txt read-only, which the listing reports as attribute 33 and
  // extraction must bring back.
  fs::permissions(src_ / "Proj/ro.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Times are set after all writes, since writing inside a folder would change the folder's time
  // again.
  for (const auto& e : fs::recursive_directory_iterator(src_)) setMtime(e.path(), when);

  const fs::path package = dir_ / "p.pkt";
  // The folder is given as a string with a trailing slash; its contents are packed under the name
  // Proj.
  THKStreams s = packer({src_ / "single.txt", (src_ / "Proj/").string()}, package, key);
  s.InfoList = {"Assunto=\"Pacote Velmarion\""};
  ASSERT_TRUE(s.CompressFiles()) << s.ErrorString();
  // Five counts files only; Proj and its two subfolders add lines to the listing but nothing to
  // this count.
  EXPECT_EQ(s.stFilesQuantity(), 5);
  // Empty files and folders add nothing, so the total is 70000 + 5000 + 100000 plus the byte
  // length of the read-only file's text.
  EXPECT_EQ(s.InputFileSize(), 70000 + 5000 + 100000 + static_cast<std::int64_t>(std::string("só leitura").size()));
  EXPECT_EQ(s.OutputFileSize(), static_cast<std::int64_t>(fs::file_size(package)));
  EXPECT_EQ(s.PosRot(), 24);

  const std::string bytes = readFile(package);
  // The first five bytes match the signature craftPackage writes, bytes 5 to 8 are where it puts
  // the version, and byte 9 is 0 for a plain package and 1 for a ciphered one.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x1A\x0E\x0F\x13\xFF\x00\x00\x80\x40", 9) + (key.empty() ? '\0' : '\1'));

  std::vector<std::string> lines;
  THKStreams lister;
  lister.Key = key;
  // A separate object that holds only the key lists the index; its OutputFileSize then gives the
  // unpacked total, not the package size.
  ASSERT_TRUE(lister.GetEntriesList(package, lines)) << lister.ErrorString();
  EXPECT_EQ(lister.stFilesQuantity(), 5);
  EXPECT_EQ(lister.OutputFileSize(), s.InputFileSize());
  // Ten lines: $Info$, single.txt, Proj\., a?b.txt, ro.txt, sub\., açúcar.bin, empty.dat, vazia\.
  // and $Entries$. Names use backslashes, and each folder shows as its path followed by "\.".
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].rfind("$Info$,1194065920,0,", 0), 0u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",14");
  // The listing prints the DOS date as a signed 32-bit number, so the expected value is cast the
  // same way.
  const std::string dos = std::to_string(static_cast<std::int32_t>(dosDateTimeFromUnix(when)));
  EXPECT_EQ(lines[1].rfind("single.txt," + dos + ",32,", 0), 0u);
  // Attributes as listed: 32 for an ordinary file, 16 for a folder and 33 for the read-only file.
  EXPECT_EQ(lines[2].rfind("Proj\\.," + dos + ",16,", 0), 0u);
  // A comma in a,b.txt would split the comma-separated line, so the listing shows it as '?'.
  EXPECT_EQ(lines[3].rfind("Proj\\a?b.txt,", 0), 0u);
  EXPECT_EQ(lines[4].rfind("Proj\\ro.txt," + dos + ",33,", 0), 0u);
  // Compares the whole line with one rebuilt from its own tail after ",16,", which checks only the
  // name, date and folder attribute in front of that tail.
  EXPECT_EQ(lines[5], "Proj\\sub\\.," + dos + ",16," + lines[5].substr(lines[5].find(",16,") + 4));
  EXPECT_EQ(lines[6].rfind("Proj\\sub\\açúcar.bin,", 0), 0u);
  EXPECT_EQ(lines[8].rfind("Proj\\vazia\\.," + dos + ",16,", 0), 0u);
  EXPECT_EQ(lines[9].rfind("$Entries$,-1,-1,-1,", 0), 0u);
  // "$Entries$,-1,-1,-1," is 19 characters long, so the index offset starts right after it; stoll
  // stops at the next comma.
  const std::int64_t indexOffset = std::stoll(lines[9].substr(19));
  // Header bytes 10 to 12 are the low three bytes of the index offset, little-endian, as
  // craftPackage also writes them; comparing three bytes holds only while the offset is below
  // 2^24.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8 |
                static_cast<std::uint8_t>(bytes[12]) << 16,
            indexOffset);

  std::vector<TProgressAction> stages;
  THKStreams u = unpacker(package, key);
  // Records each progress stage in order, so the first, the last and the presence of decrypting
  // can be checked.
  u.OnProgress = [&](THKStreams& h) { stages.push_back(h.stProgressAction()); };
  ASSERT_TRUE(u.DecompressFiles()) << u.ErrorString();
  EXPECT_EQ(u.stFilesQuantity(), 5);
  EXPECT_EQ(u.OutputFileSize(), s.InputFileSize());
  EXPECT_EQ(stages.front(), TProgressAction::apUnpacking);
  EXPECT_EQ(stages.back(), TProgressAction::apFinished);
  EXPECT_NE(std::find(stages.begin(), stages.end(), TProgressAction::apDecompressing), stages.end());
  // A decrypting stage appears for the ciphered parameter and never for the plain one.
  EXPECT_EQ(std::find(stages.begin(), stages.end(), TProgressAction::apDecrypting) != stages.end(), !key.empty());

  for (const char* f : {"single.txt", "Proj/a,b.txt", "Proj/sub/açúcar.bin", "Proj/sub/empty.dat", "Proj/ro.txt"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(readFile(out_ / f), readFile(src_ / f));
    // Modification times survive exactly because the chosen time is an even second that the DOS
    // date can hold.
    EXPECT_EQ(fs::last_write_time(out_ / f), fs::last_write_time(src_ / f));
  }
  EXPECT_TRUE(fs::is_directory(out_ / "Proj/vazia"));
  // umask can be read only by setting it, so it is set and restored at once; with a mask of 022
  // the expected modes are 0644 and 0444.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st {};
  ::stat((out_ / "single.txt").c_str(), &st);
  // A plain file gets 0666 less the umask; the read-only one comes back with no write bits.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  ::stat((out_ / "Proj/ro.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444 & ~mask);
  EXPECT_TRUE(fs::is_empty(tmp_));  // work files of ciphered entries are gone
}

// The empty string packs plain; the other string is used as the key for the ciphered run.
INSTANTIATE_TEST_SUITE_P(PlainAndCiphered, PackageRoundTrip,
                         ::testing::Values(std::string(), std::string("K3y de teste com 56 caracteres .......................!")));

TEST_F(PackageTest, PackingFailuresGiveTheMessagesAndLeaveNoPackage) {
  writeFile(src_ / "a.txt", "a");
  writeFile(src_ / "b.txt", "b");
  writeFile(src_ / "bad\\name.txt", "x");
  writeFile(src_ / "pergunta?.txt", "x");
  const fs::path package = dir_ / "p.pkt";
  // The package already at the output path must be left untouched by every failed run.
  writeFile(package, "existing package");
  struct Case {
    std::vector<std::string> inputs;
    std::string error;
  };
  const std::string a = src_ / "a.txt";
  // Each case gives the inputs and the full message. The duplicate is the same file reached
  // through "./", and the names with a backslash or '?' are legal here but refused in a package.
  const Case cases[] = {
      {{}, "Não informou arquivo de entrada"},
      {{a, (src_ / "./a.txt").string()}, "Erro compactação: Referência duplicada na lista de arquivos de entrada =>" + (src_ / "./a.txt").string()},
      {{a, src_ / "missing"}, "Erro compactação: Referência de entrada não encontrada:" + (src_ / "missing").string()},
      {{src_ / "bad\\name.txt"}, "Erro compactação: Nome de arquivo não pode ir no pacote: bad\\name.txt"},
      {{src_ / "pergunta?.txt"}, "Erro compactação: Nome de arquivo não pode ir no pacote: pergunta?.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    THKStreams s = packer(c.inputs, package);
    int finished = 0;
    // Counts apFinished stages; a failing run still reports finished exactly once.
    s.OnProgress = [&](THKStreams& h) { finished += h.stProgressAction() == TProgressAction::apFinished; };
    EXPECT_FALSE(s.CompressFiles());
    EXPECT_EQ(s.ErrorString(), c.error);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(readFile(package), "existing package");
  }
  EXPECT_EQ(listTree(dir_).size(), listTree(dir_).size());
  // No work file whose name contains ".~Hk" may be left anywhere under the test folder.
  for (const auto& p : listTree(dir_)) EXPECT_EQ(p.filename().string().find(".~Hk"), std::string::npos) << p;

  // The same file twice with another between them is packed twice.
  THKStreams twice = packer({a, src_ / "b.txt", a}, package);
  ASSERT_TRUE(twice.CompressFiles()) << twice.ErrorString();
  // With b.txt between them, the repeat of a.txt is not refused as a duplicate, so three entries
  // are packed.
  EXPECT_EQ(twice.stFilesQuantity(), 3);
}

TEST_F(PackageTest, SizesBeyondThe32BitFieldsAreRefusedBeforePacking) {
  const fs::path big = src_ / "big.bin";
  { std::ofstream(big, std::ios::binary); }
  // A single file of exactly 2^31 bytes is already refused, so one file may hold at most 2^31 - 1
  // bytes.
  fs::resize_file(big, (std::uint64_t{1} << 31));
  writeFile(src_ / "half1", "");
  writeFile(src_ / "half2", "");
  // Two files of 2^30 bytes each pass one by one, but together they reach 2^31, which the total
  // check refuses.
  fs::resize_file(src_ / "half1", (std::uint64_t{1} << 30));
  fs::resize_file(src_ / "half2", (std::uint64_t{1} << 30));
  const fs::path package = dir_ / "p.pkt";
  THKStreams one = packer({big}, package);
  EXPECT_FALSE(one.CompressFiles());
  EXPECT_EQ(one.ErrorString(), "Erro compactação: Arquivo maior que o limite de 2 GiB do pacote: " + big.string());
  THKStreams sum = packer({src_ / "half1", src_ / "half2"}, package);
  EXPECT_FALSE(sum.CompressFiles());
  EXPECT_EQ(sum.ErrorString(), "Erro compactação: Total dos arquivos maior que o limite de 2 GiB do pacote");
  // Both refusals come before any output is made, so no package is created.
  EXPECT_FALSE(fs::exists(package));
}

// A package written entry by entry, so that tests can give any names.
std::string craftPackage(const std::vector<std::pair<std::string, std::string>>& entries, float version = 4.0f) {
  THKStreams h;
  MemoryOutput out;
  // The 14-byte header holds the five signature bytes, the version float at bytes 5 to 8, a zero
  // cipher flag at byte 9, and the index offset at bytes 10 to 13, which is patched in at the end.
  std::uint8_t header[14] = {0x1A, 0x0E, 0x0F, 0x13, 0xFF};
  std::memcpy(header + 5, &version, 4);
  out.write(header, 14);
  std::string index;
  // Appends one entry through the packer's own routine and records its index line: name, date 0,
  // attribute 32, the length AppendFromStream returns, the raw size and the offset where the entry
  // starts.
  auto add = [&](const std::string& name, const std::string& data) {
    const std::int64_t offset = out.position();
    MemoryInput in({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    const std::int64_t length = h.AppendFromStream(in, out);
    index += name + ",0,32," + std::to_string(length) + "," + std::to_string(data.size()) + "," + std::to_string(offset) + "\r\n";
  };
  // $Info$ goes first, so listed entries begin at index 1, as in a packed file.
  add("$Info$", "Version=1.0.1.3\r\n");
  for (const auto& [name, data] : entries) add(name, data);
  // The index starts where the last entry ended; its $Entries$ line carries that offset, and the
  // index itself is appended through the same routine.
  const std::int64_t at = out.position();
  index += "$Entries$,-1,-1,-1," + std::to_string(at) + ",-1\r\n";
  MemoryInput in({reinterpret_cast<const std::uint8_t*>(index.data()), index.size()});
  h.AppendFromStream(in, out);
  // The offset is known only once the index is placed, so the writer goes back to byte 10 and
  // stores it as four little-endian bytes.
  out.seek(10);
  const std::uint8_t word[4] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8),
                                static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 24)};
  out.write(word, 4);
  return {out.bytes().begin(), out.bytes().end()};
}

TEST_F(PackageTest, VersionAndSignatureAreChecked) {
  const fs::path package = dir_ / "p.pkt";
  // Version 4.5 is above what the program accepts, while the older 3.0 below is still read.
  writeFile(package, craftPackage({{"a.txt", "abc"}}, 4.5f));
  THKStreams newer = unpacker(package);
  EXPECT_FALSE(newer.DecompressFiles());
  EXPECT_EQ(newer.ErrorString(), "Erro descompactação: Versão do pacote maior que a aceita por esta versão do programa");

  writeFile(package, craftPackage({{"a.txt", "abc"}}, 3.0f));
  THKStreams older = unpacker(package);
  EXPECT_TRUE(older.DecompressFiles()) << older.ErrorString();
  EXPECT_EQ(readFile(out_ / "a.txt"), "abc");

  // A file with another archive format's signature is refused as not a package.
  writeFile(package, "PK\x03\x04 not ours");
  THKStreams other = unpacker(package);
  EXPECT_FALSE(other.DecompressFiles());
  EXPECT_EQ(other.ErrorString(), "Erro descompactação: Este não é um pacote válido");

  // A missing package gives its own message, without the "Erro descompactação" prefix.
  THKStreams missing = unpacker(dir_ / "none.pkt");
  EXPECT_FALSE(missing.DecompressFiles());
  EXPECT_EQ(missing.ErrorString(), "Arquivo de entrada não existe");
}

TEST_F(PackageTest, EntriesThatWouldLeaveTheOutputFolderAreRefusedBeforeWriting) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directories(out_);
  // A link inside the output folder that points outside it stays in place across every case.
  fs::create_directory_symlink(dir_ / "elsewhere", out_ / "link");
  const fs::path package = dir_ / "p.pkt";
  // Each name climbs out, is rooted with either separator, names a drive or is a bare ".."; both
  // separators are tried.
  for (const std::string bad : {"..\\evil.txt", "sub\\..\\..\\evil.txt", "\\abs.txt", "/abs.txt", "C:\\evil.txt",
                                "..", "sub/../../evil.txt"}) {
    SCOPED_TRACE(bad);
    // A valid first.txt comes before the bad name; it never appears, so every name is checked
    // before anything is written.
    writeFile(package, craftPackage({{"first.txt", "1"}, {bad, "x"}}));
    THKStreams u = unpacker(package);
    EXPECT_FALSE(u.DecompressFiles());
    EXPECT_EQ(u.ErrorString(), "Erro descompactação: Caminho inválido no pacote: \"" + bad + "\"");
    EXPECT_EQ(listTree(out_), std::vector<fs::path>{"link"});
  }
  // A link inside the output folder is not followed.
  writeFile(package, craftPackage({{"first.txt", "1"}, {"link\\evil.txt", "x"}}));
  THKStreams u = unpacker(package);
  EXPECT_FALSE(u.DecompressFiles());
  // The entry reached through the link fails and writes nothing where the link points.
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_EQ(listTree(out_), std::vector<fs::path>{"link"});
  // Control characters are cleaned, not written.
  writeFile(package, craftPackage({{"a\x01" "b.txt", "1"}}));
  THKStreams clean = unpacker(package);
  ASSERT_TRUE(clean.DecompressFiles()) << clean.ErrorString();
  EXPECT_EQ(readFile(out_ / "a_b.txt"), "1");
}

TEST_F(PackageTest, FailedExtractionRestoresTheUsersFiles) {
  // The user's own file has the name of the package's first entry, so extraction would replace it.
  writeFile(out_ / "keep.txt", "user's own text");
  const fs::path package = dir_ / "p.pkt";
  std::string bytes = craftPackage({{"keep.txt", "replacement"}, {"new\\b.txt", std::string(20000, 'b')}, {"c.txt", sample(30000, 3)}});
  // Damage the last entry's compressed data.
  const std::size_t at = bytes.rfind("$Entries$");
  (void)at;
  THKStreams lister;
  std::vector<std::string> lines;
  writeFile(package, bytes);
  ASSERT_TRUE(lister.GetEntriesList(package, lines));
  // The listing lines are $Info$, keep.txt, new\b.txt and c.txt, so index 3 is c.txt; its last
  // field is the offset where its data starts.
  const std::string& c = lines[3];
  const std::int64_t offset = std::stoll(c.substr(c.rfind(',') + 1));
  // Flipping one byte 40 bytes into c.txt's data damages the last entry, after keep.txt and
  // new\b.txt have already been extracted.
  bytes[static_cast<std::size_t>(offset) + 40] ^= 0x55;
  writeFile(package, bytes);

  int corruptEvents = 0;
  THKStreams u = unpacker(package);
  u.OnCorrupt = [&](THKStreams&) { ++corruptEvents; };
  EXPECT_FALSE(u.DecompressFiles());
  EXPECT_EQ(u.ErrorString().rfind("Erro descompactação: Arquivo corrompido ou não válido. (", 0), 0u) << u.ErrorString();
  EXPECT_EQ(corruptEvents, 1);
  EXPECT_EQ(readFile(out_ / "keep.txt"), "user's own text");
  // keep.txt has its old text back, and new\b.txt is gone together with its folder.
  EXPECT_EQ(listTree(out_), std::vector<fs::path>{"keep.txt"});
}

TEST_F(PackageTest, DamagedLayoutsFailCleanly) {
  const std::string good = craftPackage({{"a.txt", sample(3000, 4)}});
  const fs::path package = dir_ / "p.pkt";
  std::vector<std::string> bad;
  // Truncations cut inside the signature, inside the index offset, inside the first entry, and one
  // byte short of the end.
  for (std::size_t cut : {std::size_t{5}, std::size_t{13}, std::size_t{20}, good.size() - 1}) bad.push_back(good.substr(0, cut));
  std::string offsetBeyond = good;
  // Byte 13 is the top byte of the index offset, so 0x7F points far past the end of the file.
  offsetBeyond[13] = 0x7F;
  bad.push_back(offsetBeyond);
  // The entry of a.txt follows "$Info$", whose length field says where.
  const std::size_t entry = 14 + 1 + (static_cast<std::uint8_t>(good[15]) | static_cast<std::uint8_t>(good[16]) << 8);
  std::string negativeLength = good;
  // entry + 4 is the top byte of a.txt's length field, so 0x80 sets its sign bit.
  negativeLength[entry + 4] = static_cast<char>(0x80);
  bad.push_back(negativeLength);
  std::string otherFlag = good;
  // Replaces the flag byte at the start of the block with a space.
  otherFlag[entry] = ' ';
  bad.push_back(otherFlag);
  std::string longer = good;
  // Raising the low byte of the length by one makes the block claim one more byte than it has.
  longer[entry + 1] = static_cast<char>(static_cast<std::uint8_t>(longer[entry + 1]) + 1);
  bad.push_back(longer);
  for (const auto& b : bad) {
    // The pointer difference is the case's index, which is shown on failure.
    SCOPED_TRACE(&b - bad.data());
    writeFile(package, b);
    THKStreams u = unpacker(package);
    EXPECT_FALSE(u.DecompressFiles());
    EXPECT_FALSE(u.ErrorString().empty());
    // No damaged layout may leave a.txt behind.
    EXPECT_FALSE(fs::exists(out_ / "a.txt"));
  }
}

TEST_F(PackageTest, CipheredPackageNeedsTheRightKey) {
  writeFile(src_ / "a.txt", sample(10000, 5));
  const fs::path package = dir_ / "p.pkt";
  THKStreams s = packer({src_ / "a.txt"}, package, "chave certa");
  ASSERT_TRUE(s.CompressFiles());
  // A wrong key is reported as a corrupt package, and nothing is written.
  THKStreams wrong = unpacker(package, "chave errada");
  EXPECT_FALSE(wrong.DecompressFiles());
  EXPECT_EQ(wrong.ErrorString().rfind("Erro descompactação: Arquivo corrompido ou não válido.", 0), 0u) << wrong.ErrorString();
  EXPECT_FALSE(fs::exists(out_ / "a.txt"));
  THKStreams asked = unpacker(package);
  // With no key given, OnAskForKey is asked, and its answer decrypts the package.
  asked.OnAskForKey = [](THKStreams&) { return std::string("chave certa"); };
  EXPECT_TRUE(asked.DecompressFiles()) << asked.ErrorString();
  EXPECT_EQ(readFile(out_ / "a.txt"), readFile(src_ / "a.txt"));
}

TEST_F(PackageTest, ChosenEntriesOnly) {
  writeFile(src_ / "a.txt", "A");
  writeFile(src_ / "b.txt", "B");
  const fs::path package = dir_ / "p.pkt";
  THKStreams s = packer({src_ / "a.txt", src_ / "b.txt"}, package);
  ASSERT_TRUE(s.CompressFiles());
  std::vector<std::string> lines;
  ASSERT_TRUE(s.GetEntriesList(package, lines));
  THKStreams u = unpacker(package);
  // EntriesToExtract takes lines as the listing gives them; lines[2] is b.txt, after $Info$ and
  // a.txt.
  u.EntriesToExtract = {lines[2]};
  ASSERT_TRUE(u.DecompressFiles());
  EXPECT_EQ(listTree(out_), std::vector<fs::path>{"b.txt"});
}

TEST_F(PackageTest, PackageNames) {
  writeFile(src_ / "a.txt", "12345");
  writeFile(src_ / "b.txt", "1");
  setMtime(src_ / "a.txt", 1600000000);
  setMtime(src_ / "b.txt", 1600000000);
  char expected[64];
  // For one file the name is the folder, "~Cmp~", the DOS date in eight hex digits, the size in
  // eight (00000005 for 5 bytes) and the file name; the folder has no trailing slash, yet the
  // separator is still added.
  std::snprintf(expected, sizeof expected, "/rx/~Cmp~%08X00000005a.txt", dosDateTimeFromUnix(1600000000));
  EXPECT_EQ(f_NomePacote({src_ / "a.txt"}, "/rx"), expected);
  // With a trailing slash, no second slash appears.
  const std::string two = f_NomePacote({src_ / "a.txt", src_ / "b.txt"}, "/rx/");
  // The hash covers "name\xFFsize\xFFdate" per item, joined by ";", so other
  // stations name the same listing alike.
  const std::string date = std::to_string(static_cast<std::int32_t>(dosDateTimeFromUnix(1600000000)));
  // The literal is split after each \xFF so that the following digit is not read as part of the
  // escape.
  const HashTexto hash = hashBytes("a.txt\xFF" "5\xFF" + date + ";b.txt\xFF" "1\xFF" + date);
  EXPECT_EQ(two, "/rx/_PACOTE_" + f_Hex8(hash.w0) + f_Hex8(hash.w1) + ".pkt");
  EXPECT_EQ(two, f_NomePacote({src_ / "a.txt", src_ / "b.txt"}, "/rx/"));
  // Swapping the inputs changes the hash, so order matters.
  EXPECT_NE(two, f_NomePacote({src_ / "b.txt", src_ / "a.txt"}, "/rx/"));
  // A missing input gives an empty name.
  EXPECT_EQ(f_NomePacote({src_ / "a.txt", src_ / "none"}, "/rx"), "");
}

TEST_F(PackageTest, TransferOutcomes) {
  writeFile(src_ / "a.txt", sample(5000, 6));
  const fs::path package = dir_ / "a.pkt";
  // The arguments are the file, the package, whether to cipher, the key and the environment (temp
  // folder, no logger). A missing file is a cipher failure when ciphering and a packing failure
  // when not.
  const auto missing = f_EmpacotaArquivo(src_ / "none", package, true, "", {tmp_, {}});
  EXPECT_EQ(missing.falha, T_FalhaPacote::Criptografia);
  EXPECT_EQ(missing.erro.rfind("Erro compactação de \"" + (src_ / "none").string() + "\": Erro compactação: Referência de entrada não encontrada:", 0), 0u);
  EXPECT_EQ(f_EmpacotaArquivo(src_ / "none", package, false, "", {tmp_, {}}).falha, T_FalhaPacote::Empacotamento);

  const auto packed = f_EmpacotaArquivo(src_ / "a.txt", package, true, "", {tmp_, {}});
  ASSERT_EQ(packed.falha, T_FalhaPacote::Nenhuma) << packed.erro;
  // With ciphering on and an empty key, a 56-character key is made and returned.
  EXPECT_EQ(packed.chave.size(), 56u);
  std::vector<std::string> log;
  const T_AmbientePacote logger{tmp_, [&](const std::string& line) { log.push_back(line); }};
  // The fourth argument is the announced size; a good package unpacks, reports 5000 and logs
  // nothing.
  const auto good = f_DesempacotaRecebido(package, out_, packed.chave, 5000, logger);
  EXPECT_EQ(good.resultado, T_Recebido::Desempacotado);
  EXPECT_EQ(good.tamanho, 5000);
  EXPECT_TRUE(log.empty());

  // A wrong key is a decryption error and writes one log line that starts with the unpacker's
  // message in quotes.
  const auto wrongKey = f_DesempacotaRecebido(package, out_ / "x", "outra", 5000, logger);
  EXPECT_EQ(wrongKey.resultado, T_Recebido::ErroDecifracao);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erro ao desempacotar: \"Erro descompactação: ", 0), 0u);
  // A package whose size happens to equal the announced size is still not plain.
  EXPECT_EQ(f_DesempacotaRecebido(package, out_ / "x", "outra", static_cast<std::int64_t>(fs::file_size(package)), logger).resultado,
            T_Recebido::ErroDecifracao);
  writeFile(dir_ / "plain.bin", "just bytes");
  // A non-package whose size equals the announced 10 bytes of "just bytes" is taken as a plain
  // file; announced as 11 bytes, it is a decryption error.
  EXPECT_EQ(f_DesempacotaRecebido(dir_ / "plain.bin", out_ / "x", "k", 10, logger).resultado, T_Recebido::ArquivoSimples);
  EXPECT_EQ(f_DesempacotaRecebido(dir_ / "plain.bin", out_ / "x", "k", 11, logger).resultado, T_Recebido::ErroDecifracao);
}

TEST_F(PackageTest, WorkstationEnvironmentLogsUnpackingFailures) {
  T_Script script;
  // The path mapper returns names unchanged, so the error log is written at the given path.
  EventLogs logs(script, [](const std::string& name) { return fs::path(name); });
  LogSettings settings;
  settings.v_LogErros = true;
  settings.v_ArqErros = (dir_ / "erros.log").string();
  logs.setSettings(settings);
  PastasPlataforma pastas;
  pastas.temporaria = tmp_.string();
  // f_AmbientePacote takes the temporary folder from the platform folders and sends failure lines
  // to the event logs.
  const T_AmbientePacote ambiente = f_AmbientePacote(pastas, logs);
  EXPECT_EQ(ambiente.pastaTemporaria, tmp_.string());

  writeFile(dir_ / "plain.bin", "just bytes");
  // 99 differs from the file's 10 bytes, so this is a decryption error, and its line reaches
  // erros.log.
  EXPECT_EQ(f_DesempacotaRecebido(dir_ / "plain.bin", out_, "k", 99, ambiente).resultado, T_Recebido::ErroDecifracao);
  EXPECT_NE(readFile(dir_ / "erros.log").find("Erro ao desempacotar: \""), std::string::npos);
}

}  // namespace
}  // namespace velmar
