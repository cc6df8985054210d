/*
 * Turns the text of a sheet's JSON into a checked TSheetJson, then cuts the sheet's image into one
 * unscaled image per listed cell. ReadSheetJson parses the text and reads the sheet's size and
 * scale before its cells, whose limits depend on them. A key that is missing, of the wrong type or
 * out of range ends the read with an EInputError, so no partly filled sheet is returned.
 * CutSheetCells relies on those checks and adds two of its own, on the image's size and the total
 * of pixels, before it cuts.
 */
#include "importing/SheetJson.h"

#include "importing/Texts.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace imp {

namespace {

using nlohmann::json;

// The largest enlargement the exporter writes.
constexpr int kMaxScale = 16;
constexpr std::int64_t kMaxSide = 65535;
// 32768 × 16 = 524288 either way, whatever the sheet's own scale.
constexpr std::int64_t kMaxSheetShift = 32768LL * kMaxScale;

json Parse(std::span<const std::uint8_t> text) {
    // Throwing stops the parse at the first level too deep, where returning false would only
    // discard the value. EInputError is no json::exception, so the catch below lets it through
    // with its own text.
    const json::parser_callback_t depthCheck = [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxJsonDepth) throw EInputError(JsonTooDeepText(kMaxJsonDepth));
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), depthCheck);
    } catch (const json::exception& e) {
        throw EInputError(JsonErrorText(e.what()));
    }
}

std::int64_t WholeNumber(const json& object, const char* key, const std::string& path,
                         std::int64_t least, std::int64_t most) {
    const std::string expected =
        "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    const auto at = object.find(key);
    if (at == object.end() || !at->is_number_integer())
        throw EInputError(SheetKeyText(path + key, expected));
    // An unsigned value above the signed range is clamped, since a plain get would turn 2^63 into
    // a negative number. The clamped value still fails the check below, as no caller's limit
    // exceeds an int's.
    const std::int64_t value =
        at->is_number_unsigned() &&
                at->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()}
            ? std::numeric_limits<std::int64_t>::max()
            : at->get<std::int64_t>();
    if (value < least || value > most) throw EInputError(SheetKeyText(path + key, expected));
    return value;
}

std::string Text(const json& object, const char* key) {
    const auto at = object.find(key);
    if (at == object.end() || !at->is_string()) throw EInputError(SheetKeyText(key, "a string"));
    return at->get<std::string>();
}

TSheetEntry Entry(const json& cell, int index, const TSheetJson& sheet) {
    const std::string path = "cells[" + std::to_string(index) + "].";
    if (!cell.is_object()) throw EInputError(SheetKeyText(path, "an object"));
    const auto number = [&](const char* key, std::int64_t least, std::int64_t most) {
        return static_cast<int>(WholeNumber(cell, key, path, least, most));
    };
    TSheetEntry e;
    e.Loop = number("loop", 0, 255);
    e.Cell = number("cell", 0, kMaxSide);
    e.X = number("x", 0, std::numeric_limits<int>::max());
    e.Y = number("y", 0, std::numeric_limits<int>::max());
    e.Width = number("width", 0, kMaxSide * sheet.Scale);
    e.Height = number("height", 0, kMaxSide * sheet.Scale);
    e.XShift = number("xShift", -kMaxSheetShift, kMaxSheetShift);
    e.YShift = number("yShift", -kMaxSheetShift, kMaxSheetShift);
    e.Transparent = static_cast<std::uint8_t>(number("transparent", 0, 255));
    // Summed in 64 bits: x and width each fit an int, but 2147483647 + 1 would not.
    if (std::int64_t{e.X} + e.Width > sheet.Width || std::int64_t{e.Y} + e.Height > sheet.Height)
        throw EInputError(
            OutsideSheetText(index, e.X, e.Y, e.Width, e.Height, sheet.Width, sheet.Height));
    // Each scale × scale block becomes one pixel, so at scale 3 a width of 9 passes and 10 is
    // refused; 0 passes at any scale.
    if (e.Width % sheet.Scale != 0 || e.Height % sheet.Scale != 0)
        throw EInputError(SheetKeyText(path + "width, height", "whole multiples of the scale " +
                                                                   std::to_string(sheet.Scale)));
    return e;
}

} // namespace

TSheetJson ReadSheetJson(std::span<const std::uint8_t> text) {
    const json root = Parse(text);
    if (!root.is_object()) throw EInputError(SheetKeyText("the JSON", "an object"));
    TSheetJson sheet;
    sheet.Image = Text(root, "image");
    sheet.Kind = Text(root, "kind");
    if (sheet.Kind != "view" && sheet.Kind != "picture")
        throw EInputError(SheetKeyText("kind", "\"view\" or \"picture\""));
    sheet.Width =
        static_cast<int>(WholeNumber(root, "width", "", 1, std::numeric_limits<int>::max()));
    sheet.Height =
        static_cast<int>(WholeNumber(root, "height", "", 1, std::numeric_limits<int>::max()));
    sheet.Scale = static_cast<int>(WholeNumber(root, "scale", "", 1, kMaxScale));
    const auto cells = root.find("cells");
    if (cells == root.end() || !cells->is_array())
        throw EInputError(SheetKeyText("cells", "an array"));
    for (std::size_t i = 0; i < cells->size(); ++i)
        sheet.Cells.push_back(Entry((*cells)[i], static_cast<int>(i), sheet));
    return sheet;
}

std::vector<TInputImage> CutSheetCells(const TInputImage& image, const TSheetJson& json,
                                       std::uint64_t maxPixels) {
    // Entry checked the rectangles against the JSON's size, so they are sure to lie inside the
    // image only if both sizes agree.
    if (image.Width != json.Width || image.Height != json.Height)
        throw EInputError(SheetSizeText(image.Width, image.Height, json.Width, json.Height));
    // Counted at the sheet's scale and once per entry: two cells over the same 100 × 100 area
    // count 20000.
    std::uint64_t pixels = 0;
    for (const TSheetEntry& e : json.Cells)
        pixels += static_cast<std::uint64_t>(e.Width) * static_cast<std::uint64_t>(e.Height);
    if (pixels > maxPixels) throw EInputError(SheetCellsTooLargeText(pixels, maxPixels));
    const bool view = json.Kind == "view";
    std::vector<TInputImage> cells;
    cells.reserve(json.Cells.size());
    // Loop -1 makes CellLabel leave the loop out of a picture's labels.
    for (const TSheetEntry& e : json.Cells)
        cells.push_back(Unscaled(Crop(image, e.X, e.Y, e.Width, e.Height), json.Scale,
                                 CellLabel(view ? e.Loop : -1, e.Cell)));
    return cells;
}

} // namespace imp
