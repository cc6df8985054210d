// The palette block embedded in a picture or view: the input less its last four bytes is the
// loaded data, and those four bytes (little-endian) are the block's offset, as a header would
// store it. The result is compared with a plain reading of the block, byte by byte.

#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>

using namespace fuzzing;

namespace {

// What the block at offset p should make of palette. A block whose header (up to H+19) is not
// wholly inside the data writes nothing.
res::TPalette Expected(std::span<const std::uint8_t> d, std::uint64_t p, res::TPalette palette) {
    if (p + 10 >= d.size() || d[p + 10] == 0) return palette;
    const std::uint64_t h = p + 11 + 2 * std::uint64_t{d[p + 10]};
    if (h + 20 > d.size()) return palette;
    const unsigned first = d[h + 12] | unsigned{d[h + 13]} << 8;
    const unsigned count = d[h + 16] | unsigned{d[h + 17]} << 8;
    const std::uint8_t defaultFlag = d[h + 18];
    const bool fourByte = d[h + 19] == 0;
    const std::uint64_t record = fourByte ? 4 : 3;
    const unsigned end = std::min(first + count, 256u);
    for (unsigned i = first; i < end; ++i) {
        ExpectedEntry(d, h + 24 + (i - first) * record, fourByte, defaultFlag, palette[i]);
    }
    return palette;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint32_t offset = input.TakeTail32();
    const auto bytes = input.Rest();
    res::TResourceState state;
    res::TByteBuffer buffer(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
    state.FileData.emplace(std::move(buffer));
    state.PalBlock = offset;
    state.Palette = PatternPalette();
    const res::TPalette expected = Expected(bytes, offset, state.Palette);
    Check(Step([&] { state.ApplyEmbeddedPalette(); }), "any palette block applies without error");
    Check(SamePalette(state.Palette, expected), "the palette holds what the block's bytes say");
    return 0;
}
