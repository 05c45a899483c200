#pragma once
// Port texts as the configuration writes them: a TCP service name ("http")
// or a decimal number.

#include <cstdint>
#include <string>

namespace velmar {

// The port (host byte order) of a TCP service name, else of a decimal number
// 0..65535; 0 when the text is neither.
std::uint16_t tcpPortFromText(const std::string& text);

}  // namespace velmar
