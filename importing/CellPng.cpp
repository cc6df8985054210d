/*
 * Turns a PNG into a cell's content in a fixed order: read, find the scale, shrink, check the
 * size, map the colours, then derive the shifts. Each step relies on the one before, and any
 * refusal is thrown as EInputError before content is returned. The target's Record and Palette
 * must be set; Original may be null.
 */
#include "importing/CellPng.h"

#include "importing/Colours.h"
#include "importing/Images.h"
#include "importing/Texts.h"

#include <limits>

namespace imp {

namespace {

// A PNG of the cell's size, or a whole multiple of it; any other size counts as scale 1.
int ScaleOf(const TInputImage& image, const res::TCellRecord& record) {
    // Guards the remainders below against division by zero.
    if (record.Width == 0 || record.Height == 0) return 1;
    if (image.Width % record.Width != 0 || image.Height % record.Height != 0) return 1;
    const int scale = image.Width / record.Width;
    // Both directions must agree: for a 20 by 30 cell, 40 by 60 is scale 2, but 40 by 90 is scale
    // 1. An empty image divides to 0 and also counts as 1.
    return scale >= 1 && scale == image.Height / record.Height ? scale : 1;
}

} // namespace

std::int16_t ShiftOf(std::int64_t value, const std::string& cell) {
    // The check is made on the wide value, because narrowing first would hide an overflow.
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        throw EInputError(ShiftRangeText(cell));
    return static_cast<std::int16_t>(value);
}

void RequireRecordSize(const TInputImage& image, const std::string& cell) {
    if (image.Width > 0xFFFF || image.Height > 0xFFFF)
        throw EInputError(ImageTooLargeForCellText(cell, image.Width, image.Height));
}

TCellFromPng CellFromPng(std::span<const std::uint8_t> png, const TCellPngTarget& target) {
    const TInputImage read = ReadPng(png, target.MaxPixels);
    const int scale = ScaleOf(read, *target.Record);
    if (target.KeepSize && scale == 1 &&
        (read.Width != target.Record->Width || read.Height != target.Record->Height))
        throw EInputError(ImageSizeText(target.Cell, read.Width, read.Height, target.Record->Width,
                                        target.Record->Height));
    const TInputImage image = Unscaled(read, scale, target.Cell);
    // Checked after shrinking, so a PNG 80,000 wide at scale 2 passes as 40,000, and the casts to
    // 16 bits below lose nothing.
    RequireRecordSize(image, target.Cell);
    TColourTarget colours;
    colours.Palette = target.Palette;
    colours.Original = target.Original;
    colours.Transparent = target.Record->Transparent;
    colours.Nearest = target.Nearest;
    colours.NearestOption = target.NearestOption;
    colours.Cell = target.Cell;
    TIndexedCell indexed = ToIndices(image, colours);
    TCellFromPng made;
    made.Content.Width = static_cast<std::uint16_t>(image.Width);
    made.Content.Height = static_cast<std::uint16_t>(image.Height);
    made.Content.Pixels = std::move(indexed.Pixels);
    made.Warnings = std::move(indexed.Warnings);
    if (image.Grab) {
        const TGrab g = *image.Grab;
        if (g.X % scale != 0 || g.Y % scale != 0) throw EInputError(GrabScaleText(g.X, g.Y, scale));
        // The grab point is measured from the middle of the bottom edge: for a 20 by 30 cell at
        // scale 2, a grab at 24, 60 gives shifts 10 - 12 = -2 and 30 - 30 = 0.
        made.Content.XShift = ShiftOf(std::int64_t{image.Width / 2} - g.X / scale, target.Cell);
        made.Content.YShift = ShiftOf(std::int64_t{image.Height} - g.Y / scale, target.Cell);
    }
    return made;
}

} // namespace imp
