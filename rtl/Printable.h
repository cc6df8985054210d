#pragma once

// File names as they may be printed or shown: a name is any bytes but '/' and NUL, and printed
// raw it could move the cursor, change colours or start a line of its own.

#include <string>
#include <string_view>

namespace rtl {

// The text with control characters (U+0000 to U+001F, U+007F to U+009F), the line and paragraph
// separators (U+2028, U+2029), the characters that reorder text (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069) and the bytes of anything that is not valid UTF-8 written as
// escapes: \n, \r and \t as such, other control characters below U+0080 and stray bytes as
// \xNN, the others as \uXXXX. A backslash is written twice, so that "\n" in the result is
// always an escaped line break and "\\n" a backslash followed by n. Every other character
// stays as it is.
std::string Printable(std::string_view text);

} // namespace rtl
