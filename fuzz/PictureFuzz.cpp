// Pictures: load with either prefix rule, apply the palette block, read the header and every
// cell record as the info labels do, copy every cell and assemble its bitmap, then select the
// cell the option bytes name (past the end: clamped to the last).

#include "ResourceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunResourceInput(data, size, res::lkPicture);
    return 0;
}
