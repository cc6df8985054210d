#include "exporting/Export.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/PaletteOut.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "exporting/Staging.h"
#include "exporting/Texts.h"
#include "exporting/Thumbnail.h"
#include "resources/ErrorTexts.h"
#include "resources/ResourceKind.h"
#include "resources/ResourceOutline.h"
#include "resources/Standalone.h"
#include "rtl/Path.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>

namespace exporting {

namespace {

using nlohmann::ordered_json;

// The shifts are signed offsets, as the sheet's JSON gives them.
ordered_json CellJson(const res::TCellRecord& c) {
    return {{"width", c.Width},   {"height", c.Height},           {"xShift", c.XShift},
            {"yShift", c.YShift}, {"transparent", c.Transparent}, {"compression", c.Compression}};
}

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

// The chosen loop, clamped to the last one; a picture's cells are its only loop.
int ChosenLoop(const TExportOptions& options, const res::TResourceState& state) {
    res::RequireSomethingToShow(state);
    return std::min(options.Loop, res::CountLoops(state) - 1);
}

void WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool force) {
    ForFile(name, [&] { WriteFileAtomically(name, bytes, force); });
}

// The bytes of -o's PNG or GIF, and the frames they were made of.
std::vector<std::uint8_t> ChosenImageBytes(const TExportOptions& options,
                                           res::TResourceState& state,
                                           std::vector<res::TDecodedCell>& frames) {
    const TOutputFormat* format = ImageFormatOf(options.Output);
    switch (format ? format->Id : TFormatId::Bmp) {
    case TFormatId::Png: {
        // Enlarged, refused before decoding; at 1:1 the decoder's own limit says it first.
        if (options.Scale > 1)
            RequireFits(WrittenSize(kUseCell, options, state), options.MaxPixels);
        frames.push_back(DecodeChosenFrame(options, state));
        const res::TDecodedCell& frame = frames.back();
        return EncodeScaledPng(frame.Image, options.Scale, options.MaxPixels, state.Palette,
                               options.Transparent ? std::optional(frame.Record.Transparent)
                                                   : std::nullopt);
    }
    case TFormatId::Gif:
        frames = DecodeAnimationFrames(options, state);
        return EncodeAnimatedGif(frames, state.Palette, GifSettingsOf(options));
    default: // a bitmap is written from the bitmap stream and never comes here; others are no image
        break;
    }
    throw EFileError(options.Output, NoFormatByNameText(ExtensionList(kUseCell | kUseAnimation)));
}

// What tells options' OnCellDecoded of each cell decoded, done counting up to all; nothing
// without options or their OnCellDecoded.
std::function<void()> CellCounter(const TExportOptions* options, std::size_t& done,
                                  std::size_t all) {
    if (!options || !options->OnCellDecoded) return {};
    return [options, &done, all] { options->OnCellDecoded(++done, all); };
}

// The rows of a sheet, refused from the records before any cell is decoded when the cells are
// too large to hold together or, with written's options, the sheet too large to write.
std::vector<std::vector<res::TDecodedCell>> DecodeRows(res::TResourceState& state,
                                                       const TExportOptions* written) {
    res::RequireSomethingToShow(state);
    const int loops = res::CountLoops(state);
    std::uint64_t pixels = 0;
    for (int l = 0; l < loops; ++l)
        pixels += LoopPixels(state, l);
    RequireHoldable(state, pixels);
    if (written) RequireFits(WrittenSize(kUseSheet, *written, state), written->MaxPixels);
    std::size_t all = 0, done = 0;
    for (int l = 0; l < loops; ++l)
        all += static_cast<std::size_t>(res::CountCells(state, l));
    std::vector<std::vector<res::TDecodedCell>> rows;
    for (int l = 0; l < loops; ++l)
        rows.push_back(DecodeLoopFrames(state, l, CellCounter(written, done, all)));
    return rows;
}

// The bitmap is written from the stream the viewer hands its image control, as it stands.
TWarnings WriteChosenBitmap(const TExportOptions& options, res::TResourceState& state) {
    std::vector<res::TDecodedCell> frames;
    const std::size_t length = ForFile(options.Resource, [&] {
        frames.push_back(res::DecodeChosenCell(state, options.Loop, options.Cell));
        return state.AssembleBitmap(frames.back().Image, state.BuildColourTable());
    });
    WriteOutput(options.Output, state.BitmapStream.Bytes().first(length), options.Force);
    TWarnings warnings;
    AddCutCells(warnings, options.Resource, state.Kind, frames);
    return warnings;
}

// Every file this run would write, checked before any work so that nothing is half done; what
// killed exports left in their folders is removed.
void RequireOutputsFree(const TExportOptions& options) {
    for (const std::string& name : OutputNames(options))
        ForFile(name, [&] { RequireFree(name, options.Force); });
    for (const std::string& name : OutputNames(options))
        RemoveLeftovers(rtl::ExtractFilePath(name));
}

// The first cell of the first loop (of a picture: its first cell), whatever the output's name.
TWarnings WriteThumbnail(const TExportOptions& options, res::TResourceState& state) {
    TExportOptions first = options;
    first.Loop = 0;
    first.Cell = 0;
    std::vector<res::TDecodedCell> frames;
    const auto bytes = ForFile(options.Resource, [&] {
        frames.push_back(DecodeChosenFrame(first, state));
        return EncodeThumbnail(frames.back(), state.Palette, options.Thumbnail);
    });
    WriteOutput(options.Output, bytes, options.Force);
    TWarnings warnings;
    AddCutCells(warnings, options.Resource, state.Kind, frames);
    return warnings;
}

} // namespace

std::string CutCellText(res::LoadedKind kind, const res::TDecodedCell& frame) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(frame.Image.Width) *
                                 static_cast<std::uint64_t>(frame.Image.Height);
    return CutCellText(kind == res::lkView ? frame.Loop : -1, frame.Cell, frame.Image.MissingPixels,
                       pixels);
}

std::string CutPaletteText(const res::TPaletteShortfall& shortfall) {
    if (shortfall.BlockCut) return kPaletteBlockCut;
    return CutPaletteText(shortfall.MissingColours, shortfall.Colours);
}

void AddCutCells(TWarnings& warnings, const std::string& file, res::LoadedKind kind,
                 const std::vector<res::TDecodedCell>& frames) {
    for (const res::TDecodedCell& f : frames)
        if (f.Image.MissingPixels > 0) warnings.push_back({file, CutCellText(kind, f)});
}

TWarnings WriteChosenImage(const TExportOptions& options, res::TResourceState& state) {
    if (options.Thumbnail > 0) return WriteThumbnail(options, state);
    const TOutputFormat* format = ImageFormatOf(options.Output);
    if (format && format->Id == TFormatId::Bmp) return WriteChosenBitmap(options, state);
    std::vector<res::TDecodedCell> frames;
    const auto bytes =
        ForFile(options.Resource, [&] { return ChosenImageBytes(options, state, frames); });
    WriteOutput(options.Output, bytes, options.Force);
    TWarnings warnings;
    AddCutCells(warnings, options.Resource, state.Kind, frames);
    return warnings;
}

TWarnings WriteSheet(const TExportOptions& options, res::TResourceState& state) {
    std::vector<std::vector<res::TDecodedCell>> rows;
    const TSheet sheet = ForFile(options.Resource, [&] {
        const TSheetSettings settings{rtl::ExtractFileName(options.Sheet),
                                      res::KindName(state.Kind), options.Scale, options.MaxPixels};
        rows = DecodeSheetRows(options, state);
        return BuildSheet(rows, settings);
    });
    const auto png = ForFile(options.Sheet, [&] {
        return EncodeIndexedPng(sheet.Image, state.Palette,
                                options.Transparent ? std::optional(sheet.Background)
                                                    : std::nullopt);
    });
    WriteOutput(options.Sheet, png, options.Force);
    const std::string json = SheetJsonName(options.Sheet);
    WriteOutput(json, {reinterpret_cast<const std::uint8_t*>(sheet.Json.data()), sheet.Json.size()},
                options.Force);
    TWarnings warnings;
    for (const auto& row : rows)
        AddCutCells(warnings, options.Resource, state.Kind, row);
    return warnings;
}

void WritePaletteOut(const TExportOptions& options, const res::TResourceState& state) {
    const auto bytes = ForFile(options.PaletteOut,
                               [&] { return EncodePaletteAs(options.PaletteOut, state.Palette); });
    WriteOutput(options.PaletteOut, bytes, options.Force);
}

const TOutputFormat* ImageFormatOf(const std::string& name) {
    return FormatFor(name, kUseCell | kUseAnimation);
}

std::string SheetJsonName(const std::string& sheet) {
    return WithExt(sheet, ".json");
}

std::vector<std::string> OutputNames(const TExportOptions& options) {
    std::vector<std::string> names;
    for (const std::string& name :
         {options.Output, options.Sheet, options.Sheet.empty() ? "" : SheetJsonName(options.Sheet),
          options.PaletteOut})
        if (!name.empty()) names.push_back(name);
    return names;
}

std::string CollidingOutput(const TExportOptions& options) {
    std::set<std::filesystem::path> seen;
    for (const std::string& name : OutputNames(options)) {
        std::error_code ec;
        std::filesystem::path path = std::filesystem::weakly_canonical(name, ec);
        if (ec) path = std::filesystem::absolute(name, ec).lexically_normal();
        if (!seen.insert(path).second) return name;
    }
    return "";
}

res::LoadedKind ResourceKindOf(const TExportOptions& options) {
    if (options.Kind) return *options.Kind;
    if (const auto kind = res::KindFromFileName(options.Resource)) return *kind;
    throw EFileError(options.Resource, kNoKindByName);
}

TWarnings LoadPalettes(const TExportOptions& options, res::TResourceState& state) {
    TWarnings warnings;
    for (const std::string& pal : options.Palettes) {
        const res::TPaletteShortfall shortfall =
            ForFile(pal, [&] { return state.LoadPalFile(pal); });
        if (shortfall.Any()) warnings.push_back({pal, CutPaletteText(shortfall)});
    }
    return warnings;
}

TWarnings LoadResource(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    state.MaxFileBytes = options.MaxFileBytes;
    const res::LoadedKind kind = ResourceKindOf(options);
    const res::TPaletteShortfall shortfall = ForFile(options.Resource, [&] {
        state.LoadResourceFile(kind, options.Resource, options.Standalone);
        return state.ApplyEmbeddedPalette();
    });
    if (!shortfall.Any()) return {};
    return {{options.Resource, CutPaletteText(shortfall)}};
}

TWarnings LoadForExport(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    TWarnings warnings = LoadPalettes(options, state);
    if (options.Resource.empty()) return warnings;
    const TWarnings own = LoadResource(options, state);
    warnings.insert(warnings.end(), own.begin(), own.end());
    return warnings;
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

res::TCellImage DecodeChosenCell(const TExportOptions& options, res::TResourceState& state) {
    return res::DecodeChosenCell(state, options.Loop, options.Cell).Image;
}

res::TDecodedCell DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state) {
    res::TDecodedCell frame = res::DecodeChosenCell(state, options.Loop, options.Cell);
    if (options.OnCellDecoded) options.OnCellDecoded(1, 1);
    return frame;
}

std::vector<res::TDecodedCell> DecodeAnimationFrames(const TExportOptions& options,
                                                     res::TResourceState& state) {
    const int loop = ChosenLoop(options, state);
    // Refused from the records, before any cell is decoded, at the size the frames are written.
    RequireHoldable(state, LoopPixels(state, loop));
    RequireFits(WrittenSize(kUseAnimation, options, state), options.MaxPixels);
    std::size_t done = 0;
    const auto all = static_cast<std::size_t>(res::CountCells(state, loop));
    std::vector<res::TDecodedCell> frames =
        DecodeLoopFrames(state, loop, CellCounter(&options, done, all));
    if (frames.empty()) throw res::EResourceError(res::ChooseCell(state, loop, 0).NothingReason);
    return frames;
}

std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(res::TResourceState& state) {
    return DecodeRows(state, nullptr);
}

std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(const TExportOptions& options,
                                                            res::TResourceState& state) {
    return DecodeRows(state, &options);
}

TGifSettings GifSettingsOf(const TExportOptions& options) {
    return {options.DelayMs, options.Transparent, options.Scale, options.MaxPixels};
}

TWrittenSize WrittenSize(TOutputUses use, const TExportOptions& options,
                         res::TResourceState& state) {
    const auto scale = static_cast<std::uint64_t>(options.Scale);
    TWrittenSize size;
    if (use == kUseAnimation) {
        size.What = kAnimation;
        size.InAll = true;
        size.Pixels = LoopPixels(state, ChosenLoop(options, state)) * scale * scale;
        return size;
    }
    if (use == kUseSheet) {
        res::RequireSomethingToShow(state);
        std::vector<std::vector<TCellSize>> rows(static_cast<std::size_t>(res::CountLoops(state)));
        for (std::size_t l = 0; l < rows.size(); ++l)
            for (int c = 0; c < res::CountCells(state, static_cast<int>(l)); ++c) {
                const res::TCellRecord r = *res::ChooseCell(state, static_cast<int>(l), c).Record;
                rows[l].push_back({r.Width, r.Height});
            }
        const TSheetLayout layout = LayOutSheet(rows, options.Scale);
        size.What = kSheet;
        size.Width = static_cast<std::uint64_t>(layout.Width);
        size.Height = static_cast<std::uint64_t>(layout.Height);
    } else if (const res::TChosenCell chosen = res::ChooseCell(state, options.Loop, options.Cell);
               chosen.Record) {
        size.Width = chosen.Record->Width * scale;
        size.Height = chosen.Record->Height * scale;
    }
    size.Pixels = size.Width * size.Height;
    return size;
}

void RequireFits(const TWrittenSize& size, std::uint64_t maxPixels) {
    if (size.Fits(maxPixels)) return;
    if (size.InAll) throw EExportError(TooLargeInAllText(size.What, size.Pixels, maxPixels));
    throw EExportError(TooLargeSizeText(size.What, size.Width, size.Height, maxPixels));
}

std::string StandaloneHintOf(const TExportOptions& options, const std::string& file,
                             const std::string& separator) {
    if (options.Standalone || options.Resource.empty() || file != options.Resource) return "";
    const std::optional<res::LoadedKind> kind =
        options.Kind ? options.Kind : res::KindFromFileName(options.Resource);
    if (!kind || !res::ReadsCleanlyAsStandalone(options.Resource, *kind, options.MaxPixels,
                                                options.MaxFileBytes))
        return "";
    return separator + kStandaloneHint;
}

namespace {

// Prints each warning as an error line; returns the exit status they give: 1 with --strict.
int ReportWarnings(const TWarnings& warnings, bool strict, std::ostream& err) {
    for (const TWarning& w : warnings)
        err << ErrorLine(w.File, w.Text) << '\n';
    return strict && !warnings.empty() ? 1 : 0;
}

void Append(TWarnings& to, const TWarnings& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Whether error says that the resource has no image to give (no loops, no cells, no pixels): the
// errors that a standalone file read without its prefix gives.
bool SaysNothingToExport(const EFileError& error) {
    const std::string text = error.what();
    for (const char* nothing : {res::kViewHasNoLoops, res::kLoopHasNoCells, res::kPictureHasNoCells,
                                kCellHasNoPixels, kNoPixelsForSheet, kNoCellsToAnimate})
        if (text == nothing) return true;
    return false;
}

int RunOnce(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    TWarnings warnings;
    try {
        RequireOutputsFree(options);
        res::TResourceState state;
        warnings = LoadForExport(options, state);
        if (options.Info) {
            int cut = 0, unreadable = 0;
            out << ForFile(options.Resource, [&] {
                return ResourceInfoJson(state, options.Strict, &cut, &unreadable);
            }) << '\n';
            if (unreadable > 0)
                warnings.push_back({options.Resource, UnreadableRecordsText(unreadable)});
            if (cut > 0) warnings.push_back({options.Resource, CutCellsText(cut)});
            return ReportWarnings(warnings, options.Strict, err);
        }
        if (!options.Output.empty()) Append(warnings, WriteChosenImage(options, state));
        if (!options.Sheet.empty()) Append(warnings, WriteSheet(options, state));
        if (!options.PaletteOut.empty()) WritePaletteOut(options, state);
        return ReportWarnings(warnings, options.Strict, err);
    } catch (const EFileError& e) {
        ReportWarnings(warnings, options.Strict, err);
        const std::string hint =
            SaysNothingToExport(e) ? StandaloneHintOf(options, e.File, "; ") : "";
        err << ErrorLine(e.File, e.what() + hint) << '\n';
        return 1;
    }
}

// What a thumbnailer needs to know of one reading of the resource: how many cell records it has,
// and whether it is whole (every record readable) with a first cell, the thumbnail's, of pixels.
struct TReading {
    int Cells = 0;
    bool WholeWithThumbnail = false;
};

bool WholeWithThumbnail(const res::TResourceOutline& outline) {
    if (outline.FirstError() || outline.Loops.empty() || outline.Loops[0].Cells.empty())
        return false;
    const res::TChosenCell& first = outline.Loops[0].Cells[0].Chosen;
    return first.Record && first.Record->PixelCount() > 0;
}

// The resource read with the prefix or without, under options' file limit; nothing when its data
// cannot be read that way. The description reads the state as it is walked, so it is walked
// here, while the state lives.
std::optional<TReading> ReadingOf(const TExportOptions& options, bool prefixed) {
    res::TResourceState state;
    state.MaxFileBytes = options.MaxFileBytes;
    try {
        state.LoadResourceFile(ResourceKindOf(options), options.Resource, prefixed);
        const res::TResourceOutline outline = res::DescribeResource(state);
        return TReading{outline.CellCount(), WholeWithThumbnail(outline)};
    } catch (const res::EResourceError&) {
        return std::nullopt;
    }
}

// A thumbnailer meets files with and without the standalone prefix. The prefixed reading is
// taken only where the plain one has no cell record to show (its header or records cannot be
// read, or it has no cells) and the prefixed one is whole with a first cell of pixels. A file
// that reads plainly is never read another way, whatever then becomes of its thumbnail (a cell
// of no pixels or over the limit, an output that cannot be written); a file that cannot be
// opened or read at all is reported as read plainly.
bool ThumbnailWantsPrefix(const TExportOptions& options) {
    try {
        const auto plain = ReadingOf(options, false);
        if (plain && plain->Cells > 0) return false;
        const auto prefixed = ReadingOf(options, true);
        return prefixed && prefixed->WholeWithThumbnail;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    if (options.Thumbnail == 0 || options.Standalone) return RunOnce(options, out, err);
    TExportOptions chosen = options;
    chosen.Standalone = ThumbnailWantsPrefix(options);
    return RunOnce(chosen, out, err);
}

} // namespace exporting
