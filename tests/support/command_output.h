#pragma once
// The standard output of a shell command run by a test or a benchmark (an
// independent tool: python3, pdfinfo, pdftotext, the server's admin
// commands), and how it ended.

#include <cstdio>
#include <string>

namespace velmar::test {

struct CommandOutput {
  std::string out;
  int status = -1;  // as pclose gives it; 0 when the command succeeded
};

inline CommandOutput runCommand(const std::string& command) {
  CommandOutput r;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    r.status = ::pclose(p);
  }
  return r;
}

// Only the output.
inline std::string commandOutput(const std::string& command) { return runCommand(command).out; }

}  // namespace velmar::test
