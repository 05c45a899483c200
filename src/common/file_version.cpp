/*
 * Reads the file version from a Windows PE image's version resource by walking its headers with
 * bounds-checked reads. Image opens the file once and serves little-endian fields at given
 * offsets, answering nothing past the end. versaoDoArquivo follows the DOS header to the PE
 * header, reads the section table to turn virtual addresses into file offsets, descends three
 * levels of the resource directory starting at the version type, and scans the found data for the
 * fixed-file-info signature. The text helpers format the four numbers.
 */
#include "common/file_version.h"

#include <fstream>
#include <string_view>
#include <vector>

#include "common/path_names.h"

namespace velmar {
namespace {

// Reads little-endian values at file offsets with bounds checks; a read out
// of the file gives nothing, so a damaged image only loses its version.
class Image {
 public:
  // The size is measured once; a failed tellg (-1) is clamped to 0, and ok() then answers false.
  explicit Image(const std::string& name) : in_(localPath(name), std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
    }
  }
  bool ok() const { return static_cast<bool>(in_) && size_ > 0; }
  std::optional<std::vector<unsigned char>> bytes(std::uint64_t at, std::uint64_t count) {
    // Written so that at + count cannot overflow: a range past the end, or any read over 64 MiB,
    // gives nothing.
    if (at > size_ || count > size_ - at || count > (64u << 20)) return std::nullopt;
    std::vector<unsigned char> out(count);
    // clear() drops eof or fail left by an earlier read, or the seek and read would fail.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    if (!in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count))) return std::nullopt;
    return out;
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) {
    const auto b = bytes(at, 4);
    if (!b) return std::nullopt;
    // The top byte is cast before shifting so the shift is done on unsigned 32 bits rather than
    // int.
    return (*b)[0] | (*b)[1] << 8 | (*b)[2] << 16 | static_cast<std::uint32_t>((*b)[3]) << 24;
  }
  std::optional<std::uint16_t> u16(std::uint64_t at) {
    const auto b = bytes(at, 2);
    if (!b) return std::nullopt;
    return static_cast<std::uint16_t>((*b)[0] | (*b)[1] << 8);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Fields of one 40-byte section header, read at offsets 12, 8, 16 and 20.
struct Section {
  std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

}  // namespace

std::optional<VersaoArquivo> versaoDoArquivo(const std::string& fileName) {
  Image img(fileName);
  // An empty optional compares unequal, so a file shorter than two bytes is refused too.
  if (!img.ok() || img.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const auto pe = img.u32(0x3C);
  if (!pe || img.u32(*pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  // After the 4-byte signature comes the file header: section count at +2, optional header size at
  // +16, optional header at +20.
  const std::uint64_t fileHeader = *pe + 4;
  const auto sectionCount = img.u16(fileHeader + 2);
  const auto optionalSize = img.u16(fileHeader + 16);
  if (!sectionCount || !optionalSize) return std::nullopt;
  const std::uint64_t optional = fileHeader + 20;
  const auto magic = img.u16(optional);
  // Data directories start 96 bytes into a PE32 optional header and 112 into PE32+, each 8 bytes
  // (RVA, size), so directory 2 is 16 bytes in.
  std::uint64_t directories;
  if (magic == 0x10B)
    directories = optional + 96;  // PE32
  else if (magic == 0x20B)
    directories = optional + 112;  // PE32+
  else
    return std::nullopt;
  const auto resourceRva = img.u32(directories + 2 * 8);  // data directory 2: resources
  if (!resourceRva || *resourceRva == 0) return std::nullopt;

  std::vector<Section> sections;
  const std::uint64_t table = optional + *optionalSize;
  // At most 96 sections are read.
  for (std::uint16_t i = 0; i < *sectionCount && i < 96; ++i) {
    const std::uint64_t s = table + 40ull * i;
    const auto va = img.u32(s + 12), vs = img.u32(s + 8), rs = img.u32(s + 16), ro = img.u32(s + 20);
    if (!va || !vs || !rs || !ro) return std::nullopt;
    sections.push_back({*va, *vs, *rs, *ro});
  }
  auto fileOffset = [&sections](std::uint32_t rva) -> std::optional<std::uint64_t> {
    for (const Section& s : sections) {
      const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
      // An RVA maps only into a section's raw bytes. With section address 0x1000, raw offset 0x400
      // and raw size 0x200, RVA 0x1050 gives file offset 0x450, while RVA 0x1250 falls past the
      // raw data and the next section is tried.
      if (rva >= s.virtualAddress && rva - s.virtualAddress < extent && rva - s.virtualAddress < s.rawSize)
        return static_cast<std::uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
    }
    return std::nullopt;
  };
  const auto root = fileOffset(*resourceRva);
  if (!root) return std::nullopt;

  // Resource directory entries: (id or name, offset with the high bit set
  // for a subdirectory). Level 1 is the type; levels 2 and 3 take the first
  // name and language.
  auto firstEntry = [&img](std::uint64_t dirOffset, std::optional<std::uint32_t> wantedId)
      -> std::optional<std::uint32_t> {
    // A directory holds its named-entry count at +12 and its id-entry count at +14; the 8-byte
    // entries start at +16.
    const auto named = img.u16(dirOffset + 12), ids = img.u16(dirOffset + 14);
    if (!named || !ids) return std::nullopt;
    const unsigned count = static_cast<unsigned>(*named) + *ids;
    for (unsigned i = 0; i < count && i < 4096; ++i) {
      const auto id = img.u32(dirOffset + 16 + 8ull * i), target = img.u32(dirOffset + 20 + 8ull * i);
      if (!id || !target) return std::nullopt;
      // With no wanted id (levels 2 and 3) the first entry is taken whatever its name or language.
      if (!wantedId || (*id == *wantedId)) return *target;
    }
    return std::nullopt;
  };
  std::uint64_t dir = *root;
  std::optional<std::uint32_t> wanted = kResourceTypeVersion;
  std::uint32_t entry = 0;
  for (int level = 0; level < 3; ++level) {
    const auto e = firstEntry(dir, wanted);
    if (!e) return std::nullopt;
    entry = *e;
    wanted.reset();
    if (level < 2) {
      // The first two levels must point to subdirectories; those offsets count from the resource
      // root, not from the file start.
      if ((entry & 0x80000000u) == 0) return std::nullopt;
      dir = *root + (entry & 0x7FFFFFFFu);
    }
  }
  // The third level must be a data entry, holding the data's RVA and size.
  if (entry & 0x80000000u) return std::nullopt;
  const auto dataRva = img.u32(*root + entry), dataSize = img.u32(*root + entry + 4);
  if (!dataRva || !dataSize) return std::nullopt;
  const auto dataOffset = fileOffset(*dataRva);
  if (!dataOffset) return std::nullopt;
  // At most 1 MiB of the version data is read.
  const auto data = img.bytes(*dataOffset, std::min<std::uint32_t>(*dataSize, 1u << 20));
  if (!data) return std::nullopt;

  // VS_VERSIONINFO: a header, the key "VS_VERSION_INFO", padding to 32 bits,
  // then VS_FIXEDFILEINFO, which starts with its signature.
  const auto& d = *data;
  // Steps of 4 follow the 32-bit alignment; 20 bytes must remain for the signature, the structure
  // version and both version words.
  for (std::size_t at = 0; at + 20 <= d.size(); at += 4) {
    const std::uint32_t sig = d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
    if (sig != kFixedFileInfoSignature) continue;
    auto word = [&d](std::size_t p) { return static_cast<std::uint16_t>(d[p] | d[p + 1] << 8); };
    // dwFileVersionMS at +8 (minor, major), dwFileVersionLS at +12 (build, release).
    return VersaoArquivo{word(at + 10), word(at + 8), word(at + 14), word(at + 12)};
  }
  return std::nullopt;
}

std::string f_TextoVersao(const VersaoArquivo& v) {
  return "Versão " + std::to_string(v.maior) + "." + std::to_string(v.menor) + " (R." + std::to_string(v.release) +
         "." + std::to_string(v.build) + ")";
}

std::string f_VersaoArquivo(const std::string& fileName) {
  const auto v = versaoDoArquivo(fileName);
  return v ? f_TextoVersao(*v) : std::string();
}

}  // namespace velmar
