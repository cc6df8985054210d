#pragma once

// What every fuzz target shares: the input split into data and option bytes, an in-memory file
// that the checked file layer can open by name, and the checks that turn a broken rule into a
// crash the fuzzer reports.

#include "resources/ResourceState.h"
#include "rtl/IoError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzing {

// The input's bytes, from which option bytes are taken off the end; an input too short for an
// option leaves it 0 and keeps its bytes as data.
class TFuzzInput {
  public:
    TFuzzInput(const std::uint8_t* data, std::size_t size) : Bytes(data, size) {}

    std::uint8_t TakeTail() {
        if (Bytes.empty()) return 0;
        const std::uint8_t b = Bytes.back();
        Bytes = Bytes.first(Bytes.size() - 1);
        return b;
    }
    std::uint32_t TakeTail32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | TakeTail();
        return v;
    }
    // The first n bytes (fewer if there are fewer), which leave the data.
    std::span<const std::uint8_t> TakeHead(std::size_t n) {
        const auto head = Bytes.first(n < Bytes.size() ? n : Bytes.size());
        Bytes = Bytes.subspan(head.size());
        return head;
    }
    std::span<const std::uint8_t> Rest() const { return Bytes; }

  private:
    std::span<const std::uint8_t> Bytes;
};

// Fills entry e as a plain reading of a colour record at offset at of d says: a flag byte first
// when withFlag (else the default flag), then red, green and blue; a byte past the end of d
// leaves what the entry held.
void ExpectedEntry(std::span<const std::uint8_t> d, std::uint64_t at, bool withFlag,
                   std::uint8_t defaultFlag, res::TPalEntry& e);

// A palette whose every byte differs from its neighbours, so that any write shows.
res::TPalette PatternPalette();
bool SamePalette(const res::TPalette& a, const res::TPalette& b);

// Ends the run with a message when a rule the decoders promise does not hold.
void Check(bool condition, const char* rule);

// Runs one step as the viewer would: an error that a hostile file may cause (data outside the
// file, a cell too large, an I/O error) ends the step; anything else escapes and is a finding.
template <typename F> bool Step(F&& step) {
    try {
        step();
        return true;
    } catch (const res::EResourceError&) {
        return false;
    } catch (const rtl::EInOutError&) {
        return false;
    }
}

// Cells larger than this are refused while fuzzing, so that one input stays fast.
inline constexpr std::uint64_t kFuzzMaxCellPixels = 1u << 18;

// Decodes the cells of one input as the viewer shows them, until its budget is spent: a view of
// 255 loops of 255 large cells would otherwise take seconds per input. A cell costs its pixels,
// each row as much as 32 pixels (a row is a loop turn in the decoder and in the bitmap), and
// itself, so that cells 0 pixels wide and many rows high count too.
class TPixelBudget {
  public:
    bool Spend(std::uint16_t width, std::uint16_t height) {
        const std::uint64_t cost = (std::uint64_t{width} + 32) * (std::uint64_t{height} + 1);
        if (cost > Left) return false;
        Left -= cost;
        return true;
    }

    // Reading one record costs as much as one row: a picture of 65535 cell records would
    // otherwise take a tenth of a second to walk.
    bool SpendRecord() { return Spend(0, 0); }

  private:
    std::uint64_t Left = 1u << 17;
};

// Checks that decoding image took work in proportion to its pixels and the held data's bytes: a
// path that revisits the same bytes row after row breaks this long before it times out.
void CheckDecodingWork(const res::TResourceState& state, const res::TCellImage& image);

// Assembles the bitmap of image and checks its layout against the pixels.
void AssembleAndCheck(res::TResourceState& state, const res::TCellImage& image,
                      const res::TColourTable& colours);

} // namespace fuzzing
