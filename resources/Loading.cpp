#include "resources/ErrorTexts.h"
#include "resources/ResourceState.h"
#include "rtl/File.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace res {

namespace {

constexpr std::int64_t kPicturePrefix = 4;
constexpr std::int64_t kViewPrefixBase = 26;
// Bytes of the header that loading itself reads: the table offset and the palette offset.
constexpr std::int64_t kPictureLoadHeader = 10;
constexpr std::int64_t kViewLoadHeader = 12;
// The first bytes of a file, enough for the standalone view's prefix byte at offset 3.
constexpr std::size_t kHeadSize = 4;

// Where the data part starts: after 4 bytes for a standalone picture; after 26 plus the signed
// byte at offset 3 for a standalone view (plus 0 when the file has no byte 3); at 0 otherwise.
std::int64_t DataStart(LoadedKind kind, bool standalone, const TDataReader& head) {
    if (!standalone) return 0;
    if (kind == lkPicture) return kPicturePrefix;
    if (!head.Has(3, 1)) return kViewPrefixBase;
    return kViewPrefixBase + static_cast<std::int8_t>(head.U8(3));
}

// Checks, before anything is released, that the data part starting at start exists and holds
// the header fields that loading reads.
void CheckDataPart(LoadedKind kind, std::int64_t start, std::int64_t fileSize) {
    if (start < 0 || start > fileSize) throw EResourceError(kPrefixOutside);
    const bool view = kind == lkView;
    if (fileSize - start < (view ? kViewLoadHeader : kPictureLoadHeader))
        throw EResourceError(view ? kViewHeaderOutside : kPictureHeaderOutside);
}

TByteBuffer CopyOf(std::span<const std::uint8_t> bytes) {
    TByteBuffer buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return buffer;
}

// The first bytes of an open file, as many as it has up to kHeadSize.
std::array<std::uint8_t, kHeadSize> ReadHead(rtl::TFile& file, std::size_t& got) {
    std::array<std::uint8_t, kHeadSize> head{};
    got = file.BlockRead(head.data(), head.size());
    return head;
}

// Refuses, before anything is released, a file larger than the limit: it is read whole.
void CheckFileSize(std::int64_t fileSize, std::uint64_t limit) {
    if (static_cast<std::uint64_t>(fileSize) <= limit) return;
    throw EResourceError(FileTooLargeText(static_cast<std::uint64_t>(fileSize), limit));
}

} // namespace

std::size_t ReadFileBlock(rtl::TFile& file, std::int64_t start, std::int64_t length,
                          TByteBuffer& buffer) {
    if (start < 0 || length < 0) throw EResourceError(kPrefixOutside);
    TByteBuffer block(static_cast<std::size_t>(length));
    if (start != file.FilePos()) file.Seek(start); // no seek where the file already stands
    const std::size_t got = file.BlockRead(block.data(), block.size());
    std::memset(block.data() + got, 0, block.size() - got);
    buffer = std::move(block);
    return got;
}

std::unique_ptr<TResourceState> TResourceState::Snapshot() const {
    auto copy = std::make_unique<TResourceState>();
    copy->Palette = Palette;
    if (FileData) {
        TByteBuffer data(FileData->size());
        std::copy_n(FileData->data(), data.size(), data.data());
        copy->FileData.emplace(std::move(data));
    }
    copy->Kind = Kind;
    copy->PicHeader = PicHeader;
    copy->PicCells = PicCells;
    copy->ViewHeader = ViewHeader;
    copy->ViewLoops = ViewLoops;
    copy->PalBlock = PalBlock;
    copy->MaxCellPixels = MaxCellPixels;
    copy->MaxFileBytes = MaxFileBytes;
    return copy;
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
    PalBlock.reset();
    FileData.reset();
}

void TResourceState::ClearReferencesOf(LoadedKind kind) {
    if (kind == lkPicture) {
        PicHeader.reset();
        PicCells.reset();
        return;
    }
    ViewHeader.reset();
    ViewLoops.reset();
}

void TResourceState::AdoptData(LoadedKind kind, TByteBuffer data) {
    FileData.emplace(std::move(data));
    const TDataReader reader = Reader();
    if (kind == lkPicture) {
        PicHeader = 0;
        PicCells = TOffset{reader.U16(0)};
        PalBlock = TOffset{reader.U32(6)};
    } else {
        ViewHeader = 0;
        ViewLoops = TOffset{reader.U16(0)} + 2;
        PalBlock = TOffset{reader.U32(8)};
    }
    Kind = kind;
}

void TResourceState::LoadBytes(LoadedKind kind, std::span<const std::uint8_t> file,
                               bool standalone) {
    ClearReferencesOf(kind);
    const std::int64_t start =
        DataStart(kind, standalone, TDataReader(file.first(std::min(file.size(), kHeadSize))));
    const auto size = static_cast<std::int64_t>(file.size());
    CheckDataPart(kind, start, size);
    ReleaseFileData(); // the old resource goes before the new one is taken
    AdoptData(kind, CopyOf(file.subspan(static_cast<std::size_t>(start))));
}

// The same steps as LoadBytes, reading only the data part from the file.
void TResourceState::LoadResourceFile(LoadedKind kind, const std::string& name, bool standalone,
                                      std::vector<std::uint8_t>* prefix) {
    ClearReferencesOf(kind);
    rtl::TFile file(name);
    const std::int64_t size = file.FileSize();
    CheckFileSize(size, MaxFileBytes);
    std::size_t headSize = 0;
    const auto head = standalone && kind == lkView ? ReadHead(file, headSize)
                                                   : std::array<std::uint8_t, kHeadSize>{};
    const std::int64_t start = DataStart(kind, standalone, TDataReader({head.data(), headSize}));
    CheckDataPart(kind, start, size);
    TByteBuffer before;
    if (prefix) ReadFileBlock(file, 0, start, before);
    ReleaseFileData();
    if (prefix) prefix->assign(before.data(), before.data() + before.size());
    TByteBuffer data;
    ReadFileBlock(file, start, size - start, data);
    AdoptData(kind, std::move(data));
    file.Close();
}

std::int64_t TResourceState::DataPartStart(LoadedKind kind, bool standalone,
                                           std::span<const std::uint8_t> head,
                                           std::int64_t fileSize) {
    const std::int64_t start =
        DataStart(kind, standalone, TDataReader(head.first(std::min(head.size(), kHeadSize))));
    CheckDataPart(kind, start, fileSize);
    return start;
}

void TResourceState::AdoptDataPart(LoadedKind kind, TByteBuffer data) {
    ClearReferencesOf(kind);
    CheckDataPart(kind, 0, static_cast<std::int64_t>(data.size()));
    ReleaseFileData();
    AdoptData(kind, std::move(data));
}

void TResourceState::LoadPictureBytes(std::span<const std::uint8_t> file, bool standalone) {
    LoadBytes(lkPicture, file, standalone);
}

void TResourceState::LoadViewBytes(std::span<const std::uint8_t> file, bool standalone) {
    LoadBytes(lkView, file, standalone);
}

void TResourceState::LoadPictureFile(const std::string& name, bool standalone) {
    LoadResourceFile(lkPicture, name, standalone);
}

void TResourceState::LoadViewFile(const std::string& name, bool standalone) {
    LoadResourceFile(lkView, name, standalone);
}

} // namespace res
