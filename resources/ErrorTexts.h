#pragma once

#include <cstdint>
#include <string>

namespace res {

// Every text a resource error shows, in one place: tests and scripts match them exactly.
inline constexpr const char* kDataOutside = "Data lies outside the file data";
inline constexpr const char* kPrefixOutside = "Standalone prefix lies outside the file";
inline constexpr const char* kPictureHeaderOutside = "Picture header lies outside the file data";
inline constexpr const char* kViewHeaderOutside = "View header lies outside the file data";
inline constexpr const char* kLoopRecordOutside = "Loop record lies outside the file data";
inline constexpr const char* kCellRecordOutside = "Cell record lies outside the file data";
inline constexpr const char* kNoViewLoaded = "No view is loaded";
inline constexpr const char* kNoPictureLoaded = "No picture is loaded";
inline constexpr const char* kNoResourceLoaded = "No view or picture is loaded";
inline constexpr const char* kViewHasNoLoops = "The view has no loops";
inline constexpr const char* kLoopHasNoCells = "The loop has no cells";
inline constexpr const char* kPictureHasNoCells = "The picture has no cells";
inline constexpr const char* kCellTooLargeToShow = "Cell too large to show";

// "File too large: N bytes, more than the limit of L": a file refused before it is read.
inline std::string FileTooLargeText(std::uint64_t size, std::uint64_t limit) {
    return "File too large: " + std::to_string(size) + " bytes, more than the limit of " +
           std::to_string(limit);
}

// "<what> (W × H)": the texts of images refused for their size, such as
// SizeText("Cell too large to show", 9000, 9000).
inline std::string SizeText(const std::string& what, std::uint64_t width, std::uint64_t height) {
    return what + " (" + std::to_string(width) + " \u00d7 " + std::to_string(height) + ")";
}

} // namespace res
