// A save keeps the file's layout: a front `moov` stays in front, the dead
// space it leaves stays small, and no copy of old metadata stays behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "container_fixture.h"
#include "support/fault_io.h"
#include "support/file_tags.h"

namespace zel::test {
namespace {

// One starting layout for a test: `name` labels failures through SCOPED_TRACE and in two of the
// tests also names the file on disk, so it has to be unique within its list and usable as a file
// name.
struct Shape {
    const char* name;
    FileSpec spec;
};

FileSpec faststart(uint32_t padding) {
    FileSpec spec;
    spec.moovFirst = true;
    spec.freeBetweenMoovAndMdat = padding;
    return spec;
}

// The JPEG of the test data grown to `size` bytes by trailing bytes that
// decoders ignore, so that every reader still takes it for an image.
Bytes coverOfSize(size_t size) {
    Bytes cover = readFile(ZEL_TEST_DATA_DIR "/cover.jpg");
    EXPECT_FALSE(cover.empty());
    // The max means the image is never cut: a size below the JPEG's own length gives the whole
    // JPEG, since dropping its tail would leave a broken image.
    cover.resize(std::max(size, cover.size()), 0x5C);
    return cover;
}

// One save through the tag calls; false when the open or the save failed.
bool editTags(const std::string& path, const std::function<void(const MP4Tags*)>& change) {
    Handle handle(MP4Modify(path.c_str(), 0));
    if (!handle)
        return false;
    const MP4Tags* tags = MP4TagsAlloc();
    // The fetch loads the tags the file already has, so the store below writes back everything
    // that `change` did not touch.
    MP4TagsFetch(tags, handle.get());
    change(tags);
    MP4TagsStore(tags, handle.get());
    MP4TagsFree(tags);
    // The save happens in this close, so its result is the one that tells whether the edit reached
    // the file.
    return handle.close();
}

// Removing index 0 until the count is zero drops every old cover, so the image added afterwards is
// the only one. The loop relies on each removal lowering `tags->artworkCount`.
void replaceCover(const MP4Tags* tags, const Bytes& image) {
    while (tags->artworkCount > 0) MP4TagsRemoveArtwork(tags, 0);
    MP4TagArtwork art{const_cast<uint8_t*>(image.data()), uint32_t(image.size()), MP4_ART_JPEG};
    MP4TagsAddArtwork(tags, &art);
}

struct LayoutFacts {
    bool moovBeforeMedia = false;
    uint64_t deadSpace = 0;  // top-level free and skip boxes, and every moov after the first
    uint64_t moovSize = 0;
};

// Sums up one file in a single pass over its top-level boxes. Without a moov all facts keep their
// defaults; with a moov and no media at all, as in an init segment, the moov counts as being
// before the media.
LayoutFacts layoutFacts(const Bytes& file) {
    LayoutFacts facts;
    bool seenMoov = false;
    bool seenMedia = false;
    for (const TopBox& box : topBoxes(file)) {
        // This test has to come before the block that sets `seenMoov`: the first moov is then
        // counted as the live one, and only later ones as dead space.
        if (box.type == "free" || box.type == "skip" || (box.type == "moov" && seenMoov))
            facts.deadSpace += box.size;
        if (box.type == "moov" && !seenMoov) {
            facts.moovBeforeMedia = !seenMedia;
            facts.moovSize = box.size;
            seenMoov = true;
        }
        // An mdat of 8 bytes holds nothing.
        if ((box.type == "mdat" && box.size > 16) || box.type == "moof")
            seenMedia = true;
    }
    return facts;
}

// The dead space a save may leave: a quarter of the moov, but at least 64 KiB. A moov of 100000
// bytes gets the floor of 65536, since its quarter is only 25000; one of 400000 bytes gets 100000.
// The floor stops applying above 262144 bytes.
uint64_t boundFor(uint64_t moovSize) {
    return std::max<uint64_t>(64 * 1024, moovSize / 4);
}

TEST(ContainerLayoutKept, growShrinkGrowKeepsFaststartAndBoundsTheDeadSpace) {
    FileSpec fragmented = faststart(4000);
    fragmented.fragmented = true;
    fragmented.segmentIndex = true;
    fragmented.fragmentIndex = true;
    FileSpec init;
    init.fragmented = true;
    init.initSegment = true;
    const std::vector<Shape> shapes = {
        {"faststartPadded", faststart(4096)},
        {"faststartTight", faststart(0)},
        {"moovLast", FileSpec{}},
        {"fragmented", fragmented},
        {"initSegment", init},
    };
    struct Edit {
        const char* name;
        size_t coverSize;
    };
    // The edits run in this order on the same file, so each one starts from the layout the one
    // before it left, and space freed by a shrink is there for the next growth.
    const std::vector<Edit> edits = {
        {"grow", 100000}, {"shrink", 2000}, {"growMore", 300000}, {"shrinkAgain", 5000}, {"same size", 5001}};
    TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = writeBuilt(dir, std::string(shape.name) + ".mp4", buildFile(shape.spec));
        // Only the audio is hashed, because ffmpeg presents cover art as a video stream and that
        // changes with every edit. The hash is taken before the first edit and must hold after
        // each of them.
        const std::string hash = streamHash(path, "-map 0:a");
        // The expected position of the moov is read from the built file, so one check serves both
        // kinds of shape: a front moov must stay in front, and a moov at the end must not move
        // forward.
        const bool wasFaststart = layoutFacts(readFile(path)).moovBeforeMedia;
        uint64_t sizeBefore = readFile(path).size();
        size_t lastCover = 0;
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.name);
            const Bytes cover = coverOfSize(edit.coverSize);
            ASSERT_TRUE(editTags(path, [&](const MP4Tags* tags) { replaceCover(tags, cover); }));
            const Bytes after = readFile(path);
            const LayoutFacts facts = layoutFacts(after);
            EXPECT_EQ(facts.moovBeforeMedia, wasFaststart);
            EXPECT_LE(facts.deadSpace, boundFor(facts.moovSize));
            // Asking for a smaller cover must make the file itself smaller; turning the freed
            // bytes into a `free` box is not enough. From 100000 to 2000, for example, 98000 bytes
            // are given up. `lastCover` starts at 0, so the first edit skips this check.
            if (edit.coverSize < lastCover) {
                EXPECT_LT(after.size(), sizeBefore);
            }
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            EXPECT_EQ(streamHash(path, "-map 0:a"), hash);
            // Comparing with a list of one also fails when an old cover is still there beside the
            // new one.
            EXPECT_EQ(FileTags(path).artworks(), std::vector<Bytes>{cover});
            const nlohmann::json dump = mutagenDump(path);
            // Asserted before the dump is indexed, since a dump that reports an error need not
            // have the tags read on the next line.
            ASSERT_FALSE(dump.contains("error")) << dump.dump();
            EXPECT_EQ(dump["tags"]["covr"][0]["size"], cover.size());
            sizeBefore = after.size();
            lastCover = edit.coverSize;
        }
    }
}

TEST(ContainerLayoutKept, aSmallEditOfAPaddedFaststartFileStaysInTheFrontRegion) {
    TempDir dir;
    const Bytes original = buildFile(faststart(4096));
    const std::string path = writeBuilt(dir, "padded.m4a", original);
    const TopBox mdat = topBoxes(original).back();
    ASSERT_EQ(mdat.type, "mdat");
    // The comment grows from 5 to 32 bytes and then shrinks to 1, so the moov changes size both
    // ways while staying far within the 4096 bytes of padding.
    for (const char* comment : {"first", "a somewhat longer second comment", "3"}) {
        ASSERT_TRUE(editTags(path, [&](const MP4Tags* tags) { MP4TagsSetComments(tags, comment); }));
        const Bytes after = readFile(path);
        // An assertion, not an expectation: the std::equal below reads as many bytes from `after`
        // as `original` has from the mdat on, and would run past the end of a shorter file.
        ASSERT_EQ(after.size(), original.size());
        EXPECT_TRUE(std::equal(original.begin() + mdat.offset, original.end(), after.begin() + mdat.offset));
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + 24, after.begin()));  // ftyp
        EXPECT_EQ(FileTags::text(FileTags(path)->comments), comment);
    }
}

// Where a string occurs in the file; npos when nowhere.
size_t find(const Bytes& file, const std::string& text) {
    auto at = std::search(file.begin(), file.end(), text.begin(), text.end());
    return at == file.end() ? std::string::npos : size_t(at - file.begin());
}

TEST(ContainerLayoutKept, noCopyOfOldMetadataStaysInTheFile) {
    FileSpec large;
    // The 70000 characters of this item make the moov itself large, so a superseded copy of it
    // takes up far more room than in the other shapes.
    large.items = {
        textItem("\xA9"
                 "lyr",
                 std::string(70000, 'l'))};
    FileSpec largeFaststart = large;
    largeFaststart.moovFirst = true;
    largeFaststart.freeBetweenMoovAndMdat = 2000;
    FileSpec frontFree;
    frontFree.extraTopLevel = {freeBox(8192)};
    FileSpec fragmented = faststart(4000);
    fragmented.fragmented = true;
    const std::vector<Shape> shapes = {
        {"faststartPadded", faststart(4096)},
        {"faststartOverlapping", faststart(300)},
        {"moovLast", FileSpec{}},
        {"largeMoovLast", large},
        {"largeFaststart", largeFaststart},
        {"moovLastWithFreeInFront", frontFree},
        {"fragmented", fragmented},
        // Rewritten into a new file first, then edited in its padding.
        {"faststartTight", faststart(0)},
    };
    const std::string marker = "ZEL-OLD-METADATA-MARKER";
    TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = writeBuilt(dir, std::string(shape.name) + ".mp4", buildFile(shape.spec));
        const std::string hash = streamHash(path, "-map 0:a");
        // The marker replaced by a shorter value, by a longer one, then removed.
        for (const char* comment : {"short", "a comment longer than the marker was", (const char*)nullptr}) {
            SCOPED_TRACE(comment ? comment : "(removed)");
            // Each round stores the marker anew, so every replacement starts from a file whose
            // live metadata holds it.
            ASSERT_TRUE(
                editTags(path, [&](const MP4Tags* tags) { MP4TagsSetComments(tags, marker.c_str()); }));
            // Shows that the marker is stored as plain bytes that `find` can see. Without this,
            // the check for its absence below could pass without proving anything.
            ASSERT_NE(find(readFile(path), marker), std::string::npos);
            ASSERT_TRUE(editTags(path, [&](const MP4Tags* tags) { MP4TagsSetComments(tags, comment); }));
            // The search covers the whole file and not just the live moov, so a leftover in a
            // `free` box, in an old moov or at the end of the file is found too.
            EXPECT_EQ(find(readFile(path), marker), std::string::npos);
            // A null comment stands for removal, so the tag must then be absent altogether, which
            // is different from being present and empty.
            const std::optional<std::string> expected =
                comment ? std::optional<std::string>(comment) : std::nullopt;
            EXPECT_EQ(FileTags::text(FileTags(path)->comments), expected);
        }
        EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        EXPECT_EQ(streamHash(path, "-map 0:a"), hash);
    }
    // Chapter titles live in samples of their own mdat, which is replaced.
    FileSpec chapters;
    chapters.qtChapters = {{"One", 1500}, {"Two", 1500}};
    // Two layouts of the same chapter file: the moov at the end, and the moov in front with 300
    // bytes of padding. The lambda is called on the spot to build the second from a copy of the
    // first.
    for (FileSpec spec : {chapters, [&] {
                              FileSpec s = chapters;
                              s.moovFirst = true;
                              s.freeBetweenMoovAndMdat = 300;
                              return s;
                          }()}) {
        const std::string path = writeBuilt(dir, "chapters.m4a", buildFile(spec));
        // The first save puts the marker into the chapter samples and the second replaces it. Both
        // lists have two titles because retitleChapters leaves the sample durations as they are,
        // so the count has to match.
        for (const std::vector<std::string>& titles :
             {std::vector<std::string>{marker, "Two"}, std::vector<std::string>{"One again", "Two"}}) {
            Handle handle(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(handle);
            retitleChapters(handle.file(), 2, titles);
            ASSERT_TRUE(handle.close());
        }
        EXPECT_EQ(find(readFile(path), marker), std::string::npos);
        EXPECT_EQ(ffprobeChapterTitles(path), (std::vector<std::string>{"One again", "Two"}));
    }
}

// A save killed after its new metadata went live, before its clearing was
// done, leaves the old value in free space; the next save clears it, be it
// of the same metadata again (nothing new to write) or of other metadata.
TEST(ContainerLayoutKept, theSaveAfterAnUnfinishedClearingFinishesIt) {
    FileSpec large;
    large.items = {
        textItem("\xA9"
                 "lyr",
                 std::string(70000, 'l'))};
    FileSpec frontFree;
    frontFree.extraTopLevel = {freeBox(8192)};
    const std::vector<Shape> shapes = {
        {"faststartPadded", faststart(4096)},
        {"faststartOverlapping", faststart(300)},
        {"moovLast", FileSpec{}},
        {"largeMoovLast", large},
        {"moovLastWithFreeInFront", frontFree},
    };
    const std::string marker = "ZEL-OLD-METADATA-MARKER";
    // Returns a change for editTags that sets the comment. It captures its own copy of the text,
    // so it does not depend on how long the argument lives.
    auto setComment = [](const std::string& value) {
        return [value](const MP4Tags* tags) { MP4TagsSetComments(tags, value.c_str()); };
    };
    TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = writeBuilt(dir, "cleared.m4a", buildFile(shape.spec));
        ASSERT_TRUE(editTags(path, setComment(marker)));
        // The state every interrupted run starts from, with the marker as the live comment.
        const Bytes marked = readFile(path);
        uint64_t writes = 0;
        {
            // A complete run of the edit under the fault layer, only to count its writes. The
            // count sets how many points of interruption the loop below tries.
            ScopedFaultIo io;
            ASSERT_TRUE(editTags(path, setComment("short")));
            writes = io.writeCount();
        }
        int unfinished = 0;
        // The last write is left out, since a save stopped after it has nothing left to do: with 5
        // writes, `n` runs from 1 to 4.
        for (uint64_t n = 1; n < writes; ++n) {
            SCOPED_TRACE("killed after write " + std::to_string(n));
            writeFile(path, marked);
            {
                // The inner scope ends the fault before the file is read back, so the checks and
                // the following save use normal I/O. The result of the edit is ignored; what
                // counts is the state found on disk.
                ScopedFaultIo io(FaultMode::crashAfterWrite, n);
                editTags(path, setComment("short"));
            }
            const Bytes killed = readFile(path);
            // Keeps only the interruptions this test is about. If the comment is not yet "short",
            // the new metadata had not gone live; if the marker is gone, the clearing was already
            // done.
            if (FileTags::text(FileTags(path)->comments) != std::optional<std::string>("short") ||
                find(killed, marker) == std::string::npos)
                continue;
            ++unfinished;
            for (const char* next : {"short", "another"}) {
                SCOPED_TRACE(next);
                // Restores the interrupted file for each follow-up, as the first one has already
                // cleared the marker from it.
                writeFile(path, killed);
                {
                    // Modified, even when the new `moov` is the one on disk.
                    Handle handle(MP4Modify(path.c_str(), 0));
                    // The steps of editTags are written out here because `modified` has to be set
                    // between the store and the close.
                    ASSERT_TRUE(handle);
                    const MP4Tags* tags = MP4TagsAlloc();
                    MP4TagsFetch(tags, handle.get());
                    MP4TagsSetComments(tags, next);
                    MP4TagsStore(tags, handle.get());
                    MP4TagsFree(tags);
                    handle.file().modified = true;
                    ASSERT_TRUE(handle.close());
                }
                EXPECT_EQ(find(readFile(path), marker), std::string::npos);
                EXPECT_EQ(FileTags::text(FileTags(path)->comments), std::optional<std::string>(next));
                EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            }
        }
        // At least one interruption per shape must have left the new comment live with the marker
        // still in the file; otherwise the loop would have skipped every case and checked nothing.
        EXPECT_GT(unfinished, 0);
    }
}

}  // namespace
}  // namespace zel::test
