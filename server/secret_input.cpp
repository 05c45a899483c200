/*
 * Reads one secret line. On a terminal it shows the prompt on standard error, turns echo off, asks
 * twice and compares the two entries; otherwise it reads one line from the given stream.
 */
#include "server/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace velmar::server {

namespace {

std::string readTerminalLine(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  termios saved{};
  // When the terminal settings cannot be read, the line is read with echo left as it is.
  const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (canHide) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still echoes the newline, so the next output starts on a fresh line. TCSAFLUSH
    // discards input typed before the prompt.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  // The saved settings are restored before the end-of-input throw, so echo is never left off.
  if (canHide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!got) throw std::runtime_error("no password was typed");
  return line;
}

}  // namespace

SecretInput::SecretInput(std::istream& in) : v_In(in), v_Terminal(::isatty(STDIN_FILENO) == 1) {}

std::string SecretInput::read(const std::string& prompt) {
  if (v_Terminal) {
    std::string shown = prompt;
    // Only the shown prompt gets a capital letter: "password for ANA" shows "Password for ANA: "
    // and then "Repeat password for ANA: ".
    if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 32);
    std::string first = readTerminalLine(shown + ": ");
    if (readTerminalLine("Repeat " + prompt + ": ") != first)
      throw std::runtime_error("the two entries differ");
    return first;
  }
  std::string line;
  if (!std::getline(v_In, line)) throw std::runtime_error("standard input ended before " + prompt);
  // Drops the carriage return of a CRLF line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace velmar::server
