#pragma once
// The logon password of a headless run: typed on the terminal with echo off,
// or the first line of standard input when that is not a terminal. Never
// taken from the command line, where other users could read it.

#include <optional>
#include <string>

namespace velmar {

// Nothing when standard input ends before a line.
std::optional<std::string> f_LeSenhaLogon(const std::string& prompt);

}  // namespace velmar
