/*
 * Puts decoded cells on one sheet image, a row of the sheet for each non-empty row of cells, and
 * describes the result as JSON. BuildSheet first lays out the enlarged sizes, checks the total,
 * fills the sheet with a background index and draws the cells, then has the JSON made from the
 * finished sheet. The places form one flat list in reading order; drawing and JSON walk the same
 * rows with a running index, so the three loops must visit the cells in the same order.
 */
#include "exporting/Sheet.h"

#include "exporting/Description.h"
#include "exporting/FileError.h"
#include "exporting/Texts.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace exporting {

namespace {

using nlohmann::ordered_json;

constexpr int kGap = 1;

void Draw(res::TCellImage& sheet, const res::TCellImage& cell, const TSheetCell& at) {
    const auto width = static_cast<std::size_t>(cell.Width);
    for (int y = 0; y < cell.Height; ++y)
        std::memcpy(sheet.Pixels.get() + std::size_t(at.Y + y) * std::size_t(sheet.Width) +
                        std::size_t(at.X),
                    cell.Pixels.get() + std::size_t(y) * width, width);
}

// A cell's place on the sheet, then its record's values in sheet pixels; the place's size is
// the decoded image's, enlarged.
ordered_json PlacedCellJson(const res::TDecodedCell& f, const TSheetCell& at, int scale) {
    ordered_json json = {{"loop", f.Loop}, {"cell", f.Cell}, {"x", at.X}, {"y", at.Y}};
    json.update(CellJson(f.Record, scale));
    // Set after the update, so that the size of the place wins over any width or height from the
    // record.
    json["width"] = at.Width;
    json["height"] = at.Height;
    return json;
}

// A cell as a frame of the JSON array that sprite editors and game engines read: its name
// ("loop-L-cell-C", a picture's "cell-C"), its rectangle, how long it shows, and its size (the
// rectangle's: nothing is trimmed).
ordered_json FrameJson(const res::TDecodedCell& f, const TSheetCell& at,
                       const TSheetSettings& settings) {
    const std::string cell = "cell-" + std::to_string(f.Cell);
    return {{"filename",
             settings.Kind == "view" ? "loop-" + std::to_string(f.Loop) + "-" + cell : cell},
            {"frame", {{"x", at.X}, {"y", at.Y}, {"w", at.Width}, {"h", at.Height}}},
            {"duration", settings.DelayMs},
            {"sourceSize", {{"w", at.Width}, {"h", at.Height}}}};
}

std::string SheetJson(const std::vector<std::vector<res::TDecodedCell>>& rows, const TSheet& sheet,
                      const TSheetSettings& settings) {
    ordered_json cells = ordered_json::array();
    ordered_json frames = ordered_json::array();
    std::size_t i = 0;
    for (const auto& row : rows)
        for (const res::TDecodedCell& f : row) {
            const TSheetCell& at = sheet.Places[i++];
            cells.push_back(PlacedCellJson(f, at, settings.Scale));
            frames.push_back(FrameJson(f, at, settings));
        }
    // The scale is text in this block but a number at the top level.
    const ordered_json meta = {{"image", settings.ImageName},
                               {"size", {{"w", sheet.Image.Width}, {"h", sheet.Image.Height}}},
                               {"scale", std::to_string(settings.Scale)}};
    const ordered_json json = {{"image", settings.ImageName},
                               {"kind", settings.Kind},
                               {"width", sheet.Image.Width},
                               {"height", sheet.Image.Height},
                               {"scale", settings.Scale},
                               {"background", sheet.Background},
                               {"cells", std::move(cells)},
                               {"frames", std::move(frames)},
                               {"meta", meta}};
    return json.dump(2) + "\n";
}

// Gives the index that fills the sheet where no cell is drawn. The first cell decides for the
// whole sheet, even if later cells have another transparent index.
std::uint8_t FirstTransparent(const std::vector<std::vector<res::TDecodedCell>>& rows) {
    for (const auto& row : rows)
        if (!row.empty()) return row.front().Record.Transparent;
    return 0;
}

} // namespace

// For cells of 10x5 and 4x8 at scale 2, the first is placed at x = 0 with width 20 and the second
// at x = 21 with width 8. The sheet is then 29 wide and 16 high, and a next row starts at y = 17.
// A cell without pixels still gets a place, which keeps the list in step with the cells.
TSheetLayout LayOutSheet(const std::vector<std::vector<TCellSize>>& rows, int scale) {
    TSheetLayout layout;
    std::int64_t y = 0;
    for (const auto& row : rows) {
        // An empty row takes no height and no gap.
        if (row.empty()) continue;
        std::int64_t x = 0, rowHeight = 0;
        for (const TCellSize& cell : row) {
            const std::int64_t w = std::int64_t{cell.Width} * scale;
            const std::int64_t h = std::int64_t{cell.Height} * scale;
            layout.Places.push_back({static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                                     static_cast<int>(h)});
            // Measured before the gap is added, so no gap trails at the right edge; the height
            // below is taken the same way.
            layout.Width = std::max(layout.Width, x + w);
            rowHeight = std::max(rowHeight, h);
            x += w + kGap;
        }
        layout.Height = std::max(layout.Height, y + rowHeight);
        y += rowHeight + kGap;
    }
    return layout;
}

TSheet BuildSheet(const std::vector<std::vector<res::TDecodedCell>>& rows,
                  const TSheetSettings& settings) {
    std::vector<std::vector<TCellSize>> sizes;
    for (const auto& row : rows) {
        sizes.emplace_back();
        for (const res::TDecodedCell& f : row)
            sizes.back().push_back({f.Image.Width, f.Image.Height});
    }
    TSheetLayout layout = LayOutSheet(sizes, settings.Scale);
    // A side is 0 when there are no cells, or when a single row holds only cells without height.
    if (layout.Width == 0 || layout.Height == 0) throw EExportError(kNoPixelsForSheet);
    // The layout's totals are 64-bit, so an oversized sheet is refused here, before the casts to
    // int and the allocation below.
    RequireSize(static_cast<std::uint64_t>(layout.Width), static_cast<std::uint64_t>(layout.Height),
                settings.MaxPixels, kSheet);
    TSheet sheet;
    sheet.Background = FirstTransparent(rows);
    sheet.Image = res::TCellImage(static_cast<int>(layout.Width), static_cast<int>(layout.Height),
                                  settings.MaxPixels);
    // Gaps and the space beside or below smaller cells keep this index.
    std::memset(sheet.Image.Pixels.get(), sheet.Background, sheet.Image.PixelCount());
    sheet.Places = std::move(layout.Places);
    std::size_t i = 0;
    for (const auto& row : rows)
        for (const res::TDecodedCell& f : row) {
            const TSheetCell& at = sheet.Places[i++];
            // The index has already moved past the place of an empty cell, so skipping the drawing
            // does not shift the cells after it.
            if (!f.Image.Empty())
                WithScale(f.Image, settings.Scale, settings.MaxPixels,
                          [&](const res::TCellImage& image) { Draw(sheet.Image, image, at); });
        }
    // Comes last because the JSON reads the sheet's size, background and places.
    sheet.Json = SheetJson(rows, sheet, settings);
    return sheet;
}

} // namespace exporting
