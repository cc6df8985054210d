#pragma once

namespace forms {

// The texts of the form layer's own errors, in one place: tests match them exactly.
inline constexpr const char* kNoApplicationToOpen =
    "No application could be started to open the file";
inline constexpr const char* kNotABareName = "The name of a file to edit must not name a folder";

} // namespace forms
