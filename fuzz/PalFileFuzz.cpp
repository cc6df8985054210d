// Palette files: the whole input is a palette file, read from its offset 25 as "Load Palette"
// reads it. The result is compared with a plain reading of the format, byte by byte:
// a colour byte the file holds is written, one past its end leaves the entry as it was.

#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzing;

namespace {

// What the file should make of before.
res::TPalette Expected(std::span<const std::uint8_t> file, res::TPalette palette) {
    if (file.size() < 37) return palette; // the 12-byte block itself is short
    const unsigned first = file[25];
    const unsigned count = file[29] | unsigned{file[30]} << 8;
    const std::uint8_t defaultFlag = file[31];
    const bool threeByte = file[32] == 1;
    const std::size_t record = threeByte ? 3 : 4;
    const unsigned end = std::min(first + count, 256u);
    for (unsigned i = first; i < end; ++i) {
        ExpectedEntry(file, 37 + (i - first) * record, !threeByte, defaultFlag, palette[i]);
    }
    return palette;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    res::TResourceState state;
    state.Palette = PatternPalette();
    const res::TPalette expected = Expected(bytes, state.Palette);
    Check(Step([&] { state.LoadPalBytes(bytes); }), "any palette file reads without error");
    Check(SamePalette(state.Palette, expected), "the palette holds what the file's bytes say");
    return 0;
}
