// Placing cells by their shifts on one canvas, from their records alone.

#include "resources/Placement.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace res;

namespace {

TCellRecord Box(std::uint16_t width, std::uint16_t height, std::int16_t x, std::int16_t y) {
    return {width, height, x, y, 0, 0};
}

std::vector<std::pair<int, int>> PlacesOf(const TLoopCanvas& canvas) {
    std::vector<std::pair<int, int>> places;
    for (const TCellPlace& p : canvas.Places)
        places.emplace_back(p.Left, p.Top);
    return places;
}

} // namespace

// Bottom centres meet (column w / 2, below the last row), moved by the shifts; an empty cell
// sits at the origin and takes no room; the extreme shifts give a canvas wider than any GIF,
// which placing does not refuse (the GIF writer does).
TEST(Placement, BottomCentresMeetMovedByTheShifts) {
    const struct {
        const char* name;
        std::vector<TCellRecord> cells;
        int width, height;
        std::vector<std::pair<int, int>> places;
    } cases[] = {
        {"none", {}, 1, 1, {}},
        {"only empty", {Box(0, 4, 3, 3)}, 1, 1, {{0, 0}}},
        {"odd and even widths", {Box(3, 2, 0, 0), Box(4, 1, 0, 0)}, 4, 2, {{1, 0}, {0, 1}}},
        {"shifted",
         {Box(2, 2, 0, 0), Box(2, 2, 5, -3), Box(0, 0, 9, 9)},
         7,
         5,
         {{0, 3}, {5, 0}, {0, 0}}},
        {"beyond a GIF",
         {Box(65535, 1, -32768, 0), Box(65535, 1, 32767, 0)},
         131070,
         1,
         {{0, 0}, {65535, 0}}},
    };
    for (const auto& c : cases) {
        const TLoopCanvas canvas = PlaceOnCanvas(c.cells);
        EXPECT_EQ(canvas.Width, c.width) << c.name;
        EXPECT_EQ(canvas.Height, c.height) << c.name;
        EXPECT_EQ(PlacesOf(canvas), c.places) << c.name;
    }
}
