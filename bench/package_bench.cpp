// Packages and the entry cipher against zlib and OpenSSL, single-threaded,
// memory to memory, on the corpus kinds; peak memory of packing and
// unpacking one large file, measured in a fresh child process.
//   package_bench --corpus DIR --mode quick|full --scratch DIR

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cipher/bfish_cbc.h"
#include "packages/hk_streams.h"
#include "bench_options.h"

namespace fs = std::filesystem;
using namespace velmar;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads the whole file into memory; a path that cannot be opened yields an empty vector, not an
// error.
Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Best of a few runs of each, in seconds; the peer and ours alternate so
// that load from other processes falls on both alike.
std::pair<double, double> timePair(int runs, const std::function<void()>& peer,
                                   const std::function<void()>& ours) {
  // Starting at 1e30 lets the first run of each side set its best time.
  double bestPeer = 1e30, bestOurs = 1e30;
  auto once = [](const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // Each pass times the peer and then ours, so with runs = 5 each side gets five samples and keeps
  // its smallest.
  for (int i = 0; i < runs; ++i) {
    bestPeer = std::min(bestPeer, once(peer));
    bestOurs = std::min(bestOurs, once(ours));
  }
  return {bestPeer, bestOurs};
}

void ratio(const std::string& name, double value) { std::printf("RATIO %s %.3f\n", name.c_str(), value); }

// Packs and unpacks data through THKStreams and through zlib level 6, then prints peer seconds
// over ours (above 1: ours is faster) and our entry size over zlib's (below 1: ours is smaller).
void benchPackage(const std::string& kind, const Bytes& data, int runs) {
  // compressBound gives the largest output compress2 can need for this input, so the buffer never
  // runs short.
  Bytes z(compressBound(data.size()));
  uLongf zSize = z.size();
  THKStreams streams;
  MemoryOutput entry;
  // Reserving the input plus an eighth plus 1 KiB keeps reallocation out of the timed packing; for
  // 8 MiB of input that is 9 MiB and 1 KiB.
  entry.bytes().reserve(data.size() + data.size() / 8 + 1024);
  const auto [tzPack, tPack] = timePair(
      runs,
      [&] {
        // compress2 overwrites zSize with the length it produced, so it is set back to the
        // buffer's capacity before every run.
        zSize = z.size();
        if (compress2(z.data(), &zSize, data.data(), data.size(), 6) != Z_OK) std::abort();
      },
      [&] {
        // Clearing and seeking to 0 makes each run write a fresh entry from the start; the entry
        // left by the last run is what unpacking reads.
        entry.bytes().clear();
        entry.seek(0);
        MemoryInput in(data);
        streams.AppendFromStream(in, entry);
      });
  // Output buffers are reused, warm, by both sides, as the peer's are.
  Bytes back(data.size());
  MemoryOutput plain;
  plain.bytes().reserve(data.size());
  const auto [tzUnpack, tUnpack] = timePair(
      runs,
      [&] {
        uLongf n = back.size();
        // The restored length must equal the input's, or the run aborts.
        if (uncompress(back.data(), &n, z.data(), zSize) != Z_OK || n != data.size()) std::abort();
      },
      [&] {
        plain.bytes().clear();
        plain.seek(0);
        MemoryInput in(entry.bytes());
        streams.RetrieveToStream(in, plain, -1);
      });
  // The last unpack must restore the input byte for byte before any figure is printed.
  if (plain.bytes() != data) std::abort();
  ratio("package_pack_vs_zlib6_" + kind, tzPack / tPack);
  ratio("package_size_vs_zlib6_" + kind, static_cast<double>(entry.bytes().size()) / static_cast<double>(zSize));
  ratio("package_unpack_vs_zlib6_" + kind, tzUnpack / tUnpack);
}

// Encrypts and decrypts data with Blowfish CBC through OpenSSL's EVP and through T_BfishCBC, using
// the same 56-byte key, and prints peer seconds over ours for each direction.
void benchCipher(const Bytes& data, int runs) {
  OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
  // In OpenSSL 3, BF-CBC comes from the legacy provider; default is loaded beside it in this
  // private library context.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(ctx, "legacy");
  OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(ctx, "default");
  EVP_CIPHER* bf = EVP_CIPHER_fetch(ctx, "BF-CBC", nullptr);
  if (!bf) {
    std::fprintf(stderr, "BF-CBC not available\n");
    std::abort();
  }
  const unsigned char key[56] = "chave de cinquenta e seis caracteres para o teste......";
  const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Leaves room for the padding block EVP adds after the input.
  Bytes evpOut(data.size() + 16), evpBack(data.size() + 16);
  int evpLen = 0;
  // Each call builds a fresh context: the cipher first, then the key length raised to 56, then key
  // and IV, so the whole key is used; it returns the bytes written, padding included.
  auto evp = [&](int enc, const Bytes& in, std::size_t n, Bytes& out) {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex2(c, bf, nullptr, nullptr, enc, nullptr);
    EVP_CIPHER_CTX_set_key_length(c, 56);
    EVP_CipherInit_ex2(c, nullptr, key, iv, enc, nullptr);
    int a = 0, b = 0;
    EVP_CipherUpdate(c, out.data(), &a, in.data(), static_cast<int>(n));
    EVP_CipherFinal_ex(c, out.data() + a, &b);
    EVP_CIPHER_CTX_free(c);
    return a + b;
  };
  T_BfishCBC cbc;
  // Set up once before timing, while the EVP side redoes its context setup inside every timed
  // call.
  cbc.BLW_CBC_INIT(reinterpret_cast<const char*>(key));
  MemoryOutput container;
  container.bytes().reserve(data.size() + 32);
  const auto [tEvpEnc, tEnc] = timePair(
      runs, [&] { evpLen = evp(1, data, data.size(), evpOut); },
      [&] {
        container.bytes().clear();
        container.seek(0);
        MemoryInput in(data);
        cbc.BLW_CBC_CRYPT(in, container);
      });
  MemoryOutput plain;
  plain.bytes().reserve(data.size() + 8);
  const auto [tEvpDec, tDec] = timePair(
      runs, [&] { evp(0, evpOut, static_cast<std::size_t>(evpLen), evpBack); },
      [&] {
        plain.bytes().clear();
        plain.seek(0);
        MemoryInput in(container.bytes());
        std::int64_t n = 0, hint = 0;
        cbc.BLW_CBC_DECRYPT(in, plain, n, hint);
      });
  // Only the first data.size() bytes of the output are compared, so any trailing bytes beyond the
  // input are ignored.
  if (!std::equal(data.begin(), data.end(), plain.bytes().begin())) std::abort();
  ratio("cipher_encrypt_vs_openssl_bfcbc", tEvpEnc / tEnc);
  ratio("cipher_decrypt_vs_openssl_bfcbc", tEvpDec / tDec);
  EVP_CIPHER_free(bf);
  OSSL_PROVIDER_unload(legacy);
  OSSL_PROVIDER_unload(deflt);
  OSSL_LIB_CTX_free(ctx);
}

// The peak resident memory of this process so far, from the kernel.
double ownPeakMib() {
  // VmHWM is the high-water resident size in KiB; dividing by 1024 gives MiB, and -1 means the
  // line was not found.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// Child side of the memory measurement: one operation, then its peak
// memory on stdout. (A forked child's own rusage would also count the
// parent's pages it shared before exec.)
int rssChild(const std::string& op, const std::string& a, const std::string& b) {
  // For pack and packc, a is the source file and b the package path; for unpack, a is the package
  // and b the output folder. Temporary files go beside b.
  THKStreams s;
  s.TempFolder = fs::path(b).parent_path();
  s.InputFileList = {a};
  s.OutputPath = b;
  s.Key = "chave de cinquenta e seis caracteres para o teste......";
  s.Encrypted = op == "packc";
  // Any op other than "unpack" packs; only packc also encrypts.
  const bool ok = op == "unpack" ? s.DecompressFiles() : s.CompressFiles();
  if (!ok) {
    std::fprintf(stderr, "%s\n", s.ErrorString().c_str());
    return 1;
  }
  // stdout here is the pipe the parent reads.
  std::printf("%.1f\n", ownPeakMib());
  return 0;
}

// Runs this same program again through /proc/self/exe with args, so the child starts from a fresh
// image and its VmHWM covers the one operation only; returns the MiB the child printed.
double peakRssMib(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's stdout becomes the pipe's write end; both original ends are closed so the parent
    // sees end of file when the child exits.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("/proc/self/exe"));
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    // Reached only when execv fails; _exit skips the destructors and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // Without closing its own write end, the parent's read would never return 0.
  close(fds[1]);
  std::string text;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash, a nonzero exit or no output ends the whole bench; args[1] is the op name.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    std::fprintf(stderr, "child %s failed\n", args[1].c_str());
    std::exit(1);
  }
  return std::stod(text);
}

// Builds a file of size bytes from repeated copies of seed, then packs it plain and encrypted and
// unpacks each package, each step in its own child, printing the largest peak seen for packing and
// for unpacking.
void benchLargeFile(const Bytes& seed, std::int64_t size, const fs::path& scratch) {
  const fs::path work = scratch / "package_bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path big = work / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    std::int64_t left = size;
    while (left > 0) {
      // The last copy is cut short: 16 MiB from a 3 MiB seed is five full copies and one of 1 MiB.
      const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(seed.size())));
      out.write(reinterpret_cast<const char*>(seed.data()), n);
      left -= n;
    }
  }
  double pack = 0, unpack = 0;
  for (const char* mode : {"pack", "packc"}) {
    const std::string pkg = (work / (std::string(mode) + ".pkt")).string();
    pack = std::max(pack, peakRssMib({"--rss-child", mode, big.string(), pkg}));
    const std::string out = (work / (std::string(mode) + "_out")).string();
    unpack = std::max(unpack, peakRssMib({"--rss-child", "unpack", pkg, out}));
    // Unpacking must recreate big.bin at its full size inside the output folder.
    if (fs::file_size(fs::path(out) / "big.bin") != static_cast<std::uintmax_t>(size)) std::abort();
    fs::remove_all(out);
    fs::remove(pkg);
  }
  fs::remove_all(work);
  std::printf("PEAK_RSS_MIB package_pack_1_9GiB %.1f\n", pack);
  std::printf("PEAK_RSS_MIB package_unpack_1_9GiB %.1f\n", unpack);
}

}  // namespace

int main(int argc, char** argv) {
  // A child launched by peakRssMib is recognised before option parsing; it needs three values
  // after --rss-child.
  for (int i = 1; i + 3 < argc; ++i)
    if (std::string(argv[i]) == "--rss-child") return rssChild(argv[i + 1], argv[i + 2], argv[i + 3]);
  const auto options = parseBenchOptions(argc, argv, "package_bench");
  if (!options) return 2;
  const std::string& corpus = options->corpus;
  const std::string& scratch = options->scratch;
  const bool full = !options->quick;
  const int runs = 5;
  // The large-file measurement runs first, before this process holds the corpus.
  const Bytes binary = readAll(fs::path(corpus) / "binary");
  // Full mode: 19 << 30 is 20,401,094,656, and dividing by 10 gives 2,040,109,465 bytes, about 1.9
  // GiB; quick mode uses 16 MiB.
  benchLargeFile(binary, full ? (std::int64_t{19} << 30) / 10 : std::int64_t{16} << 20, scratch);
  // Each kind is read from the corpus again for its own run, binary included.
  for (const char* kind : {"text", "binary"}) benchPackage(kind, readAll(fs::path(corpus) / kind), runs);
  benchCipher(binary, runs);
  return 0;
}
