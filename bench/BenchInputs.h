#pragma once

// Inputs that several benchmarks share, made from fixed seeds by our own encoder.

#include "importing/Encoder.h"
#include "resources/ResourceState.h"
#include "tests/TestFiles.h"

#include <cstdint>
#include <vector>

namespace bench {

inline constexpr std::uint16_t kCellWidth = 320;
inline constexpr std::uint16_t kCellHeight = 200;
inline constexpr std::size_t kCellPixels = std::size_t{kCellWidth} * kCellHeight;

// How many different run-length cells a decoding benchmark goes through in turn: one image
// decoded over and over lets the branch predictor learn its runs by heart, which a viewer
// showing a cell once never sees. Sixteen cells, with their streams, still fit in L2.
inline constexpr int kRunCells = 16;

// The run-length cells of 320 x 200 whose mean run length is about meanRun, odd ones with a row
// offset table. Their pixels depend only on meanRun and the index, so that the peers decode the
// same images.
std::vector<enc::TCellSpec> RunCells(double meanRun);

// Random pixel indexes.
enc::TBytes RandomPixels(std::size_t count, std::uint32_t seed);

inline constexpr std::size_t kOneMiB = 1024 * 1024;
// A view of one raw cell of 1024 x 1023 with random pixels from seed, before padding: with zero
// bytes after it up to kOneMiB, the 1 MiB view the loading benchmarks read.
enc::TBytes OneRawCellView(std::uint32_t seed);

// Pixels per control byte over run-length cells.
double MeanRunLength(const std::vector<enc::TCellSpec>& cells);

// A view of one loop holding the given cells, written to a temporary file and loaded the way
// the viewer loads it, with each cell's record selected.
class TLoadedView {
  public:
    explicit TLoadedView(std::vector<enc::TCellSpec> cells);

    res::TResourceState State;
    std::vector<res::TViewCell> Records;

  private:
    testing_support::TTempDir Dir;
};

} // namespace bench
