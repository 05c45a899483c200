// Splitting a file into its partition folder: the part sizes around the
// limit, Info.ini, reuse of an intact folder and a new split when a part
// changed, the numbers of stored parts, failures, and a large sparse file
// split with bounded memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "../support/temp_folder.h"
#include "common/integrity.h"
#include "common/profile_file.h"
#include "mailboxes/file_partition.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Builds deterministic pseudo-random content, so the same n and seed always give the same bytes.
// Each char keeps the low byte of one 32-bit mt19937 draw.
std::string bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string b(n, '\0');
  for (char& c : b) c = static_cast<char>(gen());
  return b;
}

// Loads the Info.ini of a partition folder. A failed load is recorded through EXPECT without
// stopping the test, and the profile is returned anyway, so the later reads fail their own checks.
ProfileFile info(const std::string& folder) {
  ProfileFile p;
  EXPECT_EQ(p.load(f_InfoParticao(folder)), ProfileFile::LoadStatus::Ok);
  return p;
}

// Peak resident memory (kB) since the last reset.
long peakRssKb() {
  // VmHWM in the Linux per-process status file is the peak resident set size.
  std::ifstream in("/proc/self/status");
  std::string line;
  // rfind at position 0 can only match at the start, so this is a prefix test. substr(6) keeps the
  // padding and the " kB" suffix, but stol skips the leading blanks and stops at the space,
  // leaving just the number.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  // Returns -1 when the line is never found. The large-file test asserts the value before the
  // split is positive.
  return -1;
}

// Each test gets its own temporary folder from TempFolder. tmp() names a subfolder inside it where
// the partition folders are made.
class FilePartition : public ::testing::Test, protected test::TempFolder {
 protected:
  std::string tmp() const { return (path() / "tmprx").string(); }
};

// Each case is a file size, a split limit and the part sizes expected, so the part count is size
// divided by limit rounded up, and every part is full except possibly the last. For example, 250
// bytes at limit 100 gives parts of 100, 100 and 50, and 101 bytes gives a one-byte second part.
// Limit 1 checks the smallest possible limit.
TEST_F(FilePartition, PartsAroundTheLimitAndInfoIni) {
  struct Case {
    std::size_t size;
    std::int64_t limit;
    std::vector<std::int64_t> parts;
  };
  for (const Case& c : {Case{100, 100, {100}}, Case{101, 100, {100, 1}}, Case{250, 100, {100, 100, 50}},
                        Case{1, 1, {1}}, Case{3, 1, {1, 1, 1}}}) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.limit));
    // Seeding with the size makes the content of each case differ.
    const std::string content = bytes(c.size, static_cast<unsigned>(c.size));
    // The name holds a space and two dots, so the checks below show that the folder and part names
    // keep the whole file name.
    const fs::path file = path() / ("dados " + std::to_string(c.size) + ".v1.bin");
    writeFile(file, content);
    EXPECT_EQ(f_QtdPartes(static_cast<std::int64_t>(c.size), c.limit), static_cast<int>(c.parts.size()));

    ParticaoArquivo p;
    ASSERT_EQ(f_ParticionaArquivo(file.string(), c.limit, tmp(), p), 0);
    const std::uint32_t sum = f_CheckSumArquivo(file.string());
    // The expected folder is the temporary folder, then the file name, the whole-file checksum as
    // eight hex digits and ".Parts". Changed content therefore maps to another folder.
    EXPECT_EQ(p.v_Pasta, tmp() + "/" + file.filename().string() + "." + f_Hex8(sum) + ".Parts");
    EXPECT_EQ(p.v_QtdPartes, static_cast<int>(c.parts.size()));
    EXPECT_EQ(p.v_CheckSumTotal, sum);
    EXPECT_EQ(p.v_Tamanho, static_cast<std::int64_t>(c.size));

    // Section File holds the checksum, part count and size. Each part has a section Part<i> with
    // its own size and checksum.
    const ProfileFile ini = info(p.v_Pasta);
    EXPECT_EQ(ini.read("File", "CheckSum"), f_Hex8(sum));
    EXPECT_EQ(ini.read("File", "Parts"), std::to_string(c.parts.size()));
    EXPECT_EQ(ini.read("File", "Size"), std::to_string(c.size));
    std::string joined;
    // Joining the parts in index order must give back the original bytes exactly.
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const std::string part = f_CaminhoParte(p.v_Pasta, static_cast<int>(i));
      EXPECT_EQ(fs::path(part).filename().string(), file.filename().string() + "." + std::to_string(i) + ".part");
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(part)), c.parts[i]);
      const std::string section = "Part" + std::to_string(i);
      EXPECT_EQ(ini.read(section, "Size"), std::to_string(c.parts[i]));
      EXPECT_EQ(ini.read(section, "CheckSum"), f_Hex8(f_CheckSumArquivo(part)));
      joined += readFile(part);
    }
    EXPECT_EQ(joined, content);
    // There must be no part at the first index past the last one.
    EXPECT_FALSE(fs::exists(f_CaminhoParte(p.v_Pasta, static_cast<int>(c.parts.size()))));
  }
}

TEST_F(FilePartition, AnIntactFolderIsReusedAndAChangedPartSplitAgain) {
  const fs::path file = path() / "grande.bin";
  const std::string content = bytes(1000, 7);
  writeFile(file, content);
  ParticaoArquivo p;
  ASSERT_EQ(f_ParticionaArquivo(file.string(), 400, tmp(), p), 0);
  const std::string key = f_ChaveIsnParte("DEMO", "ANA", "BRUNO");
  // Stores a number for part 1 under the key. It survives only while the folder is reused.
  ASSERT_TRUE(p_GravaIsnParte(p.v_Pasta, 1, key, 4711));

  // Intact: reused, so the stored part numbers stay.
  ParticaoArquivo again;
  // A second split of the same file at the same limit must keep the intact folder.
  ASSERT_EQ(f_ParticionaArquivo(file.string(), 400, tmp(), again), 0);
  EXPECT_EQ(again.v_Pasta, p.v_Pasta);
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 1, key), 4711);
  EXPECT_TRUE(f_ParticaoIntacta(p.v_Pasta));

  // Each way a folder stops matching: split again, the numbers forgotten.
  struct Damage {
    const char* what;
    std::function<void()> apply;
    std::int64_t limit;
    bool stillIntact;  // the folder itself is sound (only the limit differs)
  };
  // The folder path never changes across the splits below, because the file content, and so its
  // checksum, stays the same.
  const std::string part1 = f_CaminhoParte(p.v_Pasta, 1);
  // The damages are applied in turn to the same folder, each to the sound folder left by the
  // previous split. "another limit" changes nothing on disk, yet a split at 300 must not reuse
  // parts cut at 400. The last case keeps limit 300, so only the missing Info.ini can force a new
  // split.
  const Damage damages[] = {
      {"a part's byte changed", [&] { std::string b = readFile(part1); b[10] ^= 1; writeFile(part1, b); }, 400, false},
      {"a part missing", [&] { fs::remove(part1); }, 400, false},
      {"a part longer", [&] { writeFile(part1, readFile(part1) + "x"); }, 400, false},
      {"another limit", [] {}, 300, true},
      {"Info.ini missing", [&] { fs::remove(f_InfoParticao(p.v_Pasta)); }, 300, false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Stores a fresh number on part 0 before each damage. Reading back 0 afterwards shows that the
    // new split dropped the stored numbers.
    ASSERT_TRUE(p_GravaIsnParte(p.v_Pasta, 0, key, 99));
    d.apply();
    EXPECT_EQ(f_ParticaoIntacta(p.v_Pasta), d.stillIntact);
    ASSERT_EQ(f_ParticionaArquivo(file.string(), d.limit, tmp(), again), 0);
    EXPECT_EQ(again.v_Pasta, p.v_Pasta);
    // For 1000 bytes this is 3 parts at limit 400 (400, 400, 200) and 4 at limit 300 (300, 300,
    // 300, 100).
    EXPECT_EQ(again.v_QtdPartes, f_QtdPartes(1000, d.limit));
    EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 0, key), 0);
    EXPECT_TRUE(f_ParticaoIntacta(p.v_Pasta));
    std::string joined;
    for (int i = 0; i < again.v_QtdPartes; ++i) joined += readFile(f_CaminhoParte(p.v_Pasta, i));
    EXPECT_EQ(joined, content);
    // No part of an earlier split is left behind.
    int partFiles = 0;
    // The bool comparison adds 0 or 1, so this counts the files whose extension is .part.
    for (const auto& e : fs::directory_iterator(p.v_Pasta)) partFiles += e.path().extension() == ".part";
    EXPECT_EQ(partFiles, again.v_QtdPartes);
  }
}

TEST_F(FilePartition, StoredPartNumbersByContextSenderAndDestination) {
  const fs::path file = path() / "a.bin";
  writeFile(file, bytes(30, 3));
  ParticaoArquivo p;
  ASSERT_EQ(f_ParticionaArquivo(file.string(), 10, tmp(), p), 0);
  // The key is "Isn_" followed by the three names joined with underscores.
  EXPECT_EQ(f_ChaveIsnParte("DEMO", "ANA", "BRUNO"), "Isn_DEMO_ANA_BRUNO");
  const std::string ana = f_ChaveIsnParte("DEMO", "ANA", "BRUNO");
  const std::string other = f_ChaveIsnParte("DEMO", "ANA", "CARLA");
  // A number that was never stored reads as 0.
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 2, ana), 0);
  ASSERT_TRUE(p_GravaIsnParte(p.v_Pasta, 2, ana, 123456));
  ASSERT_TRUE(p_GravaIsnParte(p.v_Pasta, 1, ana, 654321));
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 2, ana), 123456);
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 1, ana), 654321);
  // Numbers are kept per part and per key. Another destination on the same part, or another part
  // under the same key, reads 0.
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 2, other), 0);
  EXPECT_EQ(f_LeIsnParte(p.v_Pasta, 0, ana), 0);
  // The numbers do not disturb the reuse rule.
  EXPECT_TRUE(f_ParticaoIntacta(p.v_Pasta));
  // Storing into a folder that does not exist answers false.
  EXPECT_FALSE(p_GravaIsnParte((path() / "nenhuma").string(), 0, ana, 1));
}

TEST_F(FilePartition, Failures) {
  const fs::path file = path() / "a.bin";
  writeFile(file, bytes(30, 3));
  // A plain file sits where the temporary folder is expected.
  writeFile(path() / "arquivo-no-lugar", "x");
  ParticaoArquivo p;
  // The temporary folder is a file: the partition folder cannot be made.
  EXPECT_EQ(f_ParticionaArquivo(file.string(), 10, (path() / "arquivo-no-lugar").string(), p), c_ErroPastaParticao);
  EXPECT_EQ(c_ErroPastaParticao, 29);
  // A missing source file and a zero limit both give the generic error, which is distinct from the
  // code for a folder that cannot be created.
  EXPECT_EQ(f_ParticionaArquivo((path() / "falta.bin").string(), 10, tmp(), p), c_ErroParticao);
  EXPECT_EQ(f_ParticionaArquivo(file.string(), 0, tmp(), p), c_ErroParticao);
  EXPECT_EQ(c_ErroParticao, -999);
  // After the failures no folder name is reported.
  EXPECT_TRUE(p.v_Pasta.empty());
  EXPECT_FALSE(f_ParticaoIntacta((path() / "nenhuma").string()));
}

TEST_F(FilePartition, ALargeSparseFileIsSplitThroughABoundedBuffer) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  constexpr std::int64_t limit = 48 * kMiB;
  // Three full parts plus a 5-byte fourth part.
  constexpr std::int64_t size = 3 * limit + 5;
  const fs::path file = path() / "esparso.img";
  {
    // ftruncate extends the file as a hole, so the file has its full size without the bytes being
    // written. Unwritten bytes read as zero.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // A few marks, one on each side of every part boundary.
    for (std::int64_t at : {std::int64_t{0}, limit - 1, limit, 2 * limit - 1, 2 * limit, size - 1}) {
      // The mark depends on its offset, so a byte copied to the wrong place would not match.
      const char mark = static_cast<char>(0x41 + at % 23);
      ASSERT_EQ(::pwrite(fd, &mark, 1, at), 1);
    }
    ::close(fd);
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  const long before = peakRssKb();
  int pumped = 0;
  ParticaoArquivo p;
  // The optional fifth argument is a callback. Counting its calls shows the split calls it while
  // copying.
  ASSERT_EQ(f_ParticionaArquivo(file.string(), limit, tmp(), p, [&] { ++pumped; }), 0);
  const long peak = peakRssKb();
  ASSERT_GT(before, 0);
  // The limit is 24 MiB, half of one part, so the split cannot have held a whole part in memory.
  EXPECT_LT(peak - before, 24 * 1024) << "peak resident memory grew by " << (peak - before) << " kB";

  ASSERT_EQ(p.v_QtdPartes, 4);
  EXPECT_EQ(p.v_CheckSumTotal, f_CheckSumArquivo(file.string()));
  const ProfileFile ini = info(p.v_Pasta);
  const std::int64_t sizes[] = {limit, limit, limit, 5};
  for (int i = 0; i < 4; ++i) {
    const std::string part = f_CaminhoParte(p.v_Pasta, i);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(part)), sizes[i]);
    EXPECT_EQ(ini.read("Part" + std::to_string(i), "CheckSum"), f_Hex8(f_CheckSumArquivo(part)));
  }
  // The marks landed where they belong.
  auto byteAt = [&](int part, std::int64_t offset) {
    std::ifstream in(f_CaminhoParte(p.v_Pasta, part), std::ios::binary);
    in.seekg(offset);
    return static_cast<char>(in.get());
  };
  EXPECT_EQ(byteAt(0, limit - 1), static_cast<char>(0x41 + (limit - 1) % 23));
  EXPECT_EQ(byteAt(1, 0), static_cast<char>(0x41 + limit % 23));
  EXPECT_EQ(byteAt(2, 0), static_cast<char>(0x41 + (2 * limit) % 23));
  EXPECT_EQ(byteAt(3, 4), static_cast<char>(0x41 + (size - 1) % 23));
  // Offset 0 of part 3 was never written, so it comes from the hole and is zero.
  EXPECT_EQ(byteAt(3, 0), '\0');
  EXPECT_GT(pumped, 0);  // the event loop was serviced along the way
}

}  // namespace
}  // namespace velmar
