#pragma once
// Reading a password for the administration commands: from the terminal
// with echo off (asked twice), or one line per password from standard input
// when it is not a terminal, so scripts can pipe them in. Passwords are
// never taken from the command line, where other users could see them.

#include <istream>
#include <string>

namespace velmar::server {

class SecretInput {
 public:
  // `in` is read when standard input is not a terminal.
  explicit SecretInput(std::istream& in);
  bool fromTerminal() const { return v_Terminal; }

  // The typed text (UTF-8) without the line end. Throws std::runtime_error
  // at end of input or when the two entries on a terminal differ.
  std::string read(const std::string& prompt);

 private:
  std::istream& v_In;
  bool v_Terminal;
};

}  // namespace velmar::server
