// Palette files: the whole input is a palette file, opened by name, positioned at 25 and read as
// "Load Palette" does. The result is compared with a plain reading of the format, byte by byte:
// a colour byte the file holds is written, one past its end leaves the entry as it was.

#include "FuzzSupport.h"

#include <algorithm>

using namespace fuzzing;

namespace {

// What the file should make of before.
res::TPalette Expected(std::span<const std::uint8_t> file, res::TPalette palette) {
    if (file.size() < 37) return palette; // the 12-byte block itself is short
    const unsigned first = file[25];
    const unsigned count = file[29] | file[30] << 8;
    const std::uint8_t defaultFlag = file[31];
    const bool threeByte = file[32] == 1;
    const std::size_t record = threeByte ? 3 : 4;
    const unsigned end = std::min(first + count, 256u);
    for (unsigned i = first; i < end; ++i) {
        const std::size_t at = 37 + (i - first) * record;
        auto byte = [&](std::size_t k, std::uint8_t old) {
            return at + k < file.size() ? file[at + k] : old;
        };
        res::TPalEntry& e = palette[i];
        const std::size_t c = threeByte ? 0 : 1;
        e.Flag = threeByte ? defaultFlag : byte(0, e.Flag);
        e.Red = byte(c, e.Red);
        e.Green = byte(c + 1, e.Green);
        e.Blue = byte(c + 2, e.Blue);
    }
    return palette;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TMemFile file("palette");
    const std::span<const std::uint8_t> bytes(data, size);
    file.Set(bytes);
    res::TResourceState state;
    state.Palette = PatternPalette();
    const res::TPalette expected = Expected(bytes, state.Palette);
    Check(Step([&] { state.LoadPalFile(file.Path()); }), "any palette file reads without error");
    Check(SamePalette(state.Palette, expected), "the palette holds what the file's bytes say");
    return 0;
}
