/*
 * Writes small encoded views and pictures into a temporary folder, loads them by name into a
 * TResourceState and checks what the state then holds. A load takes effect in steps: a standalone
 * prefix is skipped, the rest becomes FileData, and Kind and the header references are set to
 * match. The reading methods and the cell selectors then work from those references. Refused loads
 * are compared by their message, and in most tests a good resource is loaded first to show what
 * survives the failure.
 */
#include "TestFiles.h"
#include "resources/ResourceState.h"
#include "rtl/File.h"
#include "rtl/IoError.h"

#include <gtest/gtest.h>

using namespace res;
using testing_support::CountingCell;
using testing_support::ErrorOf;
using testing_support::TTempDir;

namespace {

// The maximum width of 3 is set so that PrefixRules can find it again: reading it back proves that
// the data part began at the right byte.
enc::TBytes OneCellView() {
    enc::TViewSpec v;
    v.MaxWidth = 3;
    v.Loops = {{0, 0, {CountingCell(3, 2)}}};
    return enc::EncodeView(v);
}

enc::TBytes OneCellPicture() {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(2, 2)};
    return enc::EncodePicture(p);
}

} // namespace

TEST(ReadFileBlock, ReadsFromStartToEndAndCountsWhatArrived) {
    TTempDir dir;
    rtl::TFile f(dir.Write("f", {10, 11, 12, 13, 14}));
    TByteBuffer b;
    EXPECT_EQ(ReadFileBlock(f, 2, 3, b), 3u);
    // The buffer takes the size of the request, not of what arrived, so the whole of it can be
    // compared. Offset 2 and length 3 pick 12, 13 and 14.
    EXPECT_EQ(std::vector<std::uint8_t>(b.data(), b.data() + b.size()),
              (std::vector<std::uint8_t>{12, 13, 14}));
    // A block longer than what is left: the rest stays zero.
    EXPECT_EQ(ReadFileBlock(f, 3, 4, b), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.data(), b.data() + b.size()),
              (std::vector<std::uint8_t>{13, 14, 0, 0}));
    // The read before this one ran to the end of the file. Going back to offset 1 shows that each
    // call seeks from the start of the file and does not continue from the last position.
    EXPECT_EQ(ReadFileBlock(f, 1, 2, b), 2u);
    EXPECT_EQ(b.data()[0], 11);
}

// The data part starts after the prefix the check box asks to skip.
TEST(Loading, PrefixRules) {
    TTempDir dir;
    const enc::TBytes view = OneCellView();
    struct Case {
        enc::TBytes file;
        bool picture;
        bool standalone;
        std::size_t dataSize;
    };
    // A standalone view starts at 26 plus byte 3 taken as signed: 0x10 gives 26 + 16 = 42, and
    // 0xF0 is -16, which gives 10. Either way the same number of data bytes must remain.
    const Case cases[] = {
        {view, false, false, view.size()},
        {enc::StandaloneView(view, 0x10), false, true, view.size()},              // starts at 42
        {enc::StandaloneView(view, std::int8_t(0xF0)), false, true, view.size()}, // at 10
        {enc::StandalonePicture(OneCellPicture()), true, true, OneCellPicture().size()},
        {OneCellPicture(), true, false, OneCellPicture().size()},
    };
    for (const Case& c : cases) {
        TResourceState s;
        const std::string name = dir.Write("f", c.file);
        if (c.picture)
            s.LoadPictureFile(name, c.standalone);
        else
            s.LoadViewFile(name, c.standalone);
        ASSERT_TRUE(s.FileData);
        EXPECT_EQ(s.FileData->size(), c.dataSize);
        EXPECT_EQ(s.Kind, c.picture ? lkPicture : lkView);
        // The size alone would not notice a start that is wrong by a few bytes, so a header field
        // with a known value is read as well.
        if (c.picture)
            EXPECT_EQ(s.ReadPicHeader().Cells, 1);
        else
            EXPECT_EQ(s.ReadViewHeader().MaxWidth, 3);
    }
}

TEST(Loading, ReferencesOfAView) {
    TTempDir dir;
    TResourceState s;
    const enc::TBytes view = OneCellView();
    s.LoadViewFile(dir.Write("v.v56", view), false);
    EXPECT_EQ(s.ViewHeader, TOffset{0});
    // The loop table follows the header, whose size is the little-endian word in bytes 0 and 1,
    // not counting two bytes: a word of 16 puts the loops at 18.
    EXPECT_EQ(s.ViewLoops, TOffset{std::size_t(view[0] | view[1] << 8) + 2});
    EXPECT_EQ(s.PalBlock, TOffset{std::uint32_t(view[8] | view[9] << 8 | view[10] << 16)});
}

TEST(Loading, MissingFileKeepsThePreviousResource) {
    TTempDir dir;
    TResourceState s;
    s.LoadPictureFile(dir.Write("p.p56", OneCellPicture()), false);
    EXPECT_EQ(ErrorOf([&] { s.LoadViewFile(dir.Join("none.v56"), false); }), "File not found");
    EXPECT_EQ(s.Kind, lkPicture);
    // Stops the test here if nothing is selected, because the next line dereferences the result.
    ASSERT_TRUE(s.SelectPictureCell(0));
    EXPECT_EQ(s.SelectPictureCell(0)->Width, 2);

    // Loading a missing picture clears the picture's header reference: nothing is shown then.
    EXPECT_EQ(ErrorOf([&] { s.LoadPictureFile(dir.Join("none.p56"), false); }), "File not found");
    // Kind alone does not tell whether a picture can be shown: it still says lkPicture while the
    // header reference is empty.
    EXPECT_EQ(s.Kind, lkPicture);
    EXPECT_FALSE(s.PicHeader);
    EXPECT_FALSE(s.SelectPictureCell(0));
    EXPECT_EQ(s.PictureCellCount(), 0);
}

TEST(Loading, PictureAfterViewSwitchesKind) {
    TTempDir dir;
    TResourceState s;
    s.LoadViewFile(dir.Write("v.v56", OneCellView()), false);
    s.LoadPictureFile(dir.Write("p.p56", OneCellPicture()), false);
    EXPECT_EQ(s.Kind, lkPicture);
    // Nothing of the view may stay reachable, or its selectors would read picture bytes as loops
    // and cells.
    EXPECT_FALSE(s.HasView());
    EXPECT_FALSE(s.SelectViewCell(0, 0));
}

// Files too short for the prefix or the header fields read while loading: an error, and the
// resource loaded before stays as it was.
TEST(Loading, ShortFilesAndPrefixesOutsideTheFile) {
    TTempDir dir;
    const char* const prefix = "Standalone prefix lies outside the file";
    const char* const picHeader = "Picture header lies outside the file data";
    const char* const viewHeader = "View header lies outside the file data";
    // Sizes 0 to 13 cross the limits of 4 bytes for the picture prefix, 10 for the picture header
    // fields and 12 for the view header fields.
    for (std::size_t size = 0; size <= 13; ++size) {
        const std::string name = dir.Write("short", enc::TBytes(size, 0));
        struct Case {
            bool picture;
            bool standalone;
            const char* expected; // "" for a load that succeeds
        };
        // The header limit counts from the start of the data part. A standalone picture of 13
        // bytes has only 9 left after its 4-byte prefix, one too few for the 10 that loading
        // needs.
        const Case cases[] = {
            {true, false, size < 10 ? picHeader : ""},
            {true, true,
             size < 4    ? prefix
             : size < 14 ? picHeader
                         : ""},
            {false, false, size < 12 ? viewHeader : ""},
            {false, true, prefix}, // byte 3 is 0, the data would start at 26
        };
        for (const Case& c : cases) {
            // Each case gets a fresh state with a good view in it, so a load that succeeded
            // earlier cannot hide what a failing one leaves behind.
            TResourceState s;
            s.LoadViewFile(dir.Write("good.v56", OneCellView()), false);
            const std::string error = ErrorOf([&] {
                if (c.picture)
                    s.LoadPictureFile(name, c.standalone);
                else
                    s.LoadViewFile(name, c.standalone);
            });
            EXPECT_EQ(error, c.expected) << size << c.picture << c.standalone;
            // Only a refused load must leave the good view in place; a successful one replaces it.
            if (*c.expected) {
                EXPECT_EQ(s.FileData->size(), OneCellView().size());
                EXPECT_EQ(s.Kind, lkView);
            }
        }
    }
}

TEST(Loading, ViewPrefixBeforeTheStartOfTheFile) {
    TTempDir dir;
    enc::TBytes file = enc::StandaloneView(OneCellView(), 0);
    file[3] = 0x80; // -128: the data would start at -102
    TResourceState s;
    EXPECT_EQ(ErrorOf([&] { s.LoadViewFile(dir.Write("v", file), true); }),
              "Standalone prefix lies outside the file");
    // No resource was loaded before, so the failed load leaves the state as it was constructed.
    EXPECT_EQ(s.Kind, lkNone);
    EXPECT_FALSE(s.FileData);
}

// A view of 12 to 17 bytes loads, but its header cannot be shown in full.
TEST(Loading, HeaderFieldsPastTheDataAreAnErrorWhenShown) {
    TTempDir dir;
    TResourceState s;
    s.LoadViewFile(dir.Write("v", enc::TBytes(12, 0)), false);
    EXPECT_EQ(ErrorOf([&] { s.ReadViewHeader(); }), "View header lies outside the file data");
    // Counting loops does not need the full header, so it answers 0 where ReadViewHeader raises an
    // error.
    EXPECT_EQ(s.LoopCount(), 0);
    s.LoadPictureFile(dir.Write("p", enc::TBytes(10, 0)), false);
    EXPECT_EQ(ErrorOf([&] { s.ReadPicHeader(); }), "Picture header lies outside the file data");
}

// A file is read whole, so one larger than the limit is refused before anything is read or
// released: the resource loaded before stays. A file of exactly the limit loads.
TEST(Loading, FilesLargerThanTheLimitAreRefusedFirst) {
    TTempDir dir;
    const enc::TBytes view = OneCellView();
    const enc::TBytes picture = OneCellPicture();
    for (bool asPicture : {false, true}) {
        TResourceState s;
        s.LoadViewFile(dir.Write("good.v56", view), false);
        // Set only after the good view is loaded, so that the limit cannot refuse that first load.
        s.MaxFileBytes = (asPicture ? picture : view).size();
        const std::string exact = dir.Write("exact", asPicture ? picture : view);
        enc::TBytes bigger = asPicture ? picture : view;
        // One byte over the limit is the smallest file that must be refused.
        bigger.push_back(0);
        const std::string big = dir.Write("big", bigger);
        auto load = [&](const std::string& name) {
            if (asPicture)
                s.LoadPictureFile(name, false);
            else
                s.LoadViewFile(name, false);
        };
        EXPECT_EQ(ErrorOf([&] { load(big); }), "File too large: " + std::to_string(bigger.size()) +
                                                   " bytes, more than the limit of " +
                                                   std::to_string(s.MaxFileBytes));
        EXPECT_EQ(s.Kind, lkView);
        EXPECT_EQ(s.FileData->size(), view.size());
        // ErrorOf gives an empty text when nothing was raised.
        EXPECT_EQ(ErrorOf([&] { load(exact); }), "") << asPicture;
    }
    // The default limit is 128 MiB, or 134217728 bytes.
    EXPECT_EQ(TResourceState{}.MaxFileBytes, 128u << 20);
}
