// Views: load with either prefix rule, apply the palette block, read the header, every loop and
// every cell record as the info labels do, decode every cell and assemble its bitmap, then select
// the loop and cell the option bytes name (past the end: clamped to the last).

#include "ResourceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunResourceInput(data, size, res::lkView);
    return 0;
}
