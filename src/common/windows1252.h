#pragma once
// Text is UTF-8 inside the program and Windows-1252 at every wire and file
// boundary. The table here is the system's own: every byte 0..255 has a code
// point, so any byte string survives a trip to UTF-8 and back (the five bytes
// that Windows-1252 leaves undefined map to the C1 controls of the same value).

#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// Windows-1252 bytes to UTF-8. Never fails.
std::string fromWindows1252(std::string_view bytes);

// UTF-8 to Windows-1252. Characters without a Windows-1252 byte, and bytes
// that are not valid UTF-8, become `replacement`.
std::string toWindows1252(std::string_view utf8, char replacement = '?');

// UTF-8 to Windows-1252, or nothing when some character has no byte or the
// input is not valid UTF-8.
std::optional<std::string> toWindows1252Exact(std::string_view utf8);

// The code point of one Windows-1252 byte.
char32_t windows1252CodePoint(unsigned char byte);

}  // namespace velmar
