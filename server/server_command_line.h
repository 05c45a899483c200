#pragma once
// The server program's command line: global options, then one command.
// Each command is one entry of a table (name, arguments, help, handler), so
// a further command, such as serving the protocol, is one more entry.
//
// Exit codes: 0 done; 1 the command failed (unknown name, name taken, bad
// value, data directory not initialised, I/O); 2 the command line itself is
// wrong (see --help).

#include <iosfwd>

namespace velmar::server {

inline constexpr int c_ExitOk = 0;
inline constexpr int c_ExitFailed = 1;
inline constexpr int c_ExitUsage = 2;

// `in` supplies passwords when standard input is not a terminal; `out`
// receives results, `err` errors and prompts.
int runServerCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                         std::ostream& err);

}  // namespace velmar::server
