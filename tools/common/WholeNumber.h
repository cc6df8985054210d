#pragma once

// Whole-number flags of the command-line programs, read as decimal digits only and refused with
// the range in words, so that pixmoor-export and pixmoor-import read and refuse numbers alike.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace cli_numbers {

// A whole number from least to most, said in those words rather than as a floating-point range.
inline CLI::Validator WholeNumber(std::uint64_t least, std::uint64_t most) {
    const std::string range =
        "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    return CLI::Validator(
        [least, most, range](std::string& text) -> std::string {
            if (text.starts_with('-')) return "must be at least " + std::to_string(least);
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [at, ec] = std::from_chars(text.data(), end, value);
            if (ec == std::errc::result_out_of_range && at == end)
                return "too large: must be at most " + std::to_string(most);
            if (ec != std::errc() || at != end) return "must be " + range;
            if (value < least) return "must be at least " + std::to_string(least);
            if (value > most) return "too large: must be at most " + std::to_string(most);
            return "";
        },
        "");
}

// How the help names a whole number's values: "N (1 to 16)", or "N (1 or more)" where the
// largest is only the type's.
inline std::string WholeNumberName(const std::string& name, std::uint64_t least,
                                   std::uint64_t most) {
    constexpr auto kIntMax = std::uint64_t{std::numeric_limits<int>::max()};
    const std::string from = std::to_string(least);
    if (most >= kIntMax) return name + " (" + from + " or more)";
    return name + " (" + from + " to " + std::to_string(most) + ")";
}

// Adds a whole-number flag that reads decimal digits only, into target: CLI11's own conversion
// would take a leading 0 as octal and 0x as hexadecimal, so the validated text is converted here.
template <typename T>
CLI::Option* AddWholeNumber(CLI::App& app, const std::string& name, T& target, std::uint64_t least,
                            std::uint64_t most, const std::string& help,
                            const std::string& valueName = "N") {
    auto* option = app.add_option_function<std::string>(
        name,
        [&target](const std::string& text) {
            std::uint64_t value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            target = static_cast<T>(value);
        },
        help);
    option->check(WholeNumber(least, most))->type_name(WholeNumberName(valueName, least, most));
    return option;
}

} // namespace cli_numbers
