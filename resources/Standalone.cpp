/*
 * Judges whether loaded bytes form a consistent view or picture, and from that guesses whether a
 * file has a prefix to skip. The checks work on the outline that DescribeResource builds from a
 * state: its kind picks the view or picture test, which compares header sizes and table places
 * before CellsInside goes through the cells. GuessStandalone loads the file into a fresh state for
 * each reading and turns to the prefixed one only when the plain one is refused.
 */
#include "resources/Standalone.h"

#include "resources/CellChoice.h"
#include "resources/RecordSizes.h"
#include "resources/ResourceOutline.h"

namespace res {

namespace {

// Whether a cell's raw pixels lie wholly inside data of size bytes.
template <typename TSource> bool RawPixelsInside(const TSource& c, std::uint64_t size) {
    // The operands are widened to 64 bits so that a large offset cannot wrap round to a small end.
    // A 20 by 10 cell at offset 100 ends at 300, so it fits in 300 bytes but not in 299.
    return std::uint64_t{c.PixelsOffset} + std::uint64_t{c.Width} * c.Height <= size;
}

// The unnamed flag only keeps the signature equal to the view overload's, so that CellsInside can
// call either one.
bool CellInside(const TPicCell& c, std::uint64_t size, bool) {
    return RawPixelsInside(c, size);
}

// Raw pixels whole, or the run-length streams' starts and the whole row table. A cell of any
// other compression has no data that reading locates: it passes unless known compressions are
// asked for.
bool CellInside(const TViewCell& c, std::uint64_t size, bool knownCompressions) {
    if (c.Compression == ccRaw) return RawPixelsInside(c, size);
    if (!IsRunLength(c.Compression)) return !knownCompressions;
    // The control stream needs at least one byte, hence the strict bound, while literals may start
    // right at the end, as an empty stream. A row table takes 8 bytes a row: 10 rows at offset 200
    // need 280 bytes.
    return c.PixelsOffset < size && c.LiteralOffset <= size &&
           (c.RowTableOffset == 0 || std::uint64_t{c.RowTableOffset} + 8ull * c.Height <= size);
}

bool PaletteInside(std::uint32_t offset, std::uint64_t size) {
    return offset == 0 || offset < size;
}

// Every record read and every cell's data inside, with a cell at least.
template <typename TSource>
bool CellsInside(const TResourceOutline& outline, std::uint64_t size, bool knownCompressions) {
    if (outline.FirstError()) return false;
    for (const TLoopEntry& loop : outline.Loops)
        for (const TCellEntry& cell : loop.Cells)
            if (!CellInside(std::get<TSource>(cell.Chosen.Source), size, knownCompressions))
                return false;
    // Without cells the loop above refuses nothing, so the count has to.
    return outline.CellCount() > 0;
}

bool ViewSound(const TResourceOutline& outline, std::uint64_t size, bool knownCompressions) {
    const auto* h = std::get_if<TViewHeader>(&outline.Header);
    if (!h || h->LoopRecordSize < kViewLoopSize || h->CellRecordSize < kViewCellRleSize ||
        h->LoopTable + 2u < kViewHeaderSize || !PaletteInside(h->PalOffset, size))
        return false;
    if (outline.FirstError()) return false;
    // A loop without cells never uses its table offset, so that offset is not held against it.
    // Record is dereferenced only after FirstError has been ruled out.
    for (const TLoopEntry& loop : outline.Loops)
        if (loop.Record->Cells > 0 && loop.Record->CellTable < kViewHeaderSize) return false;
    return CellsInside<TViewCell>(outline, size, knownCompressions);
}

bool PictureSound(const TResourceOutline& outline, std::uint64_t size, bool knownCompressions) {
    const auto* h = std::get_if<TPicHeader>(&outline.Header);
    if (!h || h->CellRecordSize < kPicCellSize || h->CellTable < kPicHeaderSize ||
        !PaletteInside(h->PalOffset, size))
        return false;
    return CellsInside<TPicCell>(outline, size, knownCompressions);
}

// WellFormed, with or without its demand for known compressions.
bool Sound(const TResourceState& state, bool knownCompressions) {
    if (!state.FileData) return false;
    try {
        const std::uint64_t size = state.FileData->size();
        const TResourceOutline outline = DescribeResource(state);
        if (outline.Kind == lkView) return ViewSound(outline, size, knownCompressions);
        if (outline.Kind == lkPicture) return PictureSound(outline, size, knownCompressions);
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool WellFormed(const TResourceState& state) {
    return Sound(state, true);
}

bool PlainReadingStands(const TResourceState& plain) {
    try {
        // One cell record is enough here, even if its pixel data lies outside the file.
        return DescribeResource(plain).CellCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool PrefixedReadingFits(const TResourceState& prefixed) {
    if (!Sound(prefixed, false)) return false;
    try {
        const TResourceOutline outline = DescribeResource(prefixed);
        if (outline.Loops.empty() || outline.Loops[0].Cells.empty()) return false;
        const TCellEntry first = outline.Loops[0].Cells[0];
        return first.Chosen.Record && first.Chosen.Record->PixelCount() > 0 &&
               first.Chosen.Record->PixelCount() <= prefixed.MaxCellPixels;
    } catch (const std::exception&) {
        return false;
    }
}

bool GuessStandalone(const std::string& file, LoadedKind kind, std::uint64_t maxCellPixels,
                     std::uint64_t maxFileBytes) {
    const auto reading = [&](bool prefixed, bool (*accepted)(const TResourceState&)) {
        try {
            TResourceState state;
            state.MaxCellPixels = maxCellPixels;
            state.MaxFileBytes = maxFileBytes;
            state.LoadResourceFile(kind, file, prefixed);
            return accepted(state);
        } catch (const std::exception&) {
            return false;
        }
    };
    // The file is loaded a second time only if the plain reading fails. A file that fails to load
    // fails both readings, which gives false.
    return !reading(false, PlainReadingStands) && reading(true, PrefixedReadingFits);
}

} // namespace res
