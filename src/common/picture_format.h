#pragma once
// The picture formatter that lays out numbers, codes and dates in forms,
// lists and reports, and the size text built on it.
//
// Picture characters: "9" and "#" digit positions, "A" "S" "X" (either
// case) and "!" "&" "B" "H" "Z" "|" other positions; everything else is a
// literal. A leading "@" carries options up to the first space: N numeric,
// Z numeric with zero fill, R raw (literals removed), P "." as the picture's
// decimal mark instead of ",", V with R: "," written as the decimal mark,
// C the value's decimal mark is "," instead of ".", H with Z: the value is
// hexadecimal and written as four hexadecimal digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmar {

// Examples: ("12345678000199", "##.###.###/####-##") -> "12.345.678/0001-99";
// ("1234567", "@nv ###.###.###.###.###") -> ten spaces + "1.234.567";
// ("12.5", "@nv ###,#") -> " 12,5". A numeric value that does not fit, or a
// numeric picture with characters other than "#,.HZ", gives the picture's
// width in "*".
std::string f_FormataPicture(std::string_view value, std::string_view picture);

// "1.023 Bytes", "1.536 (1,5 KB)", "1.048.576 (1,0 MB)", ... (GB at most).
std::string f_TamanhoExtenso(std::int64_t bytes);

}  // namespace velmar
