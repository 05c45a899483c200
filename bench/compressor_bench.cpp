// Compressor figures: LZRW1/KH and LZHUF against zlib (levels 1 and 6), memory
// to memory on one thread, each side timed over the whole corpus file (best
// of a few runs); packet codec latencies (median); peak memory of a 1 GiB
// stream compressed and expanded file to file, measured in a child process.
//   compressor_bench --corpus DIR --mode quick|full --scratch DIR
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <ctime>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "compression/byte_stream.h"
#include "compression/packet_block_codec.h"
#include "compression/stream_compressor.h"
#include "bench_options.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Processor time of this thread, in seconds. Both sides of every figure are
// measured with it, so that other processes sharing the machine weigh on
// neither.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Best time of `runs` calls, in seconds.
double bestOf(int runs, const std::function<void()>& work) {
  double best = 1e99;
  for (int i = 0; i < runs; ++i) {
    const double t0 = threadSeconds();
    work();
    best = std::min(best, threadSeconds() - t0);
  }
  return best;
}

// Output buffers are sized before timing and reused, so that neither side
// pays for first-touch page faults inside the timed region.
void zlibCompress(const Bytes& in, int level, Bytes& out) {
  z_stream z{};
  deflateInit(&z, level);
  out.resize(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
}

void zlibExpand(const Bytes& in, Bytes& out) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
  inflateEnd(&z);
}

struct Ours {
  velmar::Tlzrw1 lz;
  velmar::MemoryStream in;
  velmar::MemoryStream out;
  Ours() {
    lz.UseStream = true;
    lz.InputStream = &in;
    lz.OutputStream = &out;
  }
  // The streams keep their storage from run to run; the first of the best-of
  // runs warms them.
  void compress(const Bytes& input, velmar::TCompressMode mode) {
    in.assign(input.data(), input.size());
    out.clear();
    lz.CompressMode = mode;
    lz.Compress();
  }
  void expand(const Bytes& stream) {
    in.assign(stream.data(), stream.size());
    out.clear();
    lz.Decompress();
  }
};

void ratioLine(const char* name, double peerSeconds, double ourSeconds) {
  std::printf("RATIO %s %.2f\n", name, peerSeconds / ourSeconds);
}

void streamFigures(const std::string& corpus, int runs) {
  Ours ours;
  for (const char* kind : {"text", "binary", "incompressible"}) {
    const Bytes input = readFile(corpus + "/" + kind);
    const double mib = static_cast<double>(input.size()) / (1 << 20);
    const bool expandFigure = std::strcmp(kind, "incompressible") != 0;
    struct Method {
      velmar::TCompressMode mode;
      int level;
      const char* name;
      const char* peer;
    } methods[] = {{velmar::TCompressMode::Fast, 1, "lzrw1kh", "zlib1"},
                   {velmar::TCompressMode::Good, 6, "lzhuf", "zlib6"}};
    for (const auto& m : methods) {
      Bytes zipped;
      const double zc = bestOf(runs, [&] { zlibCompress(input, m.level, zipped); });
      const double oc = bestOf(runs, [&] { ours.compress(input, m.mode); });
      const Bytes stream = ours.out.bytes();
      std::printf("INFO %s %s: ours %.1f MiB/s (%.1f%%), %s %.1f MiB/s (%.1f%%)\n", m.name, kind, mib / oc,
                  100.0 * static_cast<double>(stream.size()) / static_cast<double>(input.size()), m.peer, mib / zc,
                  100.0 * static_cast<double>(zipped.size()) / static_cast<double>(input.size()));
      ratioLine((std::string(m.name) + "_compress_vs_" + m.peer + "_" + kind).c_str(), zc, oc);

      Bytes unzipped(input.size());
      const double ze = bestOf(runs, [&] { zlibExpand(zipped, unzipped); });
      const double oe = bestOf(runs, [&] { ours.expand(stream); });
      if (ours.out.bytes() != input || unzipped != input) throw std::runtime_error("round trip failed");
      std::printf("INFO %s %s expand: ours %.1f MiB/s, %s %.1f MiB/s\n", m.name, kind, mib / oe, m.peer, mib / ze);
      if (expandFigure) ratioLine((std::string(m.name) + "_expand_vs_" + m.peer + "_" + kind).c_str(), ze, oe);
    }
  }
}

// A packet information area of 300 bytes: a record with short text fields,
// numbers and zero padding.
Bytes recordLike300() {
  Bytes b(300, 0);
  const char* fields[] = {"USUARIO01", "CONTEXTO-MATRIZ", "relatorio_mensal_2024.xlsx", "Envio de arquivo",
                          "FILIAL-SUL", "GRUPO-FINANCEIRO"};
  size_t at = 0;
  for (const char* f : fields) {
    const size_t n = std::strlen(f);
    b[at] = static_cast<uint8_t>(n);
    std::memcpy(&b[at + 1], f, n);
    at += 41;
  }
  for (size_t i = 250; i < 300; i += 4) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

double medianMicros(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void packetFigures(const std::string& corpus, int iterations) {
  const Bytes text = readFile(corpus + "/text");
  const Bytes small = recordLike300();
  const Bytes large(text.begin(), text.begin() + std::min<size_t>(velmar::kPacketBlockSize, text.size()));
  const velmar::PacketCodecErrorLog log = [](const std::string& line) {
    throw std::runtime_error("packet codec: " + line);
  };
  for (const auto& [name, body] : {std::pair{"300B", small}, std::pair{"16KB", large}}) {
    std::array<uint8_t, velmar::kPacketBlockSize> area{};
    std::vector<double> compressTimes, expandTimes;
    Bytes compressed;
    for (int i = 0; i < iterations; ++i) {
      std::copy(body.begin(), body.end(), area.begin());
      uint16_t length = static_cast<uint16_t>(body.size());
      double t0 = threadSeconds();
      velmar::codePacketBlock(velmar::PacketBlockDirection::Compress, area, length, log);
      compressTimes.push_back((threadSeconds() - t0) * 1e6);
      compressed.assign(area.begin(), area.begin() + length);
      t0 = threadSeconds();
      velmar::codePacketBlock(velmar::PacketBlockDirection::Expand, area, length, log);
      expandTimes.push_back((threadSeconds() - t0) * 1e6);
      if (length != body.size() || !std::equal(body.begin(), body.end(), area.begin())) {
        throw std::runtime_error("packet round trip failed");
      }
    }
    std::printf("LATENCY_US packet_compress_%s %.1f\n", name, medianMicros(compressTimes));
    std::printf("LATENCY_US packet_expand_%s %.1f\n", name, medianMicros(expandTimes));
  }
}

// Child process: compresses `in` to `cmp` and expands it to `out`, file to
// file, with the LZHUF method.
// Peak resident set of this process, in KiB.
long peakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int streamChild(const char* in, const char* cmp, const char* out, const char* report) {
  velmar::Tlzrw1 lz;
  lz.CompressMode = velmar::TCompressMode::Good;
  lz.InputFile = in;
  lz.OutputFile = cmp;
  lz.Compress();
  lz.InputFile = cmp;
  lz.OutputFile = out;
  const int64_t n = lz.Decompress();
  std::ofstream(report) << peakRssKib() << "\n";
  return n == static_cast<int64_t>(std::filesystem::file_size(in)) ? 0 : 1;
}

void rssFigure(const std::string& corpus, const std::string& scratch, size_t mib) {
  namespace fs = std::filesystem;
  fs::create_directories(scratch);
  const std::string in = scratch + "/stream.in", cmp = scratch + "/stream.cmp", out = scratch + "/stream.out";
  {
    // Mixed content: 1 MiB slices of the three kinds in turn.
    Bytes kinds[3] = {readFile(corpus + "/text"), readFile(corpus + "/binary"), readFile(corpus + "/incompressible")};
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    const size_t slice = 1 << 20;
    for (size_t i = 0; i < mib; ++i) {
      const Bytes& k = kinds[i % 3];
      const size_t at = (i / 3 * slice) % (k.size() - slice + 1);
      f.write(reinterpret_cast<const char*>(k.data() + at), slice);
    }
  }
  // The child reports its own high-water mark (VmHWM): the resource usage
  // the parent could read would also count the parent's memory, which the
  // child's address space starts from.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string report = scratch + "/stream.rss";
  const char* argv[] = {self.c_str(), "--stream-child", in.c_str(), cmp.c_str(), out.c_str(), report.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    throw std::runtime_error("cannot start the stream child");
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("stream child failed");
  }
  double kib = 0;
  std::ifstream(report) >> kib;
  const bool same = fs::file_size(in) == fs::file_size(out) && readFile(in) == readFile(out);
  for (const auto& p : {in, cmp, out, report}) fs::remove(p);
  if (!same || kib <= 0) throw std::runtime_error("stream round trip failed");
  std::printf("PEAK_RSS_MIB lzhuf_1GiB_stream %.1f\n", kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--stream-child") == 0) {
    try {
      return streamChild(argv[2], argv[3], argv[4], argv[5]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  const auto options = parseBenchOptions(argc, argv, "compressor_bench");
  if (!options) return 2;
  const std::string& corpus = options->corpus;
  const std::string& scratch = options->scratch;
  const bool quick = options->quick;
  try {
    streamFigures(corpus, quick ? 2 : 3);
    packetFigures(corpus, quick ? 200 : 5000);
    // The stream is 1 GiB in full mode; quick mode only checks the line.
    rssFigure(corpus, scratch + "/compressor_stream", quick ? 8 : 1024);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compressor_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
