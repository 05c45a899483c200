#include "common/file_version.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"

namespace velmar {
namespace {

class FileVersion : public ::testing::Test, protected test::TempFolder {};

void put16(std::string& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v), b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v)), put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A minimal PE32 image whose only section holds a version resource, laid out
// as the PE format documents it: type 16 -> name 1 -> language -> data.
std::string peWithVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                          bool pe32plus = false) {
  constexpr std::uint32_t kRva = 0x1000, kRaw = 0x200;
  std::string img;
  put16(img, 0, 0x5A4D);
  put32(img, 0x3C, 0x40);
  put32(img, 0x40, 0x00004550);
  const std::size_t fh = 0x44;
  put16(img, fh, pe32plus ? 0x8664 : 0x14C);
  put16(img, fh + 2, 1);                               // one section
  const std::uint16_t optSize = pe32plus ? 240 : 224;  // 16 data directories
  put16(img, fh + 16, optSize);
  const std::size_t opt = fh + 20;
  put16(img, opt, pe32plus ? 0x20B : 0x10B);
  const std::size_t dirs = opt + (pe32plus ? 112 : 96);
  put32(img, dirs + 16, kRva);  // resource directory
  put32(img, dirs + 20, 0x100);
  const std::size_t sec = opt + optSize;
  img.resize(sec + 40, '\0');
  img.replace(sec, 5, ".rsrc");
  put32(img, sec + 8, 0x100);   // virtual size
  put32(img, sec + 12, kRva);   // virtual address
  put32(img, sec + 16, 0x100);  // raw size
  put32(img, sec + 20, kRaw);   // raw offset
  img.resize(kRaw + 0x100, '\0');

  auto dir = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(img, kRaw + at + 14, 1);  // one entry by id
    put32(img, kRaw + at + 16, id);
    put32(img, kRaw + at + 20, target);
  };
  dir(0x00, 16, 0x80000018);
  dir(0x18, 1, 0x80000030);
  dir(0x30, 0x0416, 0x48);
  put32(img, kRaw + 0x48, kRva + 0x58);  // data entry: RVA, size
  put32(img, kRaw + 0x4C, 92);
  // VS_VERSIONINFO: length, value length, type, the key in UTF-16, padding.
  const std::size_t vi = kRaw + 0x58;
  put16(img, vi, 92);
  put16(img, vi + 2, 52);
  const char key[] = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < sizeof key; ++i) put16(img, vi + 6 + 2 * i, static_cast<std::uint16_t>(key[i]));
  const std::size_t ffi = vi + 40;
  put32(img, ffi, 0xFEEF04BD);
  put32(img, ffi + 4, 0x00010000);
  put32(img, ffi + 8, static_cast<std::uint32_t>(major) << 16 | minor);
  put32(img, ffi + 12, static_cast<std::uint32_t>(release) << 16 | build);
  return img;
}

TEST_F(FileVersion, ReadsVersionResourceOfProgramFiles) {
  const std::string exe = write("prog.exe", peWithVersion(5, 6, 7, 1234));
  EXPECT_EQ(versaoDoArquivo(exe), (VersaoArquivo{5, 6, 7, 1234}));
  EXPECT_EQ(f_VersaoArquivo(exe), "Versão 5.6 (R.7.1234)");
  EXPECT_EQ(f_VersaoArquivo(write("prog64.exe", peWithVersion(1, 0, 0, 2, true))), "Versão 1.0 (R.0.2)");
}

TEST_F(FileVersion, NoVersionForOtherOrDamagedFiles) {
  EXPECT_EQ(f_VersaoArquivo(path("missing.exe")), "");
  EXPECT_EQ(f_VersaoArquivo(write("text.txt", "MZ but nothing else")), "");
  EXPECT_FALSE(versaoDoArquivo("/proc/self/exe"));  // programs here carry no resource
  const std::string full = peWithVersion(5, 6, 7, 8);
  // Every truncation of a valid image reads as "no version", never out of bounds.
  for (std::size_t cut = 0; cut < 0x2B4; cut += 7)  // 0x2B4: end of the resource data
    EXPECT_FALSE(versaoDoArquivo(write("cut.exe", full.substr(0, cut)))) << cut;
  std::string wrongType = full;
  put32(wrongType, 0x200 + 16, 3);  // an icon, not a version
  EXPECT_FALSE(versaoDoArquivo(write("icon.exe", wrongType)));
}

}  // namespace
}  // namespace velmar
