// The run-length encoder writes each row in the fewest control plus literal bytes: proven against
// an exhaustive search of every encoding on all short rows, against a plain search over every
// last run on long ones, and measured on the samples' stored streams.

#include "importing/Encoder.h"

#include "importing/CellData.h"
#include "resources/ResourceState.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace {

using enc::TBytes;
using res::TResourceState;

constexpr std::uint8_t kTransparent = 0;

// The fewest bytes of any sequence of control bytes that writes row from x on: literal copies of
// 1 to 127 bytes, colour runs of 1 to 63 with their colour byte, transparent runs of 1 to 63.
// (Control bytes that write nothing only add bytes.) Every choice is tried.
int Exhaustive(const TBytes& row, std::size_t x) {
    if (x == row.size()) return 0;
    int best = 1 << 30;
    for (std::size_t n = 1; n <= 127 && x + n <= row.size(); ++n)
        best = std::min(best, 1 + static_cast<int>(n) + Exhaustive(row, x + n));
    for (std::size_t n = 1; n <= 63 && x + n <= row.size() && row[x + n - 1] == row[x]; ++n) {
        best = std::min(best, 2 + Exhaustive(row, x + n));
        if (row[x] == kTransparent) best = std::min(best, 1 + Exhaustive(row, x + n));
    }
    return best;
}

// The same by trying every last run at every prefix, for rows too long to search exhaustively.
int Plain(const TBytes& row) {
    std::vector<int> best(row.size() + 1, 1 << 30);
    best[0] = 0;
    for (std::size_t i = 1; i <= row.size(); ++i) {
        for (std::size_t n = 1; n <= std::min<std::size_t>(127, i); ++n)
            best[i] = std::min(best[i], best[i - n] + 1 + static_cast<int>(n));
        for (std::size_t n = 1; n <= std::min<std::size_t>(63, i); ++n) {
            if (row[i - n] != row[i - 1]) break;
            best[i] = std::min(best[i], best[i - n] + (row[i - 1] == kTransparent ? 1 : 2));
        }
    }
    return best.back();
}

// Decodes streams as one cell of width x height through the viewer's decoder.
TBytes Decode(const enc::TRunLengthStreams& s, int width, int height, bool rowTable) {
    enc::TCellSpec cell;
    cell.Width = static_cast<std::uint16_t>(width);
    cell.Height = static_cast<std::uint16_t>(height);
    cell.Transparent = kTransparent;
    cell.Compression = 0x0A;
    cell.RowTable = rowTable;
    cell.Streams = s;
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    TResourceState state;
    state.LoadViewBytes(enc::EncodeView(view), false);
    res::TCellImage image = state.NewCellImage(width, height);
    state.DecodeViewCell(*state.SelectViewCell(0, 0), image);
    return {image.PixelSpan().begin(), image.PixelSpan().end()};
}

std::size_t Size(const enc::TRunLengthStreams& s) {
    return s.Control.size() + s.Literal.size();
}

TEST(RunLengthEncoder, FewestBytesOnEveryShortRow) {
    // Every row of up to 7 pixels over the transparent colour and two others.
    for (int width = 0; width <= 7; ++width) {
        int rows = 1;
        for (int i = 0; i < width; ++i)
            rows *= 3;
        for (int code = 0; code < rows; ++code) {
            TBytes row;
            for (int i = 0, c = code; i < width; ++i, c /= 3)
                row.push_back(static_cast<std::uint8_t>(c % 3 == 0 ? kTransparent : 4 + c % 3));
            const auto s = enc::EncodeRunLength(row, width, 1, kTransparent);
            ASSERT_EQ(Size(s), static_cast<std::size_t>(Exhaustive(row, 0)))
                << width << "/" << code;
            ASSERT_EQ(Decode(s, width, 1, false), row) << width << "/" << code;
        }
    }
}

// Long rows, where the limits of 63 and 127 matter: random stretches of equal pixels and of
// different ones, both longer and shorter than a run can be, each cell decoded back.
TEST(RunLengthEncoder, FewestBytesOnLongRowsAtTheRunLimits) {
    std::mt19937 random(28);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = 1 + static_cast<int>(random() % 700), height = 3;
        TBytes pixels;
        while (pixels.size() < static_cast<std::size_t>(width * height)) {
            const std::size_t n = 1 + random() % (trial % 2 ? 200 : 20);
            const bool equal = random() % 2 != 0;
            const auto colour =
                static_cast<std::uint8_t>(random() % 3 == 0 ? kTransparent : random());
            for (std::size_t i = 0; i < n; ++i)
                pixels.push_back(equal ? colour : static_cast<std::uint8_t>(random()));
        }
        pixels.resize(static_cast<std::size_t>(width * height));
        const auto s = enc::EncodeRunLength(pixels, width, height, kTransparent);
        int fewest = 0;
        for (int y = 0; y < height; ++y)
            fewest += Plain(TBytes(pixels.begin() + y * width, pixels.begin() + (y + 1) * width));
        ASSERT_EQ(Size(s), static_cast<std::size_t>(fewest)) << trial;
        ASSERT_EQ(Decode(s, width, height, trial % 3 == 0), pixels) << trial;
    }
}

TEST(RunLengthEncoder, RowsOfOneColourAtTheLimits) {
    struct TCase {
        int Width;
        std::uint8_t Colour;
        std::size_t Bytes;
    };
    // 63 transparent pixels are one byte, 64 two; a colour run takes its colour byte too.
    for (const TCase& c : {TCase{63, kTransparent, 1}, TCase{64, kTransparent, 2},
                           TCase{126, kTransparent, 2}, TCase{127, kTransparent, 3},
                           TCase{63, 9, 2}, TCase{64, 9, 4}, TCase{1, 9, 2}, TCase{0, 9, 0}}) {
        const TBytes row(static_cast<std::size_t>(c.Width), c.Colour);
        EXPECT_EQ(Size(enc::EncodeRunLength(row, c.Width, 1, kTransparent)), c.Bytes) << c.Width;
    }
}

// Where several encodings are equally short the encoder always takes the same one, and the
// samples and fuzz seeds are written with it: a run rather than a copy at equal cost (also for
// a single pixel), a long run's remainder first, a copy of 127 and then a run of one.
TEST(RunLengthEncoder, EqualSizesKeepOneChoice) {
    struct TCase {
        TBytes Row, Control;
    };
    TBytes distinct(128);
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<std::uint8_t>(1 + i);
    const TCase cases[] = {
        {{5, 5, 6, 7}, {0x82, 0x02}},
        {{6, 7, 5, 5}, {0x02, 0x82}},
        {{5, 5, 5, 6, 7}, {0x83, 0x02}},
        {{6, 5, 5, 7}, {0x04}},
        {{6, 7, 5, 5, 8, 9}, {0x06}},
        {{6, 0, 7}, {0x03}},
        {{9}, {0x81}},
        {{kTransparent}, {0xC1}},
        {TBytes(64, kTransparent), {0xC1, 0xFF}},
        {TBytes(127, kTransparent), {0xC1, 0xFF, 0xFF}},
        {TBytes(64, 4), {0x81, 0xBF}},
        {distinct, {0x7F, 0x81}},
    };
    for (const TCase& c : cases) {
        const int width = static_cast<int>(c.Row.size());
        const auto s = enc::EncodeRunLength(c.Row, width, 1, kTransparent);
        EXPECT_EQ(s.Control, c.Control) << width << " pixels from " << int{c.Row[0]};
        EXPECT_EQ(Decode(s, width, 1, false), c.Row) << width << " pixels from " << int{c.Row[0]};
    }
}

TBytes ReadFile(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every run-length cell of the samples encodes from its pixels into no more bytes than its
// stored streams take.
TEST(RunLengthEncoder, NoLongerThanTheSamplesStoredStreams) {
    int cells = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PIXMOOR_SAMPLES_DIR)) {
        if (entry.path().extension() != ".v56") continue;
        const bool standalone = entry.path().parent_path().filename() == "standalone";
        TResourceState state;
        state.LoadViewBytes(ReadFile(entry.path()), standalone);
        const TBytes data(state.FileData->data(), state.FileData->data() + state.FileData->size());
        const res::TDataReader reader(data);
        const res::TViewHeader header = state.ReadViewHeader();
        for (int l = 0; l < header.Loops; ++l) {
            const res::TViewLoop loop = state.ReadViewLoop(l);
            for (int c = 0; c < loop.Cells; ++c) {
                const auto record = *state.FindViewCell(header, loop, c);
                if (!res::IsRunLength(record.Compression)) continue;
                const imp::TCellData stored = imp::ViewCellData(
                    reader, loop.CellTable + static_cast<res::TOffset>(c) * header.CellRecordSize);
                res::TCellImage image = state.NewCellImage(record.Width, record.Height);
                state.DecodeViewCell(record, image);
                const auto s =
                    enc::EncodeRunLength(TBytes(image.PixelSpan().begin(), image.PixelSpan().end()),
                                         record.Width, record.Height, record.Transparent);
                const auto storedBytes = stored.Ranges[0].End - stored.Ranges[0].Begin +
                                         stored.Ranges[1].End - stored.Ranges[1].Begin;
                EXPECT_LE(Size(s), storedBytes) << entry.path() << " " << l << "/" << c;
                ++cells;
            }
        }
    }
    EXPECT_GT(cells, 0);
}

} // namespace
