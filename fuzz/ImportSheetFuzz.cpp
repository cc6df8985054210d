// A sheet for the importer: the input's first two bytes give the length of the sheet's JSON
// (little-endian), which follows them; the rest is the sheet's PNG; the last byte's low bit asks
// for the nearest colours. The sheet is read, its cells cut and their colours mapped to a
// palette (the sheet's own, where it has one) as pixmoor-import does. Every error an input may
// cause is the importer's own; the work stays within the pixel limit (the image and the cells
// cut, which may overlap, each at most kFuzzMaxCellPixels); and a cell mapped without --nearest
// holds the image's own colours.

#include "FuzzSupport.h"
#include "importing/Colours.h"
#include "importing/Images.h"
#include "importing/SheetJson.h"
#include "importing/Texts.h"

using namespace fuzzing;

namespace {

// A mapped cell shows what the image showed: clear pixels the transparent colour, the others
// a palette entry of the pixel's own colour.
bool ShowsTheImage(const imp::TInputImage& image, const imp::TIndexedCell& cell,
                   const res::TPalette& palette, std::uint8_t transparent) {
    for (std::size_t i = 0; i < image.PixelCount(); ++i) {
        if (image.ClearAt(i)) {
            if (cell.Pixels[i] != transparent) return false;
            continue;
        }
        const imp::TRgba c = image.ColourAt(i);
        const res::TPalEntry& e = palette[cell.Pixels[i]];
        if (e.Red != c.Red || e.Green != c.Green || e.Blue != c.Blue) return false;
    }
    return true;
}

template <typename F> bool ImportStep(F&& step) {
    try {
        step();
        return true;
    } catch (const imp::EInputError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const bool nearest = (input.TakeTail() & 1) != 0;
    const auto length = input.TakeHead(2);
    const std::size_t jsonBytes = length.size() == 2 ? length[0] | std::size_t{length[1]} << 8 : 0;
    const auto json = input.TakeHead(jsonBytes);
    const auto png = input.Rest();

    imp::TSheetJson sheet;
    imp::TInputImage image;
    std::vector<imp::TInputImage> cells;
    if (!ImportStep([&] { sheet = imp::ReadSheetJson(json); })) return 0;
    if (!ImportStep([&] { image = imp::ReadPng(png, kFuzzMaxCellPixels); })) return 0;
    Check(image.PixelCount() <= kFuzzMaxCellPixels, "no image past the limit is read");
    if (!ImportStep([&] { cells = imp::CutSheetCells(image, sheet, kFuzzMaxCellPixels); }))
        return 0;
    std::uint64_t cut = 0;
    for (const imp::TInputImage& cell : cells)
        cut += cell.PixelCount() * static_cast<std::uint64_t>(sheet.Scale * sheet.Scale);
    Check(cut <= kFuzzMaxCellPixels, "the cells cut stay within the limit in all");
    // The colours in force: the sheet's own where it has a palette, so that seeds map.
    res::TPalette palette = PatternPalette();
    if (image.Indexed)
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = {0, image.Palette[i].Red, image.Palette[i].Green, image.Palette[i].Blue};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t transparent = sheet.Cells[i].Transparent;
        const imp::TColourTarget target{&palette, nullptr, transparent, nearest, "cell"};
        imp::TIndexedCell mapped;
        if (!ImportStep([&] { mapped = imp::ToIndices(cells[i], target); })) continue;
        Check(mapped.Pixels.size() == cells[i].PixelCount(), "a cell has a pixel per pixel");
        if (!nearest)
            Check(ShowsTheImage(cells[i], mapped, palette, transparent),
                  "without --nearest a cell holds the image's own colours");
    }
    return 0;
}
