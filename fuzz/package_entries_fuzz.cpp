// Arbitrary bytes as a package file: listing and extracting it must fail
// cleanly, and nothing may be written outside the output folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "packages/hk_streams.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmar;
  static const fs::path root = [] {
    char tmpl[] = "/tmp/velmar-fuzz-XXXXXX";
    return fs::path(::mkdtemp(tmpl));
  }();
  const fs::path package = root / "p.pkt";
  const fs::path out = root / "out";
  {
    std::ofstream f(package, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  THKStreams streams;
  std::vector<std::string> lines;
  streams.GetEntriesList(package, lines);
  streams.InputFileList = {package};
  streams.OutputPath = out;
  streams.TempFolder = root;
  streams.DecompressFiles();
  for (const auto& e : fs::directory_iterator(root)) {
    if (e.path() != package && e.path() != out) std::abort();  // left a work file or escaped
  }
  fs::remove_all(out);
  return 0;
}
