#include "rtl/Printable.h"

#include <cstdint>
#include <cstdio>

namespace rtl {

namespace {

void AppendHexByte(std::string& out, std::uint8_t byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

void AppendControl(std::string& out, std::uint32_t code) {
    switch (code) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (code < 0x80) {
        AppendHexByte(out, static_cast<std::uint8_t>(code));
        return;
    }
    char escaped[12]; // room for any unsigned value, though only 16-bit ones come here
    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
    out += escaped;
}

// Characters that end a line where text is split into lines (the line and paragraph separators
// too), and those that reorder the text around them: printed raw, either could make a name show
// as another one.
bool IsControl(std::uint32_t code) {
    const bool c0c1 = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool separator = code == 0x2028 || code == 0x2029;
    const bool bidiMark = code == 0x061C || code == 0x200E || code == 0x200F;
    const bool embedding = code >= 0x202A && code <= 0x202E;
    const bool isolate = code >= 0x2066 && code <= 0x2069;
    return c0c1 || separator || bidiMark || embedding || isolate;
}

// The length of the valid UTF-8 sequence at the start of text and its code point, or 0 when
// its first byte does not start one (overlong forms and surrogates are not valid).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(0);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, least = 0x80, code = first & 0x1Fu;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, least = 0x800, code = first & 0x0Fu;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, code = first & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8Sequence(text, code);
        if (length == 0) {
            AppendHexByte(out, static_cast<std::uint8_t>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        if (code == '\\')
            out += "\\\\"; // so that an escape in the name cannot pass for one written here
        else if (IsControl(code))
            AppendControl(out, code);
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

} // namespace rtl
