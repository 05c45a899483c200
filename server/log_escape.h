#pragma once
// The server's log holds one line per event, whatever a client sent: every
// control character (C0, DEL and, in UTF-8, the C1 controls), every byte
// that is not part of valid UTF-8 and the backslash itself are written as
// \xNN, so that a name holding a line break or a terminal escape can
// neither forge a line nor act on the terminal that shows the log, and a
// name holding the text "\x0A" reads apart from one holding a line break.

#include <string>
#include <string_view>

namespace velmar::server {

std::string escapeLogText(std::string_view text);

}  // namespace velmar::server
