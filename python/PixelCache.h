#pragma once
// The decoded pixels that an opened resource keeps for Python: the cells asked for last, so
// that asking a cell's pixels again hands out the same bytes object instead of decoding it anew.
//
// Memory bound: at most Budget pixels in at most kMaxCells objects together, and a cell of more
// pixels than Budget alone (kept until the next cell is decoded). Room is made before a cell is
// decoded, so the kept cells and the cell at hand never hold more than the larger of Budget and
// that cell. Touching every cell of a file thus costs no more than its largest cell, whatever
// the file claims; the count bound keeps the objects' own overhead small for files of many tiny
// cells.
//
// Kept small on purpose: memory that is freed and taken again at once stays with the process,
// while a large amount given back at the end of each file is faulted in again for the next,
// which costs more than the decoding itself. Touched only with the interpreter lock held.

#include <array>
#include <cstdint>
#include <pybind11/pybind11.h>

namespace python {

class TPixelCache {
  public:
    // A cell's place: loop << 32 | index.
    using TKey = std::uint64_t;

    static constexpr std::uint64_t kBudgetPixels = 256 * 1024;
    static constexpr std::size_t kMaxCells = 64;

    // Keeps at most budget pixels together (the smaller of it and kBudgetPixels).
    explicit TPixelCache(std::uint64_t budget);

    static TKey KeyOf(int loop, int index) {
        return TKey(std::uint32_t(loop)) << 32 | std::uint32_t(index);
    }

    // The pixels kept for key (a bytes object), or a null handle.
    pybind11::object Find(TKey key) const;

    // The pixels kept for key, else those that decode() makes for a cell of pixelCount pixels,
    // which are then kept; room is made for them before decode() runs. decode() may release the
    // interpreter lock: what others keep meanwhile is dropped first, as the oldest.
    template <typename F> pybind11::bytes PixelsOf(TKey key, std::uint64_t pixelCount, F&& decode) {
        if (pybind11::object found = Find(key))
            return pybind11::reinterpret_borrow<pybind11::bytes>(found);
        MakeRoom(pixelCount);
        const std::uint64_t keptBefore = KeptEver;
        const std::uint64_t clearedBefore = Cleared;
        pybind11::bytes pixels = decode();
        // Pixels of a resource that was edited meanwhile are handed out, not kept.
        if (Cleared != clearedBefore) return pixels;
        if (KeptEver == keptBefore || !Find(key)) Keep(key, pixelCount, pixels);
        return pixels;
    }

    // Drops every cell kept: the resource's cells changed.
    void Clear();

  private:
    struct TEntry {
        TKey Key = 0;
        std::uint64_t PixelCount = 0;
        pybind11::object Pixels; // a bytes object
    };

    // Drops the oldest until a cell of pixelCount pixels fits beside the rest, or none is left.
    void MakeRoom(std::uint64_t pixelCount);
    void Keep(TKey key, std::uint64_t pixelCount, pybind11::bytes pixels);

    TEntry& At(std::size_t i) { return Ring[(First + i) % kMaxCells]; }
    const TEntry& At(std::size_t i) const { return Ring[(First + i) % kMaxCells]; }

    std::uint64_t Budget;
    std::uint64_t Held = 0;     // the pixels of the entries kept
    std::uint64_t KeptEver = 0; // how many were kept, to tell whether others kept any meanwhile
    std::uint64_t Cleared = 0;  // how many times all were dropped, to tell an edit meanwhile
    // The entries kept, oldest first: Count of them from Ring[First] on, round the end.
    std::array<TEntry, kMaxCells> Ring;
    std::size_t First = 0;
    std::size_t Count = 0;
};

} // namespace python
