/*
 * Loads palettes and a resource into a state as the options ask, then writes images, sheets and
 * palettes made from that state. Loading has to come first, since the writers only read what the
 * state holds. Output bytes are made in full before their file is written, and ForFile ties an
 * error to the file being worked on. Data that merely ends early does not stop an export: it comes
 * back as warnings, each with its file's name.
 */
#include "exporting/Export.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "resources/ResourceKind.h"
#include "resources/Standalone.h"
#include "rtl/Path.h"

#include <filesystem>
#include <optional>
#include <set>

namespace exporting {

namespace {

void WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool force) {
    ForFile(name, [&] { WriteFileAtomically(name, bytes, force); });
}

// Writes the bytes that make makes of the resource (errors name the resource) to output; a
// warning for each cell decoded whose data ended early.
template <typename F>
TWarnings WriteMade(const TExportOptions& options, const res::TResourceState& state,
                    const std::string& output, F&& make) {
    std::vector<res::TDecodedCell> decoded;
    // make fills decoded as it works. The frames are kept past the write because their
    // MissingPixels become the warnings, which are returned only once the output is written.
    const auto bytes = ForFile(options.Resource, [&] { return make(decoded); });
    WriteOutput(output, bytes, options.Force);
    TWarnings warnings;
    AddCutCells(warnings, options.Resource, state.Kind, decoded);
    return warnings;
}

} // namespace

std::string CutCellText(res::LoadedKind kind, const res::TDecodedCell& frame) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(frame.Image.Width) *
                                 static_cast<std::uint64_t>(frame.Image.Height);
    // A picture's cells belong to no numbered loop, so -1 is passed in place of one.
    return CutCellText(kind == res::lkView ? frame.Loop : -1, frame.Cell, frame.Image.MissingPixels,
                       pixels);
}

std::string CutPaletteText(const res::TPaletteShortfall& shortfall) {
    // A cut block is reported by itself, whatever the colour counts say.
    if (shortfall.BlockCut) return kPaletteBlockCut;
    return CutPaletteText(shortfall.MissingColours, shortfall.Colours);
}

void AddCutCells(TWarnings& warnings, const std::string& file, res::LoadedKind kind,
                 const std::vector<res::TDecodedCell>& frames) {
    for (const res::TDecodedCell& f : frames)
        if (f.Image.MissingPixels > 0) warnings.push_back({file, CutCellText(kind, f)});
}

TWarnings WriteChosenImage(const TExportOptions& options, res::TResourceState& state) {
    return WriteMade(options, state, options.Output, [&](std::vector<res::TDecodedCell>& decoded) {
        return options.Thumbnail > 0 ? ThumbnailBytes(options, state, decoded)
                                     : ChosenImageBytes(options, state, decoded);
    });
}

TWarnings WriteSheet(const TExportOptions& options, res::TResourceState& state) {
    std::vector<std::vector<res::TDecodedCell>> rows;
    // The PNG and its JSON are both made before either is written, so an error while making them
    // leaves both outputs as they were.
    const TSheetBytes sheet = ForFile(options.Resource, [&] {
        return SheetBytes(options, rtl::ExtractFileName(options.Sheet), state, rows);
    });
    WriteOutput(options.Sheet, sheet.Png, options.Force);
    WriteOutput(SheetJsonName(options.Sheet),
                {reinterpret_cast<const std::uint8_t*>(sheet.Json.data()), sheet.Json.size()},
                options.Force);
    TWarnings warnings;
    for (const auto& row : rows)
        AddCutCells(warnings, options.Resource, state.Kind, row);
    return warnings;
}

void WritePaletteOut(const TExportOptions& options, const res::TResourceState& state) {
    const auto bytes =
        ForFile(options.PaletteOut, [&] { return PaletteBytes(options.PaletteOut, state); });
    WriteOutput(options.PaletteOut, bytes, options.Force);
}

std::string SheetJsonName(const std::string& sheet) {
    return WithExt(sheet, ".json");
}

std::vector<std::string> OutputNames(const TExportOptions& options) {
    std::vector<std::string> names;
    // The order is image, sheet, sheet JSON, palette, and names not given are dropped. Without a
    // sheet, SheetJsonName is not called, so no JSON name is listed for it.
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
        // Spellings of one path have to compare equal: with "out.png" as Output and "./out.png" as
        // PaletteOut, both become the same path and the second is returned as given.
        // weakly_canonical also takes files that do not exist yet; where it fails, the absolute
        // path is normalised by its text alone.
        std::filesystem::path path = std::filesystem::weakly_canonical(name, ec);
        if (ec) path = std::filesystem::absolute(name, ec).lexically_normal();
        if (!seen.insert(path).second) return name;
    }
    return "";
}

res::LoadedKind ResourceKindOf(const TExportOptions& options) {
    // A kind given in the options wins over the file name, which is consulted only without one.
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
    // Both limits are set before the load, so that they already hold while the file is read.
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
    // Set here as well as in LoadResource, which is not reached when only palettes are given.
    state.MaxCellPixels = options.MaxPixels;
    // Palette files go first and the resource's embedded palette is applied after them; swapping
    // the two would change which is applied last. The warnings keep the same order.
    TWarnings warnings = LoadPalettes(options, state);
    if (options.Resource.empty()) return warnings;
    const TWarnings own = LoadResource(options, state);
    warnings.insert(warnings.end(), own.begin(), own.end());
    return warnings;
}

std::string StandaloneHintOf(const TExportOptions& options, const std::string& file,
                             const std::string& separator) {
    if (options.Standalone || options.Resource.empty() || file != options.Resource) return "";
    // Chosen as in ResourceKindOf, except that an unknown kind gives no hint instead of throwing.
    const std::optional<res::LoadedKind> kind =
        options.Kind ? options.Kind : res::KindFromFileName(options.Resource);
    if (!kind ||
        !res::GuessStandalone(options.Resource, *kind, options.MaxPixels, options.MaxFileBytes))
        return "";
    return separator + kStandaloneHint;
}

} // namespace exporting
