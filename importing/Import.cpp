/*
 * Puts changed cells, counts and colours into an existing view or picture while the bytes not
 * concerned stay as they are, or encodes a new resource from cells. TImporter first reads the
 * layout: the cell records, which of them share data, the stored offsets and the byte ranges in
 * use. Apply then checks the plan and turns it into splices, links and patches, stated in offsets
 * of the original, and Build carries them out in one go. Because of this the steps between need
 * not care how far earlier edits moved things.
 */
#include "importing/Import.h"

#include "importing/CellData.h"
#include "importing/Encoder.h"
#include "importing/Texts.h"
#include "resources/ResourceState.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace imp {

namespace {

using res::TDataReader;
using res::TOffset;

// A place in the new file: a byte of the original data part (Op < 0), which keeps its bytes and
// moves with the edits before it, or a byte of the bytes that edit Op puts in.
struct TPlace {
    int Op = -1;
    // Counted from the start of Data, or from the first byte that edit Op puts in.
    TOffset Offset = 0;
};

// An edit of the data part: the bytes [Begin, End) of the original replaced by Bytes. Edits do
// not overlap; those that start at one place keep the order they were made in.
struct TSplice {
    // End is exclusive; where it equals Begin, bytes are put in and none are lost.
    TOffset Begin = 0, End = 0;
    TBytes Bytes;
};

// A stored offset: the field at At, Width bytes wide, holds the place Target less Bias.
struct TLink {
    TPlace At;
    int Width = 4;
    TPlace Target;
    // 2 for the loop table of a view, whose header stores the offset less 2; 0 for the other
    // links.
    TOffset Bias = 0;
};

// Bytes written over a place once the new file is laid out.
struct TPatch {
    TPlace At;
    TBytes Bytes;
};

// Lowest byte first: Le(0x1234, 2) gives 34 12. Bits beyond width are dropped, so callers check
// ranges beforehand where they matter.
TBytes Le(std::uint64_t value, int width) {
    TBytes b;
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return b;
}

// One cell record of the file (records that several loops reach through one cell table are one
// record), with the data it uses.
struct TSite {
    TOffset Record = 0;
    std::vector<std::pair<int, int>> Names; // (loop, cell) that reach it, first one first
    // The shifts are kept as the raw 16 bits; EditGroup takes them as signed.
    std::uint16_t Width = 0, Height = 0, XShift = 0, YShift = 0;
    std::uint8_t Transparent = 0, Compression = 0;
    TCellData Data;
    int Group = -1; // the records whose data is one and the same
};

// A cell table: where it lies, its records, and the loop records that point at it.
struct TTable {
    TOffset At = 0;
    // As the file has it. Adding or removing cells leaves it alone, so it still tells where the
    // old table ends.
    int Count = 0;
    std::vector<int> Loops;
};

// Serves one plan: Apply piles up edits and gives the warnings away. Data stays the original until
// the end, and Build makes a new array from it.
class TImporter {
  public:
    TImporter(std::span<const std::uint8_t> original, res::LoadedKind kind, bool standalone)
        : Kind(kind) {
        // Files shorter than 4 bytes are padded with zeros here, but the span handed on is only as
        // long as the file.
        const std::uint8_t head[4] = {original.size() > 0 ? original[0] : std::uint8_t{0},
                                      original.size() > 1 ? original[1] : std::uint8_t{0},
                                      original.size() > 2 ? original[2] : std::uint8_t{0},
                                      original.size() > 3 ? original[3] : std::uint8_t{0}};
        const auto start = static_cast<std::size_t>(res::TResourceState::DataPartStart(
            kind, standalone, std::span(head, std::min<std::size_t>(4, original.size())),
            static_cast<std::int64_t>(original.size())));
        // What comes before the data part goes back in front of the result unchanged; the offsets
        // used from here on count from the start of Data.
        Prefix.assign(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(start));
        Data.assign(original.begin() + static_cast<std::ptrdiff_t>(start), original.end());
        // The same bytes are loaded a second time as a resource, for Decode to draw the old cells
        // with.
        State.LoadBytes(kind, original, standalone);
        Read();
    }

    TImportResult Apply(const TImportPlan& plan);
    TSharing Sharing() const;

  private:
    bool IsView() const { return Kind == res::lkView; }
    TDataReader Reader() const { return TDataReader(Data); }
    std::string Name(int loop, int cell) const { return CellName(IsView(), loop, cell); }

    void Read();
    void ReadView();
    void ReadPicture();
    int AddSite(TOffset record, int loop, int cell);
    void GroupSites();
    // For headers, tables and the palette. Group -1 equals no group of cells, so Exclusive takes
    // these as foreign readers.
    void AddUser(TOffset begin, TOffset end) { Users.push_back({begin, end, -1}); }

    std::vector<std::uint8_t> Decode(const TSite& site) const;
    bool Exclusive(const TSite& site) const;
    void CheckEdits(const TImportPlan& plan);
    void EditGroup(int group, const TCellContent& content);
    void WriteData(const std::vector<int>& sites, const TCellContent& content,
                   std::uint8_t transparent);
    void ResizeLoops(const TImportPlan& plan);
    void SetCount(const TTable& table, int count);
    void AddCells(TTable& table, int count, const TImportPlan& plan);
    void RemoveCells(TTable& table, int count, const TImportPlan& plan);
    void AddLoops(int count, const TImportPlan& plan);
    int NewRecords(TOffset at, const std::vector<int>& loops, int from, int to,
                   const TImportPlan& plan);
    std::optional<int> LastSite(const TTable* table) const;
    std::string Where(const std::vector<int>& loops) const;
    void ReplacePalette(const res::TPalette& palette);
    void GrowMaxSize(int width, int height);

    // The index returned serves as TPlace::Op. It stays good because Splices just grows, and Build
    // sorts a list of indices instead of the splices.
    int Splice(TOffset begin, TOffset end, TBytes bytes) {
        Splices.push_back({begin, end, std::move(bytes)});
        return static_cast<int>(Splices.size()) - 1;
    }
    // Noted now and written in Build, in the order of the calls, so of two patches of one byte the
    // later wins.
    void Patch(TPlace at, TBytes bytes) { Patches.push_back({at, std::move(bytes)}); }
    void Retarget(TPlace at, TPlace target);
    TBytes Build();

    res::LoadedKind Kind;
    TBytes Prefix, Data;
    res::TResourceState State;

    // The layout read from the file.
    TOffset LoopTable = 0;
    int LoopCount = 0;
    // The steps from one record to the next, as the header states them; they may be larger than
    // the fields known here.
    std::uint16_t LoopRecordSize = 0, CellRecordSize = 0;
    std::uint16_t MaxWidth = 0, MaxHeight = 0;
    std::vector<TTable> Tables;
    std::vector<int> TableOfLoop; // index into Tables, per loop; -1 for a loop without one
    std::vector<TSite> Sites;
    // From a record's offset to its index in Sites, so that a record reached twice is stored once.
    std::map<TOffset, int> SiteAt;
    // For each group the indices of its sites; an edit of one of them goes to the whole group.
    std::vector<std::vector<int>> Groups;
    std::vector<std::vector<int>> LoopSites; // per loop, the site of each cell
    struct TUser {
        TOffset Begin, End;
        int Group;
    };
    std::vector<TUser> Users; // every range of bytes that something reads

    std::vector<TSplice> Splices;
    std::vector<TLink> Links;
    std::vector<TPatch> Patches;
    std::vector<std::string> Warnings;
    // The largest cell size written so far, or 0 where no cell's data was written; Apply holds it
    // against the header's maximum.
    int GrownWidth = 0, GrownHeight = 0;
};

void TImporter::Read() {
    if (IsView())
        ReadView();
    else
        ReadPicture();
    // Comes last, since it compares the sites that were just read.
    GroupSites();
}

// Gives the index of the record's site. A record met before gets one more name and no second set
// of links, so its offset fields are not listed twice.
int TImporter::AddSite(TOffset record, int loop, int cell) {
    if (const auto it = SiteAt.find(record); it != SiteAt.end()) {
        Sites[static_cast<std::size_t>(it->second)].Names.emplace_back(loop, cell);
        return it->second;
    }
    const TDataReader data = Reader();
    TSite s;
    s.Record = record;
    s.Names.emplace_back(loop, cell);
    // Covers the fixed fields read below: a view's end with the compression in byte 9, a picture's
    // with the y shift in bytes 40 and 41.
    if (!data.Has(record, IsView() ? 10 : 42)) throw res::EResourceError(res::kCellRecordOutside);
    s.Width = data.U16(record);
    s.Height = data.U16(record + 2);
    s.Transparent = data.U8(record + 8);
    s.Compression = data.U8(record + 9);
    s.XShift = data.U16(record + (IsView() ? 4 : 38));
    s.YShift = data.U16(record + (IsView() ? 6 : 40));
    s.Data = IsView() ? ViewCellData(data, record) : PictureCellData(data, record);
    const int index = static_cast<int>(Sites.size());
    // The data offsets stand side by side from byte 24, so link 2 is at byte 32. Noting them even
    // for cells that nobody edits lets Build correct them when the data before them grows or
    // shrinks.
    for (int i = 0; i < s.Data.Links; ++i)
        Links.push_back({{-1, record + 24 + 4 * static_cast<TOffset>(i)},
                         4,
                         {-1, data.U32(record + 24 + 4 * static_cast<TOffset>(i))},
                         0});
    SiteAt[record] = index;
    Sites.push_back(std::move(s));
    return index;
}

// Walks header, loop records and cell tables. An offset found on the way becomes a link and a
// range that was read becomes a user; an offset left out would point at the wrong bytes once
// something before its target changed length.
void TImporter::ReadView() {
    const TDataReader data = Reader();
    if (!data.Has(0, 18)) throw res::EResourceError(res::kViewHeaderOutside);
    LoopTable = TOffset{data.U16(0)} + 2;
    LoopCount = data.U8(2);
    LoopRecordSize = data.U8(12);
    CellRecordSize = data.U8(13);
    MaxWidth = data.U16(14);
    MaxHeight = data.U16(16);
    AddUser(0, 18);
    // The header holds the loop table's place less 2: a table at 18 is stored as 16.
    Links.push_back({{-1, 0}, 2, {-1, LoopTable}, 2});
    Links.push_back({{-1, 8}, 4, {-1, data.U32(8)}, 0});
    AddUser(LoopTable, LoopTable + TOffset{LoopRecordSize} * static_cast<TOffset>(LoopCount));
    for (int l = 0; l < LoopCount; ++l) {
        const TOffset at = LoopTable + static_cast<TOffset>(l) * LoopRecordSize;
        if (!data.Has(at, 16)) throw res::EResourceError(res::kLoopRecordOutside);
        // The fields reach to byte 15 whatever LoopRecordSize says, so these 16 bytes are noted
        // apart from the table as a whole.
        AddUser(at, at + 16);
        const int count = data.U8(at + 2);
        const TOffset table = data.U32(at + 12);
        Links.push_back({{-1, at + 12}, 4, {-1, table}, 0});
        // Loops share a table if both offset and count agree. With the same offset and another
        // count a loop gets its own TTable, yet AddSite still finds the records they have in
        // common.
        auto same = std::find_if(Tables.begin(), Tables.end(), [&](const TTable& t) {
            return t.At == table && t.Count == count;
        });
        if (same == Tables.end()) {
            Tables.push_back({table, count, {}});
            // Set anew because push_back may have moved the elements.
            same = Tables.end() - 1;
            AddUser(table, table + TOffset{CellRecordSize} * static_cast<TOffset>(count));
        }
        same->Loops.push_back(l);
        TableOfLoop.push_back(static_cast<int>(same - Tables.begin()));
        LoopSites.emplace_back();
        // Runs for shared tables too: the records exist already, but this loop's names must be
        // added to them.
        for (int c = 0; c < count; ++c)
            LoopSites.back().push_back(
                AddSite(table + static_cast<TOffset>(c) * CellRecordSize, l, c));
    }
}

// Treats a picture as a view with the single loop 0, so the steps after this need few cases of
// their own. Its table offset has 2 bytes and no bias.
void TImporter::ReadPicture() {
    const TDataReader data = Reader();
    if (!data.Has(0, 14)) throw res::EResourceError(res::kPictureHeaderOutside);
    const TOffset table = data.U16(0);
    const int count = data.U16(2);
    CellRecordSize = data.U16(4);
    MaxWidth = data.U16(10);
    MaxHeight = data.U16(12);
    AddUser(0, 14);
    Links.push_back({{-1, 0}, 2, {-1, table}, 0});
    Links.push_back({{-1, 6}, 4, {-1, data.U32(6)}, 0});
    LoopCount = 1;
    Tables.push_back({table, count, {0}});
    TableOfLoop.push_back(0);
    AddUser(table, table + TOffset{CellRecordSize} * static_cast<TOffset>(count));
    LoopSites.emplace_back();
    for (int c = 0; c < count; ++c)
        LoopSites.back().push_back(AddSite(table + static_cast<TOffset>(c) * CellRecordSize, 0, c));
}

// Records form a group when size, run-length flag and data ranges are the same. The size is in the
// key because the same bytes make another image at another width. Ranges that overlap in part lead
// to different groups, which Exclusive then sees as readers of each other's bytes.
void TImporter::GroupSites() {
    std::map<std::vector<TOffset>, int> byKey;
    for (std::size_t i = 0; i < Sites.size(); ++i) {
        TSite& s = Sites[i];
        std::vector<TOffset> key = {s.Data.Known ? 1u : 0u, s.Width, s.Height,
                                    s.Data.RunLength ? 1u : 0u};
        for (const TRange& r : s.Data.Ranges)
            key.insert(key.end(), {r.Begin, r.End});
        // A record whose data is not known shares nothing.
        if (!s.Data.Known) key.push_back(s.Record);
        // The next free group number is offered; try_emplace keeps the old one if the key is there
        // already.
        const auto [it, added] = byKey.try_emplace(key, static_cast<int>(Groups.size()));
        if (added) Groups.emplace_back();
        s.Group = it->second;
        Groups[static_cast<std::size_t>(s.Group)].push_back(static_cast<int>(i));
        for (const TRange& r : s.Data.Ranges)
            Users.push_back({r.Begin, r.End, s.Group});
    }
    // The palette block.
    const TDataReader data = Reader();
    // The palette block counts as read too, so cell data that overlaps it is not rewritten in
    // place.
    const TOffset palette = data.U32(IsView() ? 8 : 6);
    AddUser(palette, palette + PaletteBlockSize(data, palette));
}

// Draws the cell as the file has it. The first name will do, as the others lead to the same
// record. The pixels are copied out because the image ends with this call.
std::vector<std::uint8_t> TImporter::Decode(const TSite& site) const {
    res::TCellImage image = State.NewCellImage(site.Width, site.Height);
    if (IsView()) {
        const std::optional<res::TViewCell> record = State.FindViewCell(
            State.ReadViewHeader(), State.ReadViewLoop(site.Names[0].first), site.Names[0].second);
        State.DecodeViewCell(*record, image);
    } else {
        State.CopyPictureCell(*State.FindPictureCell(State.ReadPicHeader(), site.Names[0].second),
                              image);
    }
    const auto pixels = image.PixelSpan();
    return {pixels.begin(), pixels.end()};
}

// Whether the data of site's group may be rewritten where it lies: its extent is known, its
// ranges do not overlap one another, and nothing else reads any of their bytes.
bool TImporter::Exclusive(const TSite& site) const {
    if (!site.Data.Known) return false;
    const auto& ranges = site.Data.Ranges;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        for (std::size_t j = i + 1; j < ranges.size(); ++j)
            if (Overlap(ranges[i], ranges[j])) return false;
    // Users of the group itself do not count: its records are rewritten together and all point at
    // the new data.
    for (const TRange& r : ranges)
        for (const TUser& u : Users)
            if (u.Group != site.Group && Overlap(r, {u.Begin, u.End})) return false;
    return true;
}

void TImporter::Retarget(TPlace at, TPlace target) {
    // A link that exists keeps its width and bias, so a picture's 2-byte table offset remains 2
    // bytes. A field without a link, such as one that had no data before, gets a new one of 4
    // bytes.
    for (TLink& link : Links)
        if (link.At.Op == at.Op && link.At.Offset == at.Offset) {
            link.Target = target;
            return;
        }
    Links.push_back({at, 4, target, 0});
}

// Writes content as the new data of the records of sites (one group), in the layout they use:
// over their old data where nothing else reads it, else after the end of the data part.
void TImporter::WriteData(const std::vector<int>& sites, const TCellContent& content,
                          std::uint8_t transparent) {
    const TSite& first = Sites[static_cast<std::size_t>(sites[0])];
    const bool runLength = IsView() && first.Data.RunLength;
    // Run-length data is two streams, control and literal, with the row table as a third where the
    // old record had one; otherwise the pixels are the one stream. Their order is that of the
    // offset fields from byte 24 on.
    std::vector<TBytes> streams;
    if (runLength) {
        const enc::TRunLengthStreams s =
            enc::EncodeRunLength(content.Pixels, content.Width, content.Height, transparent);
        streams = {s.Control, s.Literal};
        if (first.Data.RowTable) streams.push_back(RowTableBytes(s));
    } else {
        streams = {content.Pixels};
    }
    // Stream i replaces range i, so the numbers must match. Lengths may differ, since Build moves
    // what follows. If not in place, the old bytes stay where they are for whoever else reads
    // them.
    const bool inPlace = Exclusive(first) && first.Data.Ranges.size() == streams.size();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Streams put in at the same end keep the order of the calls, so they lie one after the
        // other.
        const TOffset end = static_cast<TOffset>(Data.size());
        const int op = inPlace ? Splice(first.Data.Ranges[i].Begin, first.Data.Ranges[i].End,
                                        std::move(streams[i]))
                               : Splice(end, end, std::move(streams[i]));
        for (int s : sites)
            Retarget({-1, Sites[static_cast<std::size_t>(s)].Record + 24 + 4 * i}, {op, 0});
    }
    // A stream that a run-length record no longer has: no row table.
    if (!runLength) return;
    // Build writes patches after links, so this zero stands even if byte 32 had a link.
    if (!first.Data.RowTable)
        for (int s : sites)
            Patch({-1, Sites[static_cast<std::size_t>(s)].Record + 32}, Le(0, 4));
}

// Takes one content for a whole group. Shifts belong to the records and are patched one by one;
// size, transparent colour and data are written only if they differ from what is there.
void TImporter::EditGroup(int group, const TCellContent& content) {
    const std::vector<int>& sites = Groups[static_cast<std::size_t>(group)];
    const TSite& first = Sites[static_cast<std::size_t>(sites[0])];
    const std::string name = Name(first.Names[0].first, first.Names[0].second);
    if (content.Pixels.size() != std::size_t{content.Width} * content.Height)
        throw EImportError(
            PixelCountText(name, content.Pixels.size(), content.Width, content.Height));
    const std::uint8_t transparent = content.Transparent.value_or(first.Transparent);
    // Decode comes last, so that a cell is drawn just when the sizes and the transparent colour
    // agree.
    const bool sameData = content.Width == first.Width && content.Height == first.Height &&
                          transparent == first.Transparent && Decode(first) == content.Pixels;
    // A shift that the content leaves out keeps the value of each record, which may differ within
    // the group. The way through a signed number loses nothing: 0xFFFE becomes -2 and goes back to
    // 0xFFFE.
    for (int s : sites) {
        const TSite& site = Sites[static_cast<std::size_t>(s)];
        const auto x = static_cast<std::uint16_t>(
            content.XShift.value_or(static_cast<std::int16_t>(site.XShift)));
        const auto y = static_cast<std::uint16_t>(
            content.YShift.value_or(static_cast<std::int16_t>(site.YShift)));
        if (x != site.XShift) Patch({-1, site.Record + (IsView() ? 4 : 38)}, Le(x, 2));
        if (y != site.YShift) Patch({-1, site.Record + (IsView() ? 6 : 40)}, Le(y, 2));
    }
    // A cell that comes back as it was keeps its stored bytes, even if the encoder would pack them
    // in another way.
    if (sameData) return;
    // Data in a compression that could not be decoded is not written in that form again: the
    // record gets compression 0, and a warning tells of it.
    const bool notRead = !first.Data.Decoded;
    if (notRead) Warnings.push_back(WrittenRawText(name, first.Compression));
    for (int s : sites) {
        const TSite& site = Sites[static_cast<std::size_t>(s)];
        Patch({-1, site.Record}, Le(content.Width, 2));
        Patch({-1, site.Record + 2}, Le(content.Height, 2));
        Patch({-1, site.Record + 8}, {transparent});
        if (notRead) Patch({-1, site.Record + 9}, {0});
    }
    WriteData(sites, content, transparent);
    GrowMaxSize(content.Width, content.Height);
}

// Only collects; the header is patched in Apply, once the edited and the new cells are known.
void TImporter::GrowMaxSize(int width, int height) {
    GrownWidth = std::max(GrownWidth, width);
    GrownHeight = std::max(GrownHeight, height);
}

// A shift or colour that is not given differs from one given as 0, since the first keeps the old
// value and the second replaces it.
bool SameContent(const TCellContent& a, const TCellContent& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels &&
           a.XShift == b.XShift && a.YShift == b.YShift && a.Transparent == b.Transparent;
}

// The edit of (a loop of) loops at cell, if the plan has one.
const TCellEdit* FindEdit(const TImportPlan& plan, const std::vector<int>& loops, int cell) {
    // Loops that share a table are interchangeable here, and the first match in the plan's order
    // is taken.
    for (const TCellEdit& e : plan.Edits)
        if (e.Cell == cell && std::find(loops.begin(), loops.end(), e.Loop) != loops.end())
            return &e;
    return nullptr;
}

std::string TImporter::Where(const std::vector<int>& loops) const {
    return IsView() ? "loop " + std::to_string(loops[0]) + ": " : "";
}

// The record that new cells of table copy: its last cell's, else the last one of the file.
std::optional<int> TImporter::LastSite(const TTable* table) const {
    // The loops of a table hold the same sites, so the first of them will do.
    if (table && table->Count > 0) {
        const auto& cells = LoopSites[static_cast<std::size_t>(table->Loops[0])];
        return cells.back();
    }
    if (Sites.empty()) return std::nullopt;
    return static_cast<int>(Sites.size()) - 1;
}

// A view stores the count in the loop record, so the loops that share the table must be changed
// together or they would disagree about its length. A picture has one count, in the header.
// AddCells has checked that the number fits.
void TImporter::SetCount(const TTable& table, int count) {
    for (int l : table.Loops) {
        if (IsView())
            Patch({-1, LoopTable + static_cast<TOffset>(l) * LoopRecordSize + 2},
                  {static_cast<std::uint8_t>(count)});
        else
            Patch({-1, 2}, Le(static_cast<std::uint64_t>(count), 2));
    }
}

// Puts the records of cells from to to - 1 (of loops, which share one table) at at, each a copy
// of the record that new cells copy, with its data placed after that record's data, stream by
// stream, in the layout it has. Returns the splice of the records.
int TImporter::NewRecords(TOffset at, const std::vector<int>& loops, int from, int to,
                          const TImportPlan& plan) {
    // Loops that are being added have no entry in TableOfLoop; table then stays null and the
    // file's last record is the model.
    const TTable* table = nullptr;
    if (!loops.empty() && loops[0] < static_cast<int>(TableOfLoop.size()))
        table = &Tables[static_cast<std::size_t>(TableOfLoop[static_cast<std::size_t>(loops[0])])];
    const std::optional<int> model = LastSite(table);
    const TOffset size = CellRecordSize;
    // The least size that holds the fields written below: a view's third data offset ends at byte
    // 36, a picture's y shift at byte 42.
    if (size < (IsView() ? 36u : 42u)) throw EImportError(kNoRecordToCopy);
    TBytes record(size, 0);
    const TSite* m = model ? &Sites[static_cast<std::size_t>(*model)] : nullptr;
    if (m) {
        // Starting from the model carries over the bytes of a record that are not understood here.
        // Available may give fewer than size, and then the rest stays zero.
        const auto bytes = Reader().Available(m->Record, size);
        std::copy(bytes.begin(), bytes.end(), record.begin());
    }
    const bool runLength = IsView() && m && m->Data.RunLength;
    const bool rowTable = runLength && m->Data.RowTable;
    // Without a run-length model the pixels go in as they are, so the record must say raw.
    if (IsView() && !runLength) record[9] = res::ccRaw;
    TBytes records;
    for (int c = from; c < to; ++c) {
        // A new cell needs an image, for there is no old one to fall back on; a gap in the plan is
        // refused.
        const TCellEdit* edit = FindEdit(plan, loops, c);
        if (!edit) throw EImportError(NewCellWithoutImageText(Name(loops[0], c)));
        const TCellContent& content = edit->Content;
        if (content.Pixels.size() != std::size_t{content.Width} * content.Height)
            throw EImportError(PixelCountText(Name(loops[0], c), content.Pixels.size(),
                                              content.Width, content.Height));
        TBytes r = record;
        const auto put = [&](TOffset offset, const TBytes& bytes) {
            std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
        };
        // The model's transparent colour is taken only if the model belongs to this very table;
        // one borrowed from elsewhere in the file gives 0. The data loop below must choose the
        // same value, as the encoder works with it.
        const std::uint8_t transparent =
            content.Transparent.value_or(m && table && table->Count > 0 ? m->Transparent : 0);
        put(0, Le(content.Width, 2));
        put(2, Le(content.Height, 2));
        // Shifts that are not given become 0 and are not taken from the model.
        put(IsView() ? 4 : 38, Le(static_cast<std::uint16_t>(content.XShift.value_or(0)), 2));
        put(IsView() ? 6 : 40, Le(static_cast<std::uint16_t>(content.YShift.value_or(0)), 2));
        r[8] = transparent;
        // Clears the row table offset copied from the model, as no third stream will be linked
        // there.
        if (runLength && !rowTable) put(32, Le(0, 4));
        records.insert(records.end(), r.begin(), r.end());
        GrowMaxSize(content.Width, content.Height);
    }
    // The records go in as one block, so that they follow one another without gaps. The splice is
    // made before those of the data: should a stream go to the same place, it ends up behind the
    // records.
    const int op = Splice(at, at, std::move(records));
    for (int c = from; c < to; ++c) {
        const TCellContent& content = FindEdit(plan, loops, c)->Content;
        // Where the record starts within the block: with records of 36 bytes the third starts at
        // 72, and its first data offset is at 96.
        const TOffset base = static_cast<TOffset>(c - from) * size;
        std::vector<TBytes> streams;
        if (runLength) {
            const enc::TRunLengthStreams s = enc::EncodeRunLength(
                content.Pixels, content.Width, content.Height,
                content.Transparent.value_or(m && table && table->Count > 0 ? m->Transparent : 0));
            streams = {s.Control, s.Literal};
            if (rowTable) streams.push_back(RowTableBytes(s));
        } else {
            streams = {content.Pixels};
        }
        // If the model's control lies at 100 to 140 and its literals at 200 to 260, the new
        // control goes in at 140 and the new literals at 260, so like streams stay together. If
        // the streams do not match the model's ranges, they go to the end of the data.
        const bool afterModel = m && m->Data.Known && m->Data.Ranges.size() == streams.size();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const TOffset where = afterModel ? m->Data.Ranges[i].End : Data.size();
            const int data = Splice(where, where, std::move(streams[i]));
            // Overwrites the offset that was copied from the model, which would otherwise lead to
            // the model's own data.
            Links.push_back({{op, base + 24 + 4 * i}, 4, {data, 0}, 0});
        }
    }
    return op;
}

void TImporter::AddCells(TTable& table, int count, const TImportPlan& plan) {
    // The count has one byte in a view's loop record and two in a picture's header.
    if (count > (IsView() ? 255 : 65535))
        throw EImportError(IsView() ? kTooManyViewCells : kTooManyPictureCells);
    // The new records must follow the table's last one directly, since cells are found by
    // counting. A table that began at this place moves behind them, because Build counts bytes put
    // in at an offset as lying before it.
    const int op = NewRecords(table.At + static_cast<TOffset>(table.Count) * CellRecordSize,
                              table.Loops, table.Count, count, plan);
    // An empty table may start where the next one does: its records are the new ones.
    if (table.Count == 0)
        for (int l : table.Loops)
            Retarget({-1, IsView() ? LoopTable + static_cast<TOffset>(l) * LoopRecordSize + 12 : 0},
                     {op, 0});
    if (plan.WarnOfCounts)
        Warnings.push_back(CellsAddedText(Where(table.Loops), table.Count, count - 1));
    SetCount(table, count);
}

// Takes the records off the table's end, and their data too where it has become useless. Data that
// a remaining cell still uses, or that is not Exclusive, stays in the file.
void TImporter::RemoveCells(TTable& table, int count, const TImportPlan& plan) {
    const std::vector<int>& cells = LoopSites[static_cast<std::size_t>(table.Loops[0])];
    // The data of each group whose every record goes, where nothing else reads it.
    std::set<int> groups;
    // A set, because several of the removed cells may belong to one group, whose data must be cut
    // out once.
    for (int c = count; c < table.Count; ++c)
        groups.insert(Sites[static_cast<std::size_t>(cells[static_cast<std::size_t>(c)])].Group);
    for (int g : groups) {
        const std::vector<int>& sites = Groups[static_cast<std::size_t>(g)];
        // If loops 0 and 1 share a table cut from 5 cells to 3, a record named (0, 4) and (1, 4)
        // goes. Were it also reached as (2, 0) through another table, the whole group's data would
        // stay.
        const bool allGo = std::all_of(sites.begin(), sites.end(), [&](int s) {
            const auto& names = Sites[static_cast<std::size_t>(s)].Names;
            return std::all_of(names.begin(), names.end(), [&](const auto& n) {
                return std::find(table.Loops.begin(), table.Loops.end(), n.first) !=
                           table.Loops.end() &&
                       n.second >= count;
            });
        });
        const TSite& first = Sites[static_cast<std::size_t>(sites[0])];
        if (!allGo || !Exclusive(first)) continue;
        for (const TRange& r : first.Data.Ranges)
            if (r.End > r.Begin) Splice(r.Begin, r.End, {});
    }
    // Links and patches inside these records lapse by themselves: Build skips fields whose bytes
    // are gone.
    Splice(table.At + static_cast<TOffset>(count) * CellRecordSize,
           table.At + static_cast<TOffset>(table.Count) * CellRecordSize, {});
    if (plan.WarnOfCounts)
        Warnings.push_back(CellsRemovedText(Where(table.Loops), count, table.Count - 1));
    SetCount(table, count);
}

// Adds loops from the view's last on up to count, each with the cells the plan gives it: loop
// records copied from the last one, each with a cell table of its own after the last table.
void TImporter::AddLoops(int count, const TImportPlan& plan) {
    if (count > 255) throw EImportError(kTooManyLoops);
    const TOffset size = std::max<TOffset>(LoopRecordSize, 16);
    TBytes record(size, 0);
    // Copied for the bytes of a loop record that are not understood here; a view without loops
    // starts from zeros. Count and table offset are set for each new loop.
    if (LoopCount > 0) {
        const auto bytes = Reader().Available(
            LoopTable + static_cast<TOffset>(LoopCount - 1) * LoopRecordSize, size);
        std::copy(bytes.begin(), bytes.end(), record.begin());
    }
    // The furthest end of the loop table and the cell tables, so that a new table cannot split an
    // old one.
    TOffset tablesEnd = LoopTable + static_cast<TOffset>(LoopCount) * LoopRecordSize;
    for (const TTable& t : Tables)
        tablesEnd = std::max(tablesEnd, t.At + static_cast<TOffset>(t.Count) * CellRecordSize);
    TBytes records;
    std::vector<int> cellsOf;
    for (int l = LoopCount; l < count; ++l) {
        // Loops below the highest one asked for are made too. With 3 loops and a count given for
        // loop 5 alone, loops 3 and 4 come out empty.
        const auto it = plan.CellCounts.find(l);
        const int cells = it == plan.CellCounts.end() ? 0 : it->second;
        if (cells > 255) throw EImportError(kTooManyViewCells);
        record[2] = static_cast<std::uint8_t>(cells);
        records.insert(records.end(), record.begin(), record.end());
        cellsOf.push_back(cells);
    }
    // Made before the cell tables, so that the loop records come first if both go in at the same
    // offset.
    const int op =
        Splice(LoopTable + static_cast<TOffset>(LoopCount) * LoopRecordSize,
               LoopTable + static_cast<TOffset>(LoopCount) * LoopRecordSize, std::move(records));
    for (int l = LoopCount; l < count; ++l) {
        // The tables share one insertion point and keep the order of the calls, so they lie in the
        // order of the loops.
        const int table =
            NewRecords(tablesEnd, {l}, 0, cellsOf[static_cast<std::size_t>(l - LoopCount)], plan);
        Links.push_back({{op, static_cast<TOffset>(l - LoopCount) * size + 12}, 4, {table, 0}, 0});
    }
    Patch({-1, 2}, {static_cast<std::uint8_t>(count)});
    if (plan.WarnOfCounts) Warnings.push_back(LoopsAddedText(LoopCount, count - 1));
}

// Gathers the counts by table before it changes anything. If loops 1 and 3 share a table, counts
// of 5 and 6 for them are refused, while 5 for loop 1 alone changes loop 3 as well.
void TImporter::ResizeLoops(const TImportPlan& plan) {
    int loops = LoopCount;
    std::map<int, int> byTable;
    for (const auto& [loop, count] : plan.CellCounts) {
        if (!IsView() && loop != 0) throw EImportError(kLoopsOfPicture);
        if (count < 0) throw EImportError(NoSuchCellText(Name(loop, count)));
        if (loop < 0) throw EImportError(NoSuchLoopText(loop));
        // Only the highest new loop is noted here; AddLoops looks up the counts itself.
        if (loop >= LoopCount) {
            loops = std::max(loops, loop + 1);
            continue;
        }
        const int table = TableOfLoop[static_cast<std::size_t>(loop)];
        const auto [it, added] = byTable.try_emplace(table, count);
        if (!added && it->second != count)
            throw EImportError(SharedCountsText(Tables[static_cast<std::size_t>(table)].Loops));
    }
    for (const auto& [table, count] : byTable) {
        TTable& t = Tables[static_cast<std::size_t>(table)];
        if (count > t.Count) AddCells(t, count, plan);
        if (count < t.Count) RemoveCells(t, count, plan);
    }
    // Comes after the old tables have grown. The last table may end just where new ones go in, and
    // its own new records must be put there first to stay joined to it.
    if (loops > LoopCount) AddLoops(loops, plan);
}

// Overwrites the colours that the block already holds and leaves its range and format alone. The
// block keeps its length, so patches are enough and nothing moves.
void TImporter::ReplacePalette(const res::TPalette& palette) {
    const TDataReader data = Reader();
    const TOffset p = data.U32(IsView() ? 8 : 6);
    if (!data.Has(p, 11)) throw EImportError(kPaletteBlockOutside);
    const int words = data.U8(p + 10);
    if (words == 0) throw EImportError(kNoPaletteBlock);
    // The header follows 11 bytes and a list of 2-byte words: with one word it starts at p + 13.
    const TOffset h = p + 11 + 2 * static_cast<TOffset>(words);
    if (!data.Has(h, 24)) throw EImportError(kPaletteBlockOutside);
    const int first = data.U16(h + 12);
    const int count = data.U16(h + 16);
    const bool fourByte = data.U8(h + 19) == 0;
    // A block from 72 with 200 colours would end at 272; it is cut at 256, the end of the palette
    // given.
    const int last = std::min(first + count, 256);
    const TOffset record = fourByte ? 4 : 3;
    // Checked for the whole run at once, before the first patch is noted.
    if (first < last && !data.Has(h + 24, static_cast<TOffset>(last - first) * record))
        throw EImportError(kPaletteBlockOutside);
    for (int i = first; i < last; ++i) {
        const res::TPalEntry& c = palette[static_cast<std::size_t>(i)];
        TBytes bytes = {c.Red, c.Green, c.Blue};
        // Entries of four bytes begin with the flag, those of three have none. With first at 64,
        // colour 70 of a four-byte block lies at h + 48.
        if (fourByte) bytes.insert(bytes.begin(), c.Flag);
        Patch({-1, h + 24 + static_cast<TOffset>(i - first) * record}, std::move(bytes));
    }
}

// Lays out the new data part: the original's bytes with the splices made, then every stored
// offset set to where its target now lies, then the patches.
TBytes TImporter::Build() {
    // Sorts indices and leaves the splices where they are, since links name them by their
    // position.
    std::vector<std::size_t> order(Splices.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // By where they start; bytes put in before a range replaced from the same place go first,
    // so that the ends stay in order too.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(Splices[a].Begin, Splices[a].End) <
               std::pair(Splices[b].Begin, Splices[b].End);
    });
    TBytes out;
    out.reserve(Data.size());
    std::vector<TOffset> newStart(Splices.size());
    // Ends of the splices in order, and the growth of the data up to and including each.
    std::vector<TOffset> ends;
    // Say 8 bytes go in at 100 and 10 replace the range 200 to 240: ends is 100, 240 and growth is
    // 8, -22. Then 99 stays, 150 becomes 158 and 240 becomes 218. Signed, as a removal makes it
    // negative.
    std::vector<std::int64_t> growth;
    TOffset at = 0;
    std::int64_t grown = 0;
    for (std::size_t i : order) {
        const TSplice& s = Splices[i];
        // Copies what lies untouched since the last splice. This relies on splices that do not
        // overlap: Begin must not be below at.
        out.insert(out.end(), Data.begin() + static_cast<std::ptrdiff_t>(at),
                   Data.begin() + static_cast<std::ptrdiff_t>(s.Begin));
        newStart[i] = out.size();
        out.insert(out.end(), s.Bytes.begin(), s.Bytes.end());
        at = s.End;
        grown +=
            static_cast<std::int64_t>(s.Bytes.size()) - static_cast<std::int64_t>(s.End - s.Begin);
        ends.push_back(s.End);
        growth.push_back(grown);
    }
    out.insert(out.end(), Data.begin() + static_cast<std::ptrdiff_t>(at), Data.end());

    const auto place = [&](TPlace p) -> TOffset {
        if (p.Op >= 0) return newStart[static_cast<std::size_t>(p.Op)] + p.Offset;
        // Moved by every splice that ends at or before it.
        const auto n = std::upper_bound(ends.begin(), ends.end(), p.Offset) - ends.begin();
        return n == 0 ? p.Offset
                      : static_cast<TOffset>(static_cast<std::int64_t>(p.Offset) +
                                             growth[static_cast<std::size_t>(n - 1)]);
    };
    // Whether an original byte lies in a range that a splice replaced: it is gone.
    const auto gone = [&](TPlace p) {
        // Looks at the first splice that ends after the offset. With 200 to 240 replaced, 220 is
        // gone and 240 is not. Bytes merely put in remove nothing, since their end is not after
        // their start.
        if (p.Op >= 0) return false;
        const auto n = std::upper_bound(ends.begin(), ends.end(), p.Offset) - ends.begin();
        return static_cast<std::size_t>(n) < order.size() &&
               Splices[order[static_cast<std::size_t>(n)]].Begin <= p.Offset;
    };
    const auto write = [&](TOffset to, const TBytes& bytes) {
        if (to + bytes.size() > out.size()) return; // a field cut off by the end of the data
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (const TLink& link : Links) {
        if (gone(link.At)) continue;
        const TOffset target = place(link.Target);
        // The offsets are unsigned, so the subtraction below would wrap.
        if (target < link.Bias) throw EImportError(kOffsetTooLarge);
        const TOffset value = target - link.Bias;
        // In a field of 2 bytes 65535 fits, while 65536 leaves a 1 after the shift and is refused,
        // as cutting it would point elsewhere.
        if (value >> (8 * link.Width) != 0) throw EImportError(kOffsetTooLarge);
        // A link whose target did not move keeps its bytes as they are.
        if (link.Target.Op < 0 && target == link.Target.Offset && link.At.Op < 0 &&
            place(link.At) == link.At.Offset)
            continue;
        write(place(link.At), Le(value, link.Width));
    }
    // Last, so that a patch wins over a link in the same field. Patches to records that were
    // removed are left out.
    for (const TPatch& p : Patches)
        if (!gone(p.At)) write(place(p.At), p.Bytes);
    return out;
}

// Checks the edits against the file and one another, applies those of existing cells, then the
// counts, the palette and the largest size, and builds the result. A refusal throws before any
// bytes are returned, so there is no half-made file.
TImportResult TImporter::Apply(const TImportPlan& plan) {
    // Two edits of one cell, new cells included, must agree.
    std::map<std::pair<int, int>, const TCellEdit*> byCell;
    for (const TCellEdit& edit : plan.Edits) {
        // Needed beside the check by group below, because new cells have no group yet.
        const auto [it, added] = byCell.try_emplace({edit.Loop, edit.Cell}, &edit);
        if (!added && !SameContent(it->second->Content, edit.Content))
            throw EImportError(ConflictingEditsText(Name(edit.Loop, edit.Cell), "",
                                                    it->second->Source, edit.Source));
    }
    // Edits by record group, checked against one another.
    std::map<int, std::pair<const TCellEdit*, std::string>> byGroup;
    for (const TCellEdit& edit : plan.Edits) {
        const auto counted = plan.CellCounts.find(edit.Loop);
        if (edit.Loop < 0 || edit.Cell < 0 || (!IsView() && edit.Loop != 0))
            throw EImportError(NoSuchCellText(Name(edit.Loop, edit.Cell)));
        // With a count of 4 in the plan, cells 0 to 3 may be edited and cell 4 is refused, whether
        // or not the file has it now.
        if (counted != plan.CellCounts.end() && edit.Cell >= counted->second)
            throw EImportError(NoSuchCellText(Name(edit.Loop, edit.Cell)));
        const bool oldLoop = edit.Loop < LoopCount;
        const auto& cells = LoopSites[static_cast<std::size_t>(oldLoop ? edit.Loop : 0)];
        if (oldLoop && edit.Cell >= static_cast<int>(cells.size()) &&
            counted != plan.CellCounts.end())
            continue;                                               // a new cell at the loop's end
        if (!oldLoop && counted != plan.CellCounts.end()) continue; // a cell of a new loop
        if (!oldLoop) throw EImportError(NoSuchLoopText(edit.Loop));
        if (edit.Cell >= static_cast<int>(cells.size()))
            throw EImportError(NoSuchCellText(Name(edit.Loop, edit.Cell)));
        const int group =
            Sites[static_cast<std::size_t>(cells[static_cast<std::size_t>(edit.Cell)])].Group;
        // Cells with the same data yield one edit. Further edits of the group must be identical
        // and are then dropped, as EditGroup reaches all its records.
        const auto [it, added] = byGroup.try_emplace(group, &edit, edit.Source);
        if (added) continue;
        if (!SameContent(it->second.first->Content, edit.Content)) {
            const TCellEdit& e = *it->second.first;
            // A second cell is named only if the clash comes from shared data and not from two
            // images for one cell.
            const std::string shared = e.Loop == edit.Loop && e.Cell == edit.Cell
                                           ? std::string()
                                           : Name(edit.Loop, edit.Cell);
            throw EImportError(
                ConflictingEditsText(Name(e.Loop, e.Cell), shared, e.Source, edit.Source));
        }
    }
    for (const auto& [group, edit] : byGroup)
        EditGroup(group, edit.first->Content);
    ResizeLoops(plan);
    if (plan.Palette) ReplacePalette(*plan.Palette);
    // The stored maximum is raised when needed but not lowered when cells shrink.
    if (GrownWidth > MaxWidth)
        Patch({-1, IsView() ? 14u : 10u}, Le(static_cast<std::uint16_t>(GrownWidth), 2));
    if (GrownHeight > MaxHeight)
        Patch({-1, IsView() ? 16u : 12u}, Le(static_cast<std::uint16_t>(GrownHeight), 2));
    TImportResult result;
    result.Bytes = Prefix;
    const TBytes data = Build();
    result.Bytes.insert(result.Bytes.end(), data.begin(), data.end());
    result.Warnings = std::move(Warnings);
    return result;
}

// Says what hangs together, in the numbers used inside: loops with the same table number change
// their count together, and cells with the same group number change their image together.
TSharing TImporter::Sharing() const {
    TSharing sharing;
    sharing.TableOfLoop = TableOfLoop;
    for (const std::vector<int>& cells : LoopSites) {
        std::vector<int>& groups = sharing.GroupOfCell.emplace_back();
        for (int s : cells)
            groups.push_back(Sites[static_cast<std::size_t>(s)].Group);
    }
    return sharing;
}

// For a new resource: there is no old record to fall back on, so shifts and the transparent colour
// become 0 where they are not given.
enc::TCellSpec CellSpec(const TCellContent& content, std::uint8_t compression,
                        const std::string& name) {
    if (content.Pixels.size() != std::size_t{content.Width} * content.Height)
        throw EImportError(
            PixelCountText(name, content.Pixels.size(), content.Width, content.Height));
    enc::TCellSpec cell;
    cell.Width = content.Width;
    cell.Height = content.Height;
    cell.XShift = static_cast<std::uint16_t>(content.XShift.value_or(0));
    cell.YShift = static_cast<std::uint16_t>(content.YShift.value_or(0));
    cell.Transparent = content.Transparent.value_or(0);
    cell.Compression = compression;
    cell.RowTable = compression != res::ccRaw;
    cell.Pixels = content.Pixels;
    return cell;
}

} // namespace

// Builds a resource from nothing but the cells and the palette, through the encoder and without a
// TImporter. The limits are tested before encoding, because a view stores its loop and cell counts
// in a byte.
TBytes NewResource(NewKind kind, const std::vector<std::vector<TCellContent>>& loops,
                   const res::TPalette& palette) {
    std::vector<enc::TColour> colours;
    for (const res::TPalEntry& e : palette)
        colours.push_back({e.Red, e.Green, e.Blue, e.Flag});
    const enc::TPaletteBlock block = enc::PaletteBlock(0, std::move(colours));
    const bool view = kind == nkView;
    if (view && loops.size() > 255) throw EImportError(kTooManyLoops);
    if (!view && loops.size() > 1) throw EImportError(kLoopsOfPicture);
    std::uint16_t maxWidth = 0, maxHeight = 0;
    std::vector<enc::TLoopSpec> specs;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        if (loops[l].size() > (view ? 255u : 65535u))
            throw EImportError(view ? kTooManyViewCells : kTooManyPictureCells);
        enc::TLoopSpec loop;
        for (std::size_t c = 0; c < loops[l].size(); ++c) {
            const TCellContent& content = loops[l][c];
            // A new view's cells are run-length with a row table: smaller than raw, and every
            // row can be found without reading the ones before it.
            loop.Cells.push_back(
                CellSpec(content, view ? res::ccRunLength : res::ccRaw,
                         CellName(view, static_cast<int>(l), static_cast<int>(c))));
            // The header states the largest width and the largest height, which may come from
            // different cells.
            maxWidth = std::max(maxWidth, content.Width);
            maxHeight = std::max(maxHeight, content.Height);
        }
        specs.push_back(std::move(loop));
    }
    if (view) {
        enc::TViewSpec spec;
        spec.Loops = std::move(specs);
        spec.MaxWidth = maxWidth;
        spec.MaxHeight = maxHeight;
        spec.Palette = block;
        return enc::EncodeView(spec);
    }
    enc::TPictureSpec spec;
    // Without loops the picture is made with no cells.
    if (!specs.empty()) spec.Cells = std::move(specs[0].Cells);
    spec.MaxWidth = maxWidth;
    spec.MaxHeight = maxHeight;
    spec.Palette = block;
    return enc::EncodePicture(spec);
}

// Makes a fresh importer for each call, as one holds the edits of a single plan.
TImportResult ApplyImport(std::span<const std::uint8_t> original, res::LoadedKind kind,
                          bool standalone, const TImportPlan& plan) {
    TImporter importer(original, kind, standalone);
    return importer.Apply(plan);
}

// Reads the layout and changes nothing, so it can be asked before a plan is made.
TSharing DescribeSharing(std::span<const std::uint8_t> original, res::LoadedKind kind,
                         bool standalone) {
    return TImporter(original, kind, standalone).Sharing();
}

} // namespace imp
