// Writes the benchmark corpus: three files of the same size, generated from a
// fixed seed so that every run and every machine measures the same bytes.
//   text            words with skewed frequencies, sentences, lines, paragraphs
//   binary          executable-like: machine-code-like bytes, pointer tables,
//                   string tables and zero padding
//   incompressible  pseudo-random bytes
// Prints the SHA-256 of each file.
//   corpus_gen --mib N --dir DIR
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Deterministic generator whose whole state is one 64-bit counter, so a given seed always yields
// the same sequence; each generator below takes it by reference and advances it.
struct Random {
  uint64_t state;
  uint64_t next() {
    // Steps the counter by a fixed amount, then scrambles the new value with two
    // xor-shift-multiply rounds, so consecutive outputs differ widely though the state only counts
    // up.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be nonzero.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  // Roughly Zipf-distributed index in [0, n).
  uint32_t skewed(uint32_t n) {
    // The top 53 bits over 2^53 give u in [0, 1); cubing piles results near zero: with n = 3000, u
    // = 0.5 gives 375, so half of all draws land in the first eighth.
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    return static_cast<uint32_t>(static_cast<double>(n) * u * u * u);
  }
};

std::vector<uint8_t> text(size_t size, Random& r) {
  static const char* const syllables[] = {"a", "e", "o", "de", "ra", "to", "men", "ção", "co", "ma", "se", "re",
                                          "ta", "do", "na", "pe", "li", "ar", "en", "os", "ca", "mo", "ti", "vo",
                                          "par", "com", "for", "que", "tra", "pro", "nho", "lha", "ões", "ver"};
  constexpr uint32_t kSyllables = sizeof syllables / sizeof syllables[0];
  std::vector<std::string> vocabulary;
  // Fixed vocabulary of 3000 words, each one to four syllables; duplicate spellings may occur.
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    const uint32_t n = 1 + r.below(4);
    for (uint32_t k = 0; k < n; ++k) w += syllables[r.below(kSyllables)];
    vocabulary.push_back(w);
  }
  std::string out;
  out.reserve(size + 256);
  size_t lineStart = 0;
  bool sentenceStart = true;
  while (out.size() < size) {
    std::string w = vocabulary[r.skewed(static_cast<uint32_t>(vocabulary.size()))];
    // Only an ASCII lowercase first byte is capitalised; a word starting with a multibyte
    // character stays as it is.
    if (sentenceStart && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
    sentenceStart = false;
    out += w;
    // One draw picks what follows the word: 7 in 100 end the sentence, 6 add a comma, 1 appends a
    // number below 2030.
    const uint32_t p = r.below(100);
    if (p < 7) {
      out += '.';
      sentenceStart = true;
    } else if (p < 13) {
      out += ',';
    } else if (p < 14) {
      out += ' ';
      out += std::to_string(r.below(2030));
    }
    // Line length is counted in bytes; one break in eight is doubled to start a paragraph.
    if (out.size() - lineStart > 70) {
      out += r.below(8) == 0 ? "\r\n\r\n" : "\r\n";
      lineStart = out.size();
    } else {
      out += ' ';
    }
  }
  // The last word overshoots the target, so the output is cut to exactly size bytes, possibly
  // mid-word or mid-character.
  out.resize(size);
  return {out.begin(), out.end()};
}

std::vector<uint8_t> binary(size_t size, Random& r) {
  std::vector<uint8_t> out;
  out.reserve(size + 4096);
  // A handful of frequent instruction shapes, as compilers emit them.
  static const std::vector<std::vector<uint8_t>> shapes = {
      {0x55}, {0x48, 0x89, 0xE5}, {0x48, 0x83, 0xEC}, {0x8B, 0x45}, {0x89, 0x45}, {0x48, 0x8B, 0x45},
      {0x48, 0x89, 0x45}, {0xE8}, {0xC3}, {0x5D}, {0x74}, {0x75}, {0xEB}, {0x0F, 0x84}, {0x31, 0xC0},
      {0x48, 0x8D, 0x3D}, {0x83, 0x7D}, {0x3B, 0x45}, {0xFF, 0x15}, {0x90}};
  // Pointer-table values only grow, by 4 to 160 in steps of 4, so each table holds ascending
  // 4-byte values, low byte first.
  uint32_t address = 0x401000;
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    std::string n = r.below(2) ? "Get" : "Set";
    static const char* const parts[] = {"Window", "File", "Text", "Module", "Handle", "Value", "Proc", "Buffer",
                                        "Size", "Name", "Info", "Data", "Ex", "A", "W", "Count"};
    for (uint32_t k = 0, n2 = 1 + r.below(3); k < n2; ++k) n += parts[r.below(16)];
    names.push_back(n);
  }
  // Each pass appends one section: 70% code, 12% pointer table, 12% string table, 6% zero padding.
  while (out.size() < size) {
    const uint32_t section = r.below(100);
    if (section < 70) {  // code
      for (int i = 0, n = 200 + static_cast<int>(r.below(2000)); i < n; ++i) {
        const auto& s = shapes[r.skewed(static_cast<uint32_t>(shapes.size()))];
        out.insert(out.end(), s.begin(), s.end());
        if (s.size() == 1 && (s[0] == 0xE8 || s[0] == 0xFF)) {  // call rel32 / indirect
          // The unsigned subtraction wraps when the draw is below 0x2000, giving values just under
          // 2^32.
          const uint32_t rel = r.below(0x4000) - 0x2000;
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(rel >> (8 * b)));
        } else if (s.back() == 0x45 || s.back() == 0x7D || s.back() == 0x74 || s.back() == 0x75 ||
                   s.back() == 0xEB || s.back() == 0xEC) {
          // One byte from 252 (draw 0) down to 208 (draw 11), always a multiple of 4.
          out.push_back(static_cast<uint8_t>(0x100 - 4 * (1 + r.below(12))));
        } else if (s.back() == 0x3D || s.back() == 0x84) {
          const uint32_t rel = r.below(0x10000);
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(rel >> (8 * b)));
        }
      }
    } else if (section < 82) {  // pointer table
      for (int i = 0, n = 16 + static_cast<int>(r.below(200)); i < n; ++i) {
        address += 4 + 4 * r.below(40);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(address >> (8 * b)));
      }
    } else if (section < 94) {  // string table
      for (int i = 0, n = 8 + static_cast<int>(r.below(60)); i < n; ++i) {
        const auto& n2 = names[r.skewed(static_cast<uint32_t>(names.size()))];
        out.push_back(static_cast<uint8_t>(r.below(256)));
        out.push_back(0);
        out.insert(out.end(), n2.begin(), n2.end());
        out.push_back(0);
        // Pads with a zero so every entry ends at an even output length.
        if (out.size() % 2) out.push_back(0);
      }
    } else {  // alignment padding
      out.insert(out.end(), 16 + r.below(1024), 0);
    }
  }
  // The last section overshoots, so the output is cut to size.
  out.resize(size);
  return out;
}

std::vector<uint8_t> incompressible(size_t size, Random& r) {
  std::vector<uint8_t> out(size);
  // Whole 8-byte words are copied in host byte order; the tail of fewer than 8 bytes then takes
  // one draw per byte.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = r.next();
    std::memcpy(&out[i], &v, 8);
  }
  for (size_t i = size / 8 * 8; i < size; ++i) out[i] = static_cast<uint8_t>(r.next());
  return out;
}

std::string sha256(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  // Two lowercase hex characters per digest byte: 64 characters for SHA-256.
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 32;
  std::string dir;
  // Arguments are read in pairs; an unknown option is skipped along with the word after it, and a
  // trailing lone word is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    // strtoul gives 0 for a non-number, which the check below rejects.
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  if (dir.empty() || mib == 0) {
    std::fprintf(stderr, "usage: corpus_gen --mib N --dir DIR\n");
    return 2;
  }
  std::filesystem::create_directories(dir);
  // MiB to bytes: the default 32 becomes 33,554,432.
  const size_t size = mib << 20;
  struct Kind {
    const char* name;
    std::vector<uint8_t> (*make)(size_t, Random&);
    uint64_t seed;
  } kinds[] = {{"text", text, 1}, {"binary", binary, 2}, {"incompressible", incompressible, 3}};
  for (const auto& k : kinds) {
    // A fresh generator per kind, each with its own seed, so one file's bytes do not depend on the
    // others or on their order.
    Random r{k.seed};
    const auto bytes = k.make(size, r);
    const std::string path = dir + "/" + k.name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    // Hash of the bytes in memory, printed as digest then name.
    std::printf("%s %s\n", sha256(bytes).c_str(), k.name);
  }
  return 0;
}
