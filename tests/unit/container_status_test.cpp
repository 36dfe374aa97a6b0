// The cause a failed open for modification or a failed save leaves for
// ZelMp4LastStatus, and that a success clears it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "container_fixture.h"
#include "support/scratch_mount.h"

namespace zel::test {
namespace {

TEST(ContainerStatus, aFailedOpenForModificationNamesItsCause) {
    TempDir dir;
    const std::string text = writeBuilt(dir, "notes.m4a", bytesOf("plain text, not a movie\n"));
    const std::string good = writeBuilt(dir, "good.m4a", buildFile(FileSpec{}));
    const std::vector<std::pair<std::string, ZelMp4Status>> cases = {
        {dir.file("missing.m4a"), ZelMp4StatusNoSuchFile},
        {dir.file("missing/inner.m4a"), ZelMp4StatusNoSuchFile},
        {text, ZelMp4StatusNotMp4},
        // Refused at once, never waited on (a FIFO without a writer would
        // keep a blocking open waiting for ever).
        {dir.file(""), ZelMp4StatusNotRegularFile},
        {dir.file("pipe.m4a"), ZelMp4StatusNotRegularFile},
        {"/dev/null", ZelMp4StatusNotRegularFile},
    };
    ASSERT_EQ(mkfifo(dir.file("pipe.m4a").c_str(), 0644), 0);
    for (const auto& [path, expected] : cases) {
        {
            Handle earlier(MP4Modify(good.c_str(), 0));  // leaves Ok behind
            ASSERT_TRUE(earlier);
        }
        Handle handle(MP4Modify(path.c_str(), 0));
        EXPECT_FALSE(handle) << path;
        EXPECT_EQ(ZelMp4LastStatus(), expected) << path;
        Handle reader(MP4Read(path.c_str()));
        EXPECT_FALSE(reader) << path;
    }
}

// An MP4 file cut short or broken in its structure says which; a reader
// still opens the one cut in its media.
TEST(ContainerStatus, aFileCutShortOrBrokenNamesWhy) {
    TempDir dir;
    const std::string good = writeBuilt(dir, "good.m4a", buildFile(FileSpec{}));
    FileSpec mediaCut;
    mediaCut.moovFirst = true;
    mediaCut.truncateBytes = 100;
    FileSpec moovCut;  // moov last
    moovCut.truncateBytes = 100;
    FileSpec moovChildTooBig;
    BoxSpec tooBig = leaf("junk", {1, 2, 3});
    tooBig.claimedSize = 1000;
    moovChildTooBig.extraMoovChildren = {tooBig};
    FileSpec boxSmallerThanItsHeader;
    BoxSpec tooSmall = leaf("junk");
    tooSmall.claimedSize = 4;
    boxSmallerThanItsHeader.extraTopLevel = {tooSmall};
    struct Case {
        std::string path;
        ZelMp4Status status;
        bool readable;
    };
    const Case cases[] = {
        {writeBuilt(dir, "media-cut.m4a", buildFile(mediaCut)), ZelMp4StatusTruncated, true},
        {writeBuilt(dir, "moov-cut.m4a", buildFile(moovCut)), ZelMp4StatusTruncated, false},
        {writeBuilt(dir, "child.m4a", buildFile(moovChildTooBig)), ZelMp4StatusMalformed, false},
        {writeBuilt(dir, "small.m4a", buildFile(boxSmallerThanItsHeader)), ZelMp4StatusMalformed, false},
    };
    for (const Case& c : cases) {
        {
            Handle earlier(MP4Modify(good.c_str(), 0));  // leaves Ok behind
            ASSERT_TRUE(earlier);
        }
        EXPECT_FALSE(Handle(MP4Modify(c.path.c_str(), 0))) << c.path;
        EXPECT_EQ(ZelMp4LastStatus(), c.status) << c.path;
        EXPECT_EQ(bool(Handle(MP4Read(c.path.c_str()))), c.readable) << c.path;
    }
}

// The last mdat runs "to the end" of a file cut short: the file opens, and
// a save that needs more room than the file's layout has names the cut.
TEST(ContainerStatus, aSaveRefusedOverSamplesPastTheEndNamesTheCut) {
    TempDir dir;
    FileSpec spec;
    spec.moovFirst = true;
    spec.lastMdatSizeZero = true;
    spec.truncateBytes = 100;
    const std::string path = writeBuilt(dir, "cut.m4a", buildFile(spec));
    Handle editor(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(editor);
    padUdta(editor.file(), 5000);
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusTruncated);
}

TEST(ContainerStatus, successClearsTheLastFailureAndReadsLeaveIt) {
    TempDir dir;
    const std::string good = writeBuilt(dir, "good.m4a", buildFile(FileSpec{}));
    Handle missing(MP4Modify(dir.file("missing.m4a").c_str(), 0));
    ASSERT_EQ(ZelMp4LastStatus(), ZelMp4StatusNoSuchFile);
    Handle reader(MP4Read(good.c_str()));
    ASSERT_TRUE(reader);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusNoSuchFile);

    Handle editor(MP4Modify(good.c_str(), 0));
    ASSERT_TRUE(editor);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk);
    padUdta(editor.file(), 100);
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk);
}

// ZelMp4LastCloseWrote is whether the file's bytes changed, whatever its size
// and times show: a same-size edit of other bytes wrote, the same edit again
// did not; a reader's close leaves the answer of the last save.
TEST(ContainerStatus, aCloseSaysWhetherItWroteToTheFile) {
    TempDir dir;
    FileSpec moovFirst;
    moovFirst.moovFirst = true;
    const std::string path = writeBuilt(dir, "edited.m4a", buildFile(moovFirst));
    struct Step {
        const char* name;
        uint32_t padding;  // 0: no change at all
        uint8_t fill;
        bool wrote;
    };
    for (const Step& step :
         {Step{"no change", 0, 0, false}, Step{"new padding", 64, 0, true},
          Step{"the same padding", 64, 0, false}, Step{"same size, other bytes", 64, 1, true},
          Step{"a rewrite before the media", 20000, 0, true}}) {
        SCOPED_TRACE(step.name);
        const Bytes before = readFile(path);
        Handle editor(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(editor);
        if (step.padding != 0) {
            padUdta(editor.file(), step.padding, step.fill);
        }
        EXPECT_TRUE(editor.close());
        EXPECT_EQ(ZelMp4LastCloseWrote(), step.wrote);
        EXPECT_EQ(readFile(path) != before, step.wrote);
    }
    Handle reader(MP4Read(path.c_str()));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader.close());
    EXPECT_TRUE(ZelMp4LastCloseWrote());
}

// Hostile layouts a save refuses: the refusal names its cause, and the file
// stays as it was.
TEST(ContainerStatus, aRefusedSaveOfAHostileFileNamesItsCause) {
    TempDir dir;
    FileSpec moovFirst;
    moovFirst.moovFirst = true;
    // Samples inside a last `free` box that claims more than the file holds.
    Bytes covered = buildFile(moovFirst);
    const TopBox mdat = topBoxes(covered).back();
    ASSERT_EQ(mdat.type, "mdat");
    covered[mdat.offset + 1] = 0x10;
    std::copy_n("free", 4, covered.begin() + mdat.offset + 4);
    // A chunk offset that points into the `moov`.
    BuiltFile built = buildLaidOut(moovFirst);
    Bytes intoMoov = built.bytes;
    const auto stco = std::search(intoMoov.begin(), intoMoov.end(), "stco", "stco" + 4);
    ASSERT_NE(stco, intoMoov.end());
    const uint32_t inside = uint32_t(built.moovOffset + 16);
    for (int i = 0; i < 4; ++i) stco[12 + i] = uint8_t(inside >> (24 - 8 * i));
    struct Case {
        const char* name;
        Bytes bytes;
        ZelMp4Status cause;
    };
    for (const Case& c : {Case{"free past the end", covered, ZelMp4StatusNoRoom},
                          Case{"chunk in the moov", intoMoov, ZelMp4StatusMalformed}}) {
        SCOPED_TRACE(c.name);
        // In place (a small edit) and where only a rewrite keeps the layout.
        for (uint32_t padding : {64u, 20000u}) {
            const std::string path = writeBuilt(dir, "hostile.m4a", c.bytes);
            Handle editor(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(editor);
            padUdta(editor.file(), padding);
            EXPECT_FALSE(editor.close());
            EXPECT_EQ(ZelMp4LastStatus(), c.cause);
            EXPECT_FALSE(ZelMp4LastCloseWrote());
            EXPECT_TRUE(readFile(path) == c.bytes);
        }
    }
}

TEST(ContainerStatus, theFileSystemsRefusalsNameTheirCause) {
    TempDir dir;
    ScratchMount small(dir.file("small"), "size=256k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << small.error();
    const Bytes original = buildFile(FileSpec{});
    const std::string path = writeBuilt(dir, "small/file.m4a", original);
    ASSERT_TRUE(small.fillLeaving(8192));
    {
        Handle editor(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(editor);
        padUdta(editor.file(), 20000);
        EXPECT_FALSE(editor.close());
        EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusDiskFull);
        EXPECT_TRUE(readFile(path) == original);
    }
    ASSERT_TRUE(small.makeReadOnly());
    Handle editor(MP4Modify(path.c_str(), 0));
    EXPECT_FALSE(editor);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusNoPermission);
    Handle reader(MP4Read(path.c_str()));
    EXPECT_TRUE(reader);
}

}  // namespace
}  // namespace zel::test
