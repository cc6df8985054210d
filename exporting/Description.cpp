#include "exporting/Description.h"

#include "resources/CellChoice.h"
#include "resources/ErrorTexts.h"
#include "resources/Errors.h"
#include "resources/ResourceOutline.h"

#include <array>
#include <map>

namespace exporting {

namespace {

using nlohmann::ordered_json;

// How many pixels --info decodes in all to tell how many each cell lacks; past that the count is
// left out (null). Cells that share their record and data are counted once.
constexpr std::uint64_t kInfoDecodePixels = 16 * res::kDefaultMaxCellPixels;

// Tells the pixels each cell's data lacks, within the budget above, and counts the cells that
// lack some. Strict, a record that cannot be read fails the whole resource.
class TMissingPixels {
  public:
    explicit TMissingPixels(bool strict) : Strict(strict) {}

    const bool Strict;
    int CutCells = 0;
    int Unreadable = 0; // loop and cell records listed as errors

    ordered_json Of(const res::TResourceState& state, const res::TChosenCell& chosen) {
        const auto key = KeyOf(chosen);
        if (const auto known = Known.find(key); known != Known.end()) {
            if (known->second.is_number() && known->second.get<std::uint64_t>() > 0) ++CutCells;
            return known->second;
        }
        const bool raw = !std::holds_alternative<res::TViewCell>(chosen.Source) ||
                         !res::IsRunLength(chosen.Record->Compression);
        // A cell too large to decode says so in place of the count.
        const std::uint64_t pixels = chosen.Record->PixelCount();
        if (!raw && pixels > Left) return nullptr;
        if (!raw) Left -= pixels;
        ordered_json missing;
        try {
            missing = res::CountMissingPixels(state, chosen);
        } catch (const res::EResourceError& e) {
            missing = e.what();
        }
        Known.emplace(key, missing);
        if (missing.is_number() && missing.get<std::uint64_t>() > 0) ++CutCells;
        return missing;
    }

  private:
    using TKey = std::array<std::uint64_t, 5>;
    static TKey KeyOf(const res::TChosenCell& chosen) {
        if (const auto* v = std::get_if<res::TViewCell>(&chosen.Source))
            return {v->Width * 65536ull + v->Height, v->Compression, v->PixelsOffset,
                    v->LiteralOffset, v->RowTableOffset};
        const auto& p = std::get<res::TPicCell>(chosen.Source);
        return {p.Width * 65536ull + p.Height, 0x100, p.PixelsOffset, 0, 0};
    }

    std::uint64_t Left = kInfoDecodePixels;
    std::map<TKey, ordered_json> Known;
};

// Each cell's record values and the pixels its data lacks; a cell whose record cannot be read
// says why, in place of its values, and the other cells are listed all the same.
ordered_json CellList(const res::TResourceState& state, const res::TLoopEntry& loop,
                      TMissingPixels& missing) {
    ordered_json cells = ordered_json::array();
    for (const res::TCellEntry& cell : loop.Cells) {
        if (!cell.Error.empty()) {
            if (missing.Strict) throw res::EResourceError(std::string(cell.Error));
            ++missing.Unreadable;
            cells.push_back({{"error", cell.Error}});
            continue;
        }
        ordered_json json = CellJson(*cell.Chosen.Record);
        json["compression"] = cell.Chosen.Record->Compression;
        json["missingPixels"] = missing.Of(state, cell.Chosen);
        cells.push_back(std::move(json));
    }
    return cells;
}

ordered_json ViewInfo(const res::TResourceState& state, const res::TResourceOutline& outline,
                      TMissingPixels& missing) {
    ordered_json loops = ordered_json::array();
    for (const res::TLoopEntry& loop : outline.Loops) {
        if (!loop.Error.empty()) {
            if (missing.Strict) throw res::EResourceError(std::string(loop.Error));
            ++missing.Unreadable;
            loops.push_back({{"error", loop.Error}});
            continue;
        }
        loops.push_back({{"cells", loop.Record->Cells},
                         {"baseLoop", loop.Record->BaseLoop},
                         {"mirrored", loop.Record->Mirrored},
                         {"cellList", CellList(state, loop, missing)}});
    }
    return {{"kind", "view"},
            {"loops", std::get<res::TViewHeader>(outline.Header).Loops},
            {"maxWidth", outline.MaxWidth},
            {"maxHeight", outline.MaxHeight},
            {"loopList", std::move(loops)}};
}

ordered_json PictureInfo(const res::TResourceState& state, const res::TResourceOutline& outline,
                         TMissingPixels& missing) {
    return {{"kind", "picture"},
            {"cells", std::get<res::TPicHeader>(outline.Header).Cells},
            {"maxWidth", outline.MaxWidth},
            {"maxHeight", outline.MaxHeight},
            {"cellList", CellList(state, outline.Loops.at(0), missing)}};
}

} // namespace

ordered_json CellJson(const res::TCellRecord& record, int scale) {
    return {{"width", record.Width * scale},
            {"height", record.Height * scale},
            {"xShift", record.XShift * scale},
            {"yShift", record.YShift * scale},
            {"transparent", record.Transparent}};
}

std::string ResourceInfoJson(const res::TResourceState& state, bool strict, int* cutCells,
                             int* unreadableRecords) {
    TMissingPixels missing(strict);
    const res::TResourceOutline outline = res::DescribeResource(state);
    if (outline.Kind == res::lkNone) throw res::EResourceError(res::kNoResourceLoaded);
    const std::string json = (outline.Kind == res::lkView ? ViewInfo(state, outline, missing)
                                                          : PictureInfo(state, outline, missing))
                                 .dump();
    if (cutCells) *cutCells = missing.CutCells;
    if (unreadableRecords) *unreadableRecords = missing.Unreadable;
    return json;
}

} // namespace exporting
