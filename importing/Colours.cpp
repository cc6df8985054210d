/*
 * Maps an image's pixels to palette indices. ToIndices first tries to keep an indexed image's own
 * indices; failing that, it builds a TMatcher and looks up each opaque pixel by exact colour, then
 * by nearest colour if the target allows it. Nearness is the straight-line distance in the Oklab
 * colour space, where equal steps look roughly equal to the eye. Misses are gathered over the
 * whole image, so that the error or warning at the end can give their total.
 */
#include "importing/Colours.h"

#include "importing/Texts.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace imp {

namespace {

struct TLab {
    double L = 0, A = 0, B = 0;
};

double Linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    // Undoes the sRGB curve, since Oklab starts from linear light: channel 10 (0.039) takes the
    // straight part, channel 11 (0.043) the power part.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TLab Oklab(TRgba c) {
    const double r = Linear(c.Red), g = Linear(c.Green), b = Linear(c.Blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double Distance(const TLab& a, const TLab& b) {
    return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.A - b.A) * (a.A - b.A) +
                     (a.B - b.B) * (a.B - b.B));
}

// Alpha is left out, so colours that differ only in alpha share a key: 255, 128, 0 gives 0xFF8000.
std::uint32_t Key(TRgba c) {
    return std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
}

TRgba EntryColour(const res::TPalette& palette, int i) {
    const res::TPalEntry& e = palette[static_cast<std::size_t>(i)];
    return {e.Red, e.Green, e.Blue, 255};
}

// Whether every index the image's opaque pixels use has the palette's colour.
bool TakenAsItIs(const TInputImage& image, const res::TPalette& palette) {
    // Only indices in use matter; an unused entry may differ from the palette without forcing a
    // remap.
    std::array<bool, 256> used{};
    for (std::size_t i = 0; i < image.PixelCount(); ++i)
        if (!image.ClearAt(i)) used[image.Indices[i]] = true;
    for (int i = 0; i < 256; ++i) {
        if (!used[static_cast<std::size_t>(i)]) continue;
        TRgba c = image.Palette[static_cast<std::size_t>(i)];
        // EntryColour always has alpha 255, so the image's alpha is levelled to compare red, green
        // and blue alone.
        c.Alpha = 255;
        if (c != EntryColour(palette, i)) return false;
    }
    return true;
}

struct TNearest {
    int Index = 0;
    double Distance = 0;
};

class TMatcher {
  public:
    explicit TMatcher(const TColourTarget& target) : Target(target) {
        for (int i = 0; i < 256; ++i) {
            const TRgba c = EntryColour(*target.Palette, i);
            Labs[static_cast<std::size_t>(i)] = Oklab(c);
            // Palettes may repeat a colour. Going up through the indices keeps each list sorted:
            // if 3 and 9 match, the list is 3, 9 and its front is 3.
            auto& at = ByColour[Key(c)];
            if (at.empty() || at.back() != i) at.push_back(static_cast<std::uint8_t>(i));
        }
    }

    // The indices of an exact colour, lowest first; null where none has it.
    const std::vector<std::uint8_t>* Exact(TRgba c) const {
        const auto at = ByColour.find(Key(c));
        return at == ByColour.end() ? nullptr : &at->second;
    }

    // The entry nearest to c other than the transparent colour (the lowest of equals).
    TNearest Nearest(TRgba c) {
        if (const auto at = NearestCache.find(Key(c)); at != NearestCache.end()) return at->second;
        const TLab lab = Oklab(c);
        TNearest best{-1, 0};
        for (int i = 0; i < 256; ++i) {
            // An opaque pixel matched to this index would turn transparent. At least 255 entries
            // remain, so an index is always found.
            if (i == Target.Transparent) continue;
            const double d = Distance(lab, Labs[static_cast<std::size_t>(i)]);
            // The strict comparison keeps the lower index when two entries are equally near.
            if (best.Index < 0 || d < best.Distance) best = {i, d};
        }
        NearestCache[Key(c)] = best;
        return best;
    }

  private:
    // Held by reference, so the target must outlive the matcher.
    const TColourTarget& Target;
    std::array<TLab, 256> Labs{};
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> ByColour;
    std::unordered_map<std::uint32_t, TNearest> NearestCache;
};

// The original cell's index at pixel i when the image has the original's size.
int OriginalAt(const TColourTarget& target, const TInputImage& image, std::size_t i) {
    const res::TCellImage* o = target.Original;
    // The same i names the same pixel only when both sizes agree; -1 tells the caller there is no
    // index to keep.
    if (!o || o->Width != image.Width || o->Height != image.Height) return -1;
    return o->Pixels[i];
}

// First means something only when Count is above 0, and Worst is updated only while nearest
// colours are being taken.
struct TMisses {
    std::uint64_t Count = 0;
    std::size_t First = 0;
    double Worst = 0;
};

std::string Fixed3(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

double ColourDistance(TRgba a, TRgba b) {
    return Distance(Oklab(a), Oklab(b));
}

TIndexedCell ToIndices(const TInputImage& image, const TColourTarget& target) {
    const res::TPalette& palette = *target.Palette;
    TIndexedCell out;
    out.Pixels.resize(image.PixelCount());
    if (image.Indexed && TakenAsItIs(image, palette)) {
        for (std::size_t i = 0; i < out.Pixels.size(); ++i)
            out.Pixels[i] = image.ClearAt(i) ? target.Transparent : image.Indices[i];
        return out;
    }
    TMatcher matcher(target);
    TMisses misses;
    for (std::size_t i = 0; i < out.Pixels.size(); ++i) {
        if (image.ClearAt(i)) {
            out.Pixels[i] = target.Transparent;
            continue;
        }
        const TRgba c = image.ColourAt(i);
        if (const std::vector<std::uint8_t>* exact = matcher.Exact(c)) {
            const int original = OriginalAt(target, image, i);
            // Keeps the cell's own index among repeated colours: if 3 and 9 are the same colour
            // and the pixel was 9, it stays 9 instead of becoming 3.
            const bool keep = original >= 0 && Key(EntryColour(palette, original)) == Key(c);
            out.Pixels[i] = keep ? static_cast<std::uint8_t>(original) : exact->front();
            continue;
        }
        if (misses.Count++ == 0) misses.First = i;
        // The pixel is left at 0, but that result is never returned: the loop goes on only to
        // count misses, and the error below follows.
        if (!target.Nearest) continue;
        const TNearest nearest = matcher.Nearest(c);
        out.Pixels[i] = static_cast<std::uint8_t>(nearest.Index);
        misses.Worst = std::max(misses.Worst, nearest.Distance);
    }
    if (misses.Count > 0 && !target.Nearest) {
        const TRgba c = image.ColourAt(misses.First);
        const TNearest nearest = matcher.Nearest(c);
        const TRgba n = EntryColour(palette, nearest.Index);
        const auto width = static_cast<std::size_t>(image.Width);
        // The pixel number becomes a column and row: at width 20, pixel 47 is column 7, row 2.
        throw EInputError(NotInPaletteText(
            target.Cell, misses.Count, static_cast<int>(misses.First % width),
            static_cast<int>(misses.First / width), HexColour(c.Red, c.Green, c.Blue),
            nearest.Index, HexColour(n.Red, n.Green, n.Blue), target.NearestOption));
    }
    // Reached by an indexed image whose used entries did not line up with the palette, although
    // every opaque colour was found in it.
    if (image.Indexed && misses.Count == 0) out.Warnings.push_back(ReorderedText(target.Cell));
    if (misses.Count > 0)
        out.Warnings.push_back(NearestText(target.Cell, misses.Count, Fixed3(misses.Worst)));
    return out;
}

} // namespace imp
