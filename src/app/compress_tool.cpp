// velmar-compress: compresses and expands files in the system's
// compressed-stream format (the format of work files and packet bodies).

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "compression/stream_compressor.h"

namespace fs = std::filesystem;
using velmar::TCompressMode;

namespace {

// These exit codes are the ones the help text lists: 1 for a failed operation, 2 for a wrong
// command line.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

constexpr const char* kSuffix = ".vmz";

const char* kHelp = R"(Usage: velmar-compress [options] compress INPUT [OUTPUT]
       velmar-compress [options] expand INPUT [OUTPUT]
       velmar-compress advise INPUT

Compresses and expands files in the compressed-stream format that work files
and packet bodies use: method "fast" (LZRW1/KH on 32 KiB blocks) or "good"
(LZHUF over the whole file); "auto" samples the input and picks one.

  compress   writes OUTPUT (default: INPUT.vmz)
  expand     writes OUTPUT (default: INPUT without .vmz)
  advise     prints the method that auto would choose

Options:
  -m, --method auto|fast|good   compression method (default auto)
  -f, --force                   replace an existing output file
  -q, --quiet                   print nothing but errors
  -h, --help                    show this text

Inputs must be smaller than 2 GiB (the format keeps the size in 32 bits).
The output is written under a temporary name and renamed when complete, so a
failed run never leaves a partial file or touches an existing one.

Exit status: 0 done, 1 the operation failed (unreadable, damaged or too large
input, disk full), 2 the command line is wrong.
)";

// main fills this from the command line. output stays empty when no OUTPUT is given, and run then
// derives it from the input.
struct Options {
  std::string command;
  std::string input;
  std::string output;
  TCompressMode mode = TCompressMode::Auto;
  bool force = false;
  bool quiet = false;
};

int usage(const std::string& why) {
  std::cerr << "velmar-compress: " << why << "\nTry 'velmar-compress --help'.\n";
  return kUsage;
}

std::optional<TCompressMode> parseMethod(const std::string& m) {
  if (m == "auto") return TCompressMode::Auto;
  if (m == "fast") return TCompressMode::Fast;
  if (m == "good") return TCompressMode::Good;
  return std::nullopt;
}

// Any mode other than Fast is reported as the good method.
const char* methodName(TCompressMode m) {
  return m == TCompressMode::Fast ? "fast (LZRW1/KH)" : "good (LZHUF)";
}

// Progress goes to the terminal only, on one line rewritten in place.
struct Progress {
  bool enabled;
  bool shown = false;
  void show(const std::string& caption) {
    if (!enabled) return;
    // After the carriage return the caption is padded or cut to 100 columns, so a short caption
    // fully covers a longer one shown before it.
    std::fprintf(stderr, "\r%-100.100s", caption.c_str());
    shown = true;
  }
  void finish() {
    // Blanks the progress line and returns the cursor so later messages start at column one;
    // prints nothing when no caption was ever shown.
    if (shown) std::fprintf(stderr, "\r%-100s\r", "");
  }
};

int run(const Options& o) {
  const fs::path input = o.input;
  std::error_code ec;
  if (!fs::is_regular_file(input, ec)) {
    std::cerr << "velmar-compress: " << o.input << ": not a readable file\n";
    return kFailed;
  }

  velmar::Tlzrw1 c;
  c.InputFile = o.input;
  c.CompressMode = o.mode;
  // advise only samples the input, so it returns before any output name is chosen or checked.
  if (o.command == "advise") {
    std::cout << methodName(c.Advise()) << '\n';
    return kOk;
  }

  fs::path output = o.output;
  if (output.empty()) {
    const std::string in = input.string();
    if (o.command == "compress") {
      // compress appends the suffix: report.txt becomes report.txt.vmz.
      output = in + kSuffix;
    } else if (in.size() > std::strlen(kSuffix) &&
               in.compare(in.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0) {
      // expand strips the suffix: report.txt.vmz becomes report.txt. An input named just .vmz is
      // not longer than the suffix, so it needs an explicit OUTPUT.
      output = in.substr(0, in.size() - std::strlen(kSuffix));
    } else {
      return usage("give an OUTPUT name: " + in + " does not end in " + kSuffix);
    }
  }
  // symlink_status counts a dangling symbolic link as existing, so such a link is not replaced
  // without --force either.
  if (fs::exists(fs::symlink_status(output, ec)) && !o.force) {
    std::cerr << "velmar-compress: " << output.string() << " exists (use --force to replace it)\n";
    return kFailed;
  }
  // equivalent is asked only when the output exists, since it reports an error for a missing path.
  // Even with --force, this refuses to write over the input itself.
  if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
    std::cerr << "velmar-compress: the output would replace the input\n";
    return kFailed;
  }

  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  // Hidden and named after this process, so two runs never share it.
  const fs::path partial =
      folder / ("." + output.filename().string() + ".part-" + std::to_string(getpid()));
  // For out/a.vmz written by process 1234, the partial file is out/.a.vmz.part-1234.
  c.OutputFile = partial.string();
  Progress progress{!o.quiet && isatty(STDERR_FILENO) != 0};
  c.OnCaption = [&](const std::string& caption) { progress.show(caption); };
  c.BlockRespondEvent = velmar::TBlockRespondEvent::brInterval;

  try {
    const std::int64_t written = o.command == "compress" ? c.Compress() : c.Decompress();
    progress.finish();
    // The rename sits inside the try, so a failed rename also removes the partial file and exits
    // with 1.
    fs::rename(partial, output);
    if (!o.quiet) {
      const std::int64_t read = c.InSize();
      std::cout << o.input << " -> " << output.string() << ": " << read << " bytes read, " << written
                << " bytes written";
      // The ratio uses integer division: 420 bytes written from 1000 read prints 42%.
      if (o.command == "compress" && read > 0)
        std::cout << " (" << (written * 100 / read) << "%)";
      std::cout << '\n';
    }
    return kOk;
  } catch (const std::exception& e) {
    progress.finish();
    fs::remove(partial, ec);
    std::cerr << "velmar-compress: " << e.what() << '\n';
    return kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string positional[3];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return kOk;
    } else if (a == "-f" || a == "--force") {
      o.force = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-m" || a == "--method" || a.rfind("--method=", 0) == 0) {
      std::string value;
      if (a.rfind("--method=", 0) == 0) value = a.substr(9);
      else if (i + 1 < argc) value = argv[++i];
      else return usage(a + " needs a value");
      const auto m = parseMethod(value);
      if (!m) return usage("unknown method '" + value + "' (auto, fast or good)");
      o.mode = *m;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usage("unknown option " + a);
    } else if (count < 3) {
      // Options may appear anywhere among the positional arguments, of which at most three are
      // kept: command, INPUT and OUTPUT.
      positional[count++] = a;
    } else {
      return usage("too many arguments");
    }
  }
  if (count == 0) return usage("no command given");
  o.command = positional[0];
  if (o.command != "compress" && o.command != "expand" && o.command != "advise")
    return usage("unknown command '" + o.command + "'");
  if (count < 2) return usage("no INPUT given");
  if (o.command == "advise" && count > 2) return usage("advise takes only INPUT");
  o.input = positional[1];
  // With only two positional arguments this is empty, which run treats as no OUTPUT given.
  o.output = positional[2];
  return run(o);
}
