#pragma once

// Every text of the importer's errors and warnings, in one place: tests and scripts match them
// exactly. The resource's own errors are in resources/ErrorTexts.h.

#include <stdexcept>
#include <string>
#include <vector>

namespace imp {

// An error of an import: an edit that cannot be applied to the resource, or a file that would
// grow past what its offsets can hold. The text is what the user sees.
class EImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoPaletteBlock = "The resource has no palette block to replace";
inline constexpr const char* kPaletteBlockOutside =
    "The palette block lies partly outside the file data";
inline constexpr const char* kTooManyLoops = "A view holds at most 255 loops";
inline constexpr const char* kTooManyViewCells = "A loop holds at most 255 cells";
inline constexpr const char* kTooManyPictureCells = "A picture holds at most 65535 cells";
inline constexpr const char* kLoopsOfPicture = "A picture has no loops but loop 0";
inline constexpr const char* kOffsetTooLarge = "The file would grow past what its offsets can hold";
inline constexpr const char* kNoRecordToCopy =
    "The resource has no cell record to copy for a new cell";

// How a cell is named in messages: "loop 1, cell 2" in a view, "cell 2" in a picture.
inline std::string CellName(bool view, int loop, int cell) {
    const std::string name = "cell " + std::to_string(cell);
    return view ? "loop " + std::to_string(loop) + ", " + name : name;
}

// "There is no loop 1, cell 9 in the resource".
inline std::string NoSuchCellText(const std::string& cell) {
    return "There is no " + cell + " in the resource";
}

// "There is no loop 7 in the view".
inline std::string NoSuchLoopText(int loop) {
    return "There is no loop " + std::to_string(loop) + " in the view";
}

// "loop 1, cell 2: 3 pixels given for a cell of 2 x 2".
inline std::string PixelCountText(const std::string& cell, std::size_t pixels, int width,
                                  int height) {
    return cell + ": " + std::to_string(pixels) + " pixels given for a cell of " +
           std::to_string(width) + " x " + std::to_string(height);
}

// "loop 1, cell 9 is added but no image gives it".
inline std::string NewCellWithoutImageText(const std::string& cell) {
    return cell + " is added but no image gives it";
}

// Two inputs giving one cell (or records shared by several cells) different contents:
// "loop 0, cell 1 (shared with loop 2, cell 1) is given two different images: a.png and b.png".
inline std::string ConflictingEditsText(const std::string& cell, const std::string& shared,
                                        const std::string& first, const std::string& second) {
    const std::string sharing = shared.empty() ? "" : " (shared with " + shared + ")";
    return cell + sharing + " is given two different images: " + first + " and " + second;
}

// "Loops 0 and 4 share their cells but are given different numbers of cells".
inline std::string SharedCountsText(const std::vector<int>& loops) {
    std::string names;
    for (std::size_t i = 0; i < loops.size(); ++i)
        names += (i == 0 ? "" : i + 1 == loops.size() ? " and " : ", ") + std::to_string(loops[i]);
    return "Loops " + names + " share their cells but are given different numbers of cells";
}

// "warning: loop 1, cell 2 is stored in a compression that is not read (0x05): written raw".
inline std::string WrittenRawText(const std::string& cell, unsigned compression) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string hex = {'0', 'x', kHex[(compression >> 4) & 15], kHex[compression & 15]};
    return "warning: " + cell + " is stored in a compression that is not read (" + hex +
           "): written raw";
}

// "warning: loop 1: cells 4 to 5 added" (or "cell 4 added").
inline std::string CellsAddedText(const std::string& where, int first, int last) {
    const std::string cells =
        first == last ? "cell " + std::to_string(first)
                      : "cells " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + where + cells + " added";
}

// "warning: loop 1: cells 4 to 5 removed" (or "cell 4 removed").
inline std::string CellsRemovedText(const std::string& where, int first, int last) {
    const std::string cells =
        first == last ? "cell " + std::to_string(first)
                      : "cells " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + where + cells + " removed";
}

// "warning: loops 3 to 4 added" (or "loop 3 added").
inline std::string LoopsAddedText(int first, int last) {
    const std::string loops =
        first == last ? "loop " + std::to_string(first)
                      : "loops " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + loops + " added";
}

} // namespace imp
