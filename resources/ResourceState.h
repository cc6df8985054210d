#pragma once

#include "resources/ByteBuffer.h"
#include "resources/MemoryStream.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rtl {
class TFile;
}

namespace res {

// Reads up to length bytes from start into a fresh buffer of length bytes. Bytes a short read
// does not deliver are zero. Returns the number of bytes read.
std::size_t ReadFileBlock(rtl::TFile& file, std::int64_t start, std::int64_t length,
                          TByteBuffer& buffer);

// The program-wide state that the resource formats describe: the palette in force, the loaded
// resource and the references into it, and the stream that carries each bitmap to the screen.
// The viewer owns one for its whole run; the exporter and each test make their own.
class TResourceState {
  public:
    TPalette Palette{};
    std::optional<TByteBuffer> FileData;
    LoadedKind Kind = lkNone;

    TDataRef PicHeader;
    TDataRef PicCells;
    TDataRef ViewHeader;
    TDataRef ViewLoops;
    TDataRef PalBlock;

    TMemoryStream BitmapStream;

    // Cells with more pixels than this are refused before anything is allocated for them.
    std::uint64_t MaxCellPixels = kDefaultMaxCellPixels;
    // Picture and view files larger than this are refused before anything is read or released.
    std::uint64_t MaxFileBytes = kDefaultMaxFileBytes;

    // A copy of the palette, the file's data with the references into it and the limits, for
    // another thread to read: nothing done to this state afterwards changes it. The bitmap
    // stream is not copied.
    std::unique_ptr<TResourceState> Snapshot() const;

    // --- palette ---
    // Each reader says what its source lacked: colours that the data ends before are not
    // written, and a block cut short writes none.
    // Applies the palette block of the loaded resource to Palette.
    TPaletteShortfall ApplyEmbeddedPalette();
    // Reads a palette file's block and colours into Palette; the file stands at offset 25.
    TPaletteShortfall ReadPalFile(rtl::TFile& file);
    // Opens a palette file, reads it as "Load Palette" does and closes it.
    TPaletteShortfall LoadPalFile(const std::string& name);
    // Reads a whole palette file's bytes as "Load Palette" reads the file.
    TPaletteShortfall LoadPalBytes(std::span<const std::uint8_t> file);

    // --- loading ---
    // Takes a whole file's bytes as the resource, less the prefix that standalone skips.
    void LoadPictureBytes(std::span<const std::uint8_t> file, bool standalone);
    void LoadViewBytes(std::span<const std::uint8_t> file, bool standalone);
    // LoadViewBytes or LoadPictureBytes, as kind says.
    void LoadBytes(LoadedKind kind, std::span<const std::uint8_t> file, bool standalone);
    // The same from a file, reading only the part after the prefix.
    void LoadPictureFile(const std::string& name, bool standalone);
    void LoadViewFile(const std::string& name, bool standalone);
    // LoadViewFile or LoadPictureFile, as kind says; where prefix is given, it takes the bytes
    // before the data part (the standalone prefix, none without it), read from the same file.
    void LoadResourceFile(LoadedKind kind, const std::string& name, bool standalone,
                          std::vector<std::uint8_t>* prefix = nullptr);
    // For callers that read a file's bytes themselves (a stream): where its data part starts in a
    // file of fileSize bytes whose first bytes (up to 4) are head, refusing a prefix outside the
    // file or a data part too short for the header; then the data part, read from there to the
    // end, taken as the resource without a copy.
    static std::int64_t DataPartStart(LoadedKind kind, bool standalone,
                                      std::span<const std::uint8_t> head, std::int64_t fileSize);
    void AdoptDataPart(LoadedKind kind, TByteBuffer data);

    // --- views ---
    bool HasView() const { return Kind == lkView && ViewHeader.has_value(); }
    TViewHeader ReadViewHeader() const;
    // Number of loops, 0 when no view is held.
    int LoopCount() const;
    TViewLoop ReadViewLoop(int loop) const;
    // The record of loop in a view whose header is header, or none where it lies outside the
    // data. These Find readers raise nothing: a walk over every record pays no more for one
    // that cannot be read than for one that can.
    std::optional<TViewLoop> FindViewLoop(const TViewHeader& header, int loop) const;
    // The record of cell (not clamped) of a loop whose record is loop; none where it lies outside
    // the data.
    std::optional<TViewCell> FindViewCell(const TViewHeader& header, const TViewLoop& loop,
                                          int cell) const;
    // The cell record for (loop, cell), both clamped to the last one; none when the view has no
    // loops or the loop no cells.
    std::optional<TViewCell> SelectViewCell(int loop, int cell) const;
    // The label fields of the record SelectViewCell would read, those that lie inside the data:
    // what a record cut short by the end of the data still tells. None where there is no record.
    std::optional<TCellFields> ViewCellFields(int loop, int cell) const;
    // Fills every pixel of image (sized to the cell) from the cell's data.
    void DecodeViewCell(const TViewCell& cell, TCellImage& image) const;

    // --- pictures ---
    bool HasPicture() const { return Kind == lkPicture && PicHeader.has_value(); }
    TPicHeader ReadPicHeader() const;
    // Number of cells, 0 when no picture is held.
    int PictureCellCount() const;
    // The cell record at index, clamped to the last cell; none when the picture has no cells.
    std::optional<TPicCell> SelectPictureCell(int index) const;
    // The cell record at index (not clamped) of a picture whose header is header; none where it
    // lies outside the data.
    std::optional<TPicCell> FindPictureCell(const TPicHeader& header, int index) const;
    void CopyPictureCell(const TPicCell& cell, TCellImage& image) const;

    // --- bitmaps ---
    TCellImage NewCellImage(std::int32_t width, std::int32_t height) const {
        return TCellImage(width, height, MaxCellPixels);
    }
    TColourTable BuildColourTable() const;
    // Writes cell as an 8-bit BMP into BitmapStream and has target load it. A null cell does
    // nothing.
    void ShowCellBitmap(IBitmapTarget& target, const TCellImage* cell,
                        const TColourTable& colourTable);
    // Writes the BMP into BitmapStream and returns its length (the stream may hold more).
    std::size_t AssembleBitmap(const TCellImage& cell, const TColourTable& colourTable);

  private:
    TDataReader Reader() const;
    // Where the record of (loop, cell) starts, both clamped; none when there is no record.
    std::optional<TOffset> ViewCellRecordAt(int loop, int cell) const;
    // Drops FileData and every reference into it, so that none can outlive the buffer.
    void ReleaseFileData();
    // The steps of a load shared by files and bytes: the references of the kind being loaded
    // are cleared first; the new data becomes FileData with its references once it is read.
    void ClearReferencesOf(LoadedKind kind);
    void AdoptData(LoadedKind kind, TByteBuffer data);
    // Reads the 12-byte block and the colour records of a palette file from its offset 25 on.
    TPaletteShortfall ReadPalBlock(const TDataReader& fromOffset25);
};

} // namespace res
