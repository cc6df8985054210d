#pragma once

// File names as they may be printed or shown: a name is any bytes but '/' and NUL, and printed
// raw it could move the cursor, change colours or start a line of its own.

#include <string>
#include <string_view>

namespace rtl {

// The text with control characters (U+0000 to U+001F, U+007F to U+009F) and the bytes of
// anything that is not valid UTF-8 written as escapes: \n, \r and \t as such, other control
// characters below U+0080 and stray bytes as \xNN, U+0080 to U+009F as \u0080 to \u009F. Every
// other character, backslashes included, stays as it is.
std::string Printable(std::string_view text);

} // namespace rtl
