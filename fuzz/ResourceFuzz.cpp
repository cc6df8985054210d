#include "ResourceFuzz.h"

namespace fuzzing {

TResourceOptions TakeResourceOptions(TFuzzInput& input) {
    TResourceOptions o;
    const std::uint8_t flags = input.TakeTail();
    o.Standalone = flags & 1;
    o.PaletteFirst = flags & 2;
    o.Loop = input.TakeTail();
    o.Cell = input.TakeTail();
    o.PaletteLength = std::size_t{input.TakeTail()} * 5;
    return o;
}

void PrepareFiles(TFuzzInput& input, const TResourceOptions& options, res::TResourceState& state,
                  TMemFile& paletteFile, TMemFile& resourceFile) {
    if (options.PaletteFirst) {
        paletteFile.Set(input.TakeHead(options.PaletteLength));
        Step([&] { state.LoadPalFile(paletteFile.Path()); });
    }
    resourceFile.Set(input.Rest());
}

} // namespace fuzzing
