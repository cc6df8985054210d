#pragma once

// A small encoder of views, pictures and palette files, for tests, benchmarks, the fuzz corpus
// and the samples: every byte the viewer reads can be set from here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace enc {

using TBytes = std::vector<std::uint8_t>;

struct TColour {
    std::uint8_t Red = 0, Green = 0, Blue = 0, Flag = 0;
};

// An embedded palette block: colours written from index First on.
struct TPaletteBlock {
    std::uint16_t First = 0;
    std::vector<TColour> Colours;
    bool FourByte = true;    // format 0: flag, red, green, blue; else red, green, blue
    std::uint8_t Format = 0; // the format byte written; FourByte decides the record layout
    std::uint8_t DefaultFlag = 0;
    std::uint8_t SkipWords = 1;         // N: the words between byte 10 and the palette header
    std::optional<std::uint16_t> Count; // the count written, if not Colours.size()
};

// A block of four-byte records from index first on.
TPaletteBlock PaletteBlock(std::uint16_t first, std::vector<TColour> colours);

// The two streams of a run-length cell, and where each row starts in them.
struct TRunLengthStreams {
    TBytes Control, Literal;
    std::vector<std::uint32_t> RowControl, RowLiteral;
};

// Encodes each row in the fewest control plus literal bytes that write it: literal copies of up
// to 127 bytes, colour runs of up to 63 pixels (transparent runs for the transparent colour). No
// run passes its row's end.
TRunLengthStreams EncodeRunLength(const TBytes& pixels, int width, int height,
                                  std::uint8_t transparent);

struct TCellSpec {
    std::uint16_t Width = 0, Height = 0;
    std::uint16_t XShift = 0, YShift = 0;
    std::uint8_t Transparent = 0;
    std::uint8_t Compression = 0;             // 0 raw, 0x0A/0x8A run-length, else stored raw
    TBytes Pixels;                            // Width x Height indexes, top row first
    bool RowTable = false;                    // run-length only: write the row offset table
    std::optional<TRunLengthStreams> Streams; // run-length only: these instead of encoding Pixels
};

// A run-length cell of random runs for benchmarks: literal, colour and transparent runs mixed
// (runs longer than a colour run can be are literal), each row's last run cut at the row's end,
// so that pixels per control byte comes out at about meanRun. Pixels and Streams are both
// filled; the same seed gives the same cell.
TCellSpec RandomRunLengthCell(std::uint16_t width, std::uint16_t height, double meanRun,
                              bool rowTable, std::uint32_t seed);

struct TLoopSpec {
    std::uint8_t BaseLoop = 0, Mirrored = 0;
    std::vector<TCellSpec> Cells;
};

struct TViewSpec {
    std::vector<TLoopSpec> Loops;
    std::uint16_t MaxWidth = 0, MaxHeight = 0;
    std::optional<TPaletteBlock> Palette;
    std::uint8_t LoopRecordSize = 16, CellRecordSize = 36;
};

struct TPictureSpec {
    std::vector<TCellSpec> Cells;
    std::uint16_t MaxWidth = 0, MaxHeight = 0;
    std::optional<TPaletteBlock> Palette;
    std::uint16_t CellRecordSize = 42;
};

TBytes EncodePaletteBlock(const TPaletteBlock& block);
TBytes EncodeView(const TViewSpec& view);
TBytes EncodePicture(const TPictureSpec& picture);

// A hostile view of one run-length cell 1 pixel wide and rows high whose row table sends
// every row into the same run of control bytes that write nothing (0x00), padded with them to
// fileBytes: each row has to cross that run to the end of the data. With staggered, row y starts
// y bytes further into it, so that no two rows start at the same place.
TBytes IdleRowsView(std::size_t fileBytes, bool staggered, std::uint16_t rows = 65535);

// A hostile view of one run-length cell of width x height with a row table, whose control stream
// is one-pixel colour runs (0x81) each followed by stretch bytes of 0x80, which write nothing and
// take a literal byte each. Row y starts in the stretch after run y x rowStep, (y % stretch) + 1
// bytes into it: with rowStep 1 the rows share the stretches without starting where another row
// does; with rowStep width each row has stretches of its own. The literal stream holds random
// bytes from seed, enough for every row.
TBytes MidStretchView(std::uint16_t width, std::uint16_t height, std::uint32_t seed,
                      std::uint32_t stretch = 63, std::uint32_t rowStep = 1);
// That view's cell, to be placed in views of more cells.
TCellSpec MidStretchCell(std::uint16_t width, std::uint16_t height, std::uint32_t seed,
                         std::uint32_t stretch = 63, std::uint32_t rowStep = 1);

// A palette file; threeByte writes format byte 1 and three-byte records.
TBytes EncodePalFile(std::uint8_t first, const std::vector<TColour>& colours, bool threeByte,
                     std::uint8_t defaultFlag = 0, std::optional<std::uint16_t> count = {});

// The data with the prefix of a standalone file in front: 4 bytes for a picture, 26 + b bytes
// with b at offset 3 for a view (b >= -22 so that byte 3 exists).
TBytes StandalonePicture(const TBytes& data);
TBytes StandaloneView(const TBytes& data, std::int8_t b = 0);

void WriteFile(const std::string& name, const TBytes& bytes);

} // namespace enc
