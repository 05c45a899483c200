#pragma once
// The command line every bench program takes from bench/run:
//   <program> --corpus DIR --mode quick|full --scratch DIR

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

struct BenchOptions {
  std::string corpus;
  bool quick = false;
  std::string scratch = ".";
};

// Nothing (after printing the usage) when the corpus folder is missing.
inline std::optional<BenchOptions> parseBenchOptions(int argc, char** argv, const char* program) {
  BenchOptions o;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--corpus") == 0) o.corpus = argv[++i];
    else if (std::strcmp(argv[i], "--mode") == 0) o.quick = std::strcmp(argv[++i], "quick") == 0;
    else if (std::strcmp(argv[i], "--scratch") == 0) o.scratch = argv[++i];
  }
  if (o.corpus.empty()) {
    std::fprintf(stderr, "usage: %s --corpus DIR --mode quick|full --scratch DIR\n", program);
    return std::nullopt;
  }
  return o;
}
