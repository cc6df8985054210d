#include "resources/ResourceState.h"
#include "rtl/File.h"

#include <cstring>

namespace res {

namespace {

constexpr std::int64_t kPicturePrefix = 4;
constexpr std::int64_t kViewPrefixBase = 26;
// Bytes of the header that loading itself reads: the table offset and the palette offset.
constexpr std::int64_t kPictureLoadHeader = 10;
constexpr std::int64_t kViewLoadHeader = 12;

const char* const kPrefixOutside = "Standalone prefix lies outside the file";
const char* const kPictureHeaderOutside = "Picture header lies outside the file data";
const char* const kViewHeaderOutside = "View header lies outside the file data";

// Where a standalone view's data starts: 26 plus the signed byte at offset 3 (0 when the file
// has no byte 3).
std::int64_t ViewDataStart(rtl::TFile& file, std::int64_t fileSize) {
    if (fileSize <= 3) return kViewPrefixBase;
    file.Seek(3);
    std::uint8_t b = 0;
    file.BlockRead(&b, 1);
    return kViewPrefixBase + static_cast<std::int8_t>(b);
}

// Checks, before anything is released, that the data part starting at start exists and holds
// the header fields that loading reads.
void CheckDataPart(std::int64_t start, std::int64_t fileSize, std::int64_t headerSize,
                   const char* headerOutside) {
    if (start < 0 || start > fileSize) throw EResourceError(kPrefixOutside);
    if (fileSize - start < headerSize) throw EResourceError(headerOutside);
}

} // namespace

std::size_t ReadFileBlock(rtl::TFile& file, std::int64_t start, std::int64_t length,
                          TByteBuffer& buffer) {
    if (start == -1) start = file.FilePos();
    if (length == -1) length = file.FileSize() - start;
    if (start < 0 || length < 0) throw EResourceError(kPrefixOutside);
    TByteBuffer block(static_cast<std::size_t>(length));
    if (start != file.FilePos()) file.Seek(start); // no seek where the file already stands
    const std::size_t got = file.BlockRead(block.data(), block.size());
    std::memset(block.data() + got, 0, block.size() - got);
    buffer = std::move(block);
    return got;
}

TDataReader TResourceState::Reader() const {
    if (!FileData) return TDataReader({});
    return TDataReader(FileData->span());
}

void TResourceState::ReleaseFileData() {
    PicHeader.reset();
    PicCells.reset();
    ViewHeader.reset();
    ViewLoops.reset();
    LoopCells.reset();
    PalBlock.reset();
    FileData.reset();
}

void TResourceState::LoadPictureFile(const std::string& name, bool standalone) {
    PicHeader.reset();
    PicCells.reset();
    rtl::TFile file(name);
    const std::int64_t size = file.FileSize();
    const std::int64_t start = standalone ? kPicturePrefix : 0;
    CheckDataPart(start, size, kPictureLoadHeader, kPictureHeaderOutside);

    ReleaseFileData(); // the old resource goes before the new one is read
    TByteBuffer data;
    ReadFileBlock(file, start, size - start, data);
    FileData.emplace(std::move(data));

    const TDataReader reader = Reader();
    PicHeader = 0;
    PicCells = TOffset{reader.U16(0)};
    PalBlock = TOffset{reader.U32(6)};
    Kind = lkPicture;
    file.Close();
}

void TResourceState::LoadViewFile(const std::string& name, bool standalone) {
    ViewHeader.reset();
    LoopCells.reset();
    ViewLoops.reset();
    rtl::TFile file(name);
    const std::int64_t size = file.FileSize();
    const std::int64_t start = standalone ? ViewDataStart(file, size) : 0;
    CheckDataPart(start, size, kViewLoadHeader, kViewHeaderOutside);

    ReleaseFileData();
    TByteBuffer data;
    ReadFileBlock(file, start, size - start, data);
    FileData.emplace(std::move(data));

    const TDataReader reader = Reader();
    ViewHeader = 0;
    ViewLoops = TOffset{reader.U16(0)} + 2;
    PalBlock = TOffset{reader.U32(8)};
    Kind = lkView;
    file.Close();
}

} // namespace res
