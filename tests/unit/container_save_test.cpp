// What a save of a modified file writes, where, and in which order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "container_fixture.h"
#include "support/fault_io.h"

namespace zel::test {
namespace {

FileSpec moovFirstWithFree() {
    FileSpec shape;
    shape.moovFirst = true;
    shape.freeBetweenMoovAndMdat = 2048;
    return shape;
}

FileSpec moovFirstNoRoom() {
    FileSpec shape;
    shape.moovFirst = true;
    return shape;
}

FileSpec withOwnChapterMdat() {
    FileSpec shape;
    shape.qtChapters = {{"One", 1000}, {"Two", 2000}};
    return shape;
}

TEST(ContainerSave, nothingChangedWritesNothing) {
    TempDir dir;
    // A `moov` of several digest pieces, the last one short.
    FileSpec bigMoov;
    bigMoov.items.push_back(dataItem("covr", 13, Bytes(150001, 0xAB)));
    for (const FileSpec& shape : {moovFirstWithFree(), moovFirstNoRoom(), FileSpec{}, bigMoov}) {
        const Bytes original = buildFile(shape);
        const std::string path = writeBuilt(dir, "same.m4a", original);
        for (bool markedModified : {false, true}) {
            ScopedFaultIo io;
            Handle handle(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(handle);
            // Marked modified but the tree is as it was read: still nothing to write.
            handle.file().modified = markedModified;
            EXPECT_TRUE(handle.close());
            EXPECT_EQ(io.writeCount(), 0u);
            EXPECT_EQ(readFile(path), original);
        }
    }
}

TEST(ContainerSave, mediaIsNeverMovedAndOnlyTheOldChapterMdatIsFreed) {
    TempDir dir;
    BuiltFile built = buildLaidOut(withOwnChapterMdat());
    const std::string path = writeBuilt(dir, "chapters.m4a", built.bytes);
    const uint64_t oldChapterMdat = built.trackDataOffsets.back() - 8;
    const std::string audioHash = streamHash(path, "-map 0:a");
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        retitleChapters(handle.file(), 2, {"First part", "Second part"});
        ASSERT_TRUE(handle.close());
    }
    const Bytes after = readFile(path);
    const auto mediaAfter = mediaBoxes(after);
    for (const auto& box : mediaBoxes(built.bytes)) {
        const bool kept = std::find(mediaAfter.begin(), mediaAfter.end(), box) != mediaAfter.end();
        EXPECT_EQ(kept, box.first != oldChapterMdat) << "box at " << box.first;
    }
    EXPECT_EQ(streamHash(path, "-map 0:a"), audioHash);
    EXPECT_EQ(ffprobeChapterTitles(path), (std::vector<std::string>{"First part", "Second part"}));
    EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
}

// The chapter samples share the one `mdat` with the audio, whose chunk
// offsets are lost (its `stco` or its whole `stbl` renamed): nothing tells
// that the `mdat` holds only replaced samples, so it must stay.
TEST(ContainerSave, anMdatStaysWhenATrackDoesNotListItsChunks) {
    FileSpec spec;
    spec.qtChapters = {{"One", 1000}, {"Two", 2000}};
    spec.chapterSamplesInMediaMdat = true;
    TempDir dir;
    for (const char* lost : {"stco", "stbl"}) {
        SCOPED_TRACE(lost);
        Bytes original = buildFile(spec);
        // The audio track comes first, so the first such box is its own.
        const auto at = std::search(original.begin(), original.end(), lost, lost + 4);
        ASSERT_NE(at, original.end());
        at[3] = 'X';
        const std::string path = writeBuilt(dir, "lost.m4a", original);
        const auto mediaBefore = mediaBoxes(original);
        {
            Handle handle(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(handle);
            retitleChapters(handle.file(), 2, {"First part", "Second part"});
            ASSERT_TRUE(handle.close());
        }
        const auto mediaAfter = mediaBoxes(readFile(path));
        for (const auto& box : mediaBefore) {
            EXPECT_NE(std::find(mediaAfter.begin(), mediaAfter.end(), box), mediaAfter.end())
                << "box at " << box.first;
        }
        EXPECT_EQ(ffprobeChapterTitles(path), (std::vector<std::string>{"First part", "Second part"}));
    }
}

TEST(ContainerSave, dataIsSyncedBeforeItGoesLiveAndAtTheEnd) {
    TempDir dir;
    for (const FileSpec& shape : {moovFirstWithFree(), FileSpec{}, withOwnChapterMdat()}) {
        BuiltFile built = buildLaidOut(shape);
        const std::string path = writeBuilt(dir, "durable.m4a", built.bytes);
        ScopedFaultIo io;
        {
            Handle handle(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(handle);
            if (shape.qtChapters.empty()) {
                padUdta(handle.file(), 64);
            } else {
                retitleChapters(handle.file(), 2, {"a", "b"});
            }
            ASSERT_TRUE(handle.close());
        }
        const std::vector<IoEvent>& events = io.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, IoEvent::Kind::sync);
        // The header that makes the new block live, and the type that retires
        // the old moov, each come right after a sync.
        const Bytes after = readFile(path);
        uint64_t blockStart = UINT64_MAX;
        for (const TopBox& box : topBoxes(after)) {
            if (box.type == "moov")
                blockStart = std::min(blockStart, box.offset);
            if (box.type == "mdat" && !shape.qtChapters.empty() && box.offset > built.trackDataOffsets[0])
                blockStart = std::min(blockStart, box.offset);
        }
        // Where the new block directly follows the old moov, one write of the
        // old header does both.
        const bool oneWrite = std::any_of(events.begin(), events.end(), [&](const IoEvent& e) {
            return e.kind == IoEvent::Kind::write && e.offset == built.moovOffset && e.size == 8;
        });
        int checked = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const IoEvent& e = events[i];
            const bool goesLive =
                !oneWrite && e.kind == IoEvent::Kind::write && e.offset == blockStart && e.size == 8;
            const bool retires = e.kind == IoEvent::Kind::write &&
                                 (oneWrite ? e.offset == built.moovOffset && e.size == 8
                                           : e.offset == built.moovOffset + 4 && e.size == 4);
            if (!goesLive && !retires)
                continue;
            ++checked;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(events[i - 1].kind, IoEvent::Kind::sync) << "event " << i;
        }
        EXPECT_EQ(checked, oneWrite ? 1 : 2);
        // A sync of the data alone only where the size is the one the save's
        // sync before made durable, and every save has such a sync (the one
        // after the header that makes the new block live).
        int dataOnly = 0;
        const IoEvent* lastSync = nullptr;
        for (const IoEvent& e : events) {
            if (e.kind != IoEvent::Kind::sync)
                continue;
            if (e.dataOnly) {
                ++dataOnly;
                ASSERT_NE(lastSync, nullptr);
                EXPECT_EQ(e.offset, lastSync->offset);
            }
            lastSync = &e;
        }
        EXPECT_GE(dataOnly, 1);
    }
}

TEST(ContainerSave, repeatedEditsDoNotGrowTheFile) {
    TempDir dir;
    for (const FileSpec& shape : {moovFirstWithFree(), moovFirstNoRoom(), FileSpec{}}) {
        const std::string path = writeBuilt(dir, "grow.m4a", buildFile(shape));
        std::vector<uint64_t> sizes;
        for (int save = 0; save < 6; ++save) {
            // Same size, new bytes: each save has to write.
            ASSERT_TRUE(saveWithPadding(path, 300, nullptr, uint8_t(save + 1)));
            const Bytes bytes = readFile(path);
            sizes.push_back(bytes.size());
            EXPECT_NE(topBoxes(bytes).back().type, "free") << "save " << save;
        }
        const uint64_t bound = std::max(sizes[0], sizes[1]);
        for (size_t i = 2; i < sizes.size(); ++i) EXPECT_LE(sizes[i], bound) << "save " << i;
        EXPECT_TRUE(ffprobeAccepts(path));
    }
    // Chapter samples written again and again reuse or cut the space of the last ones.
    const std::string path = writeBuilt(dir, "chapters.m4a", buildFile(withOwnChapterMdat()));
    std::vector<uint64_t> sizes;
    for (int save = 0; save < 5; ++save) {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        retitleChapters(handle.file(), 2, {"Chapter one", save % 2 ? "Chapter two" : "Chapter 2!!"});
        ASSERT_TRUE(handle.close());
        sizes.push_back(readFile(path).size());
    }
    for (size_t i = 2; i < sizes.size(); ++i) EXPECT_LE(sizes[i], std::max(sizes[0], sizes[1]));
    EXPECT_EQ(ffprobeChapterTitles(path), (std::vector<std::string>{"Chapter one", "Chapter 2!!"}));
}

TEST(ContainerSave, anEmptyMdatSizedToTheEndGetsItsSizeBeforeTheAppend) {
    TempDir dir;
    FileSpec shape;
    shape.lastMdatSizeZero = true;
    const Bytes original = buildFile(shape);
    const std::string path = writeBuilt(dir, "zero.m4a", original);
    const TopBox mdat = topBoxes(original).back();
    ASSERT_EQ(mdat.type, "mdat");
    ASSERT_EQ(readBe32(original.data() + mdat.offset), 0u);
    // A second name for the file: no new file replaces it, the moov goes to the end.
    ASSERT_EQ(link(path.c_str(), dir.file("second-name.m4a").c_str()), 0);
    Bytes newMoov;
    ASSERT_TRUE(saveWithPadding(path, 80, &newMoov));
    const Bytes after = readFile(path);
    EXPECT_EQ(readBe32(after.data() + mdat.offset), mdat.size);
    EXPECT_EQ(Bytes(after.begin() + mdat.offset + mdat.size, after.end()), newMoov);
    EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
}

TEST(ContainerSave, neverWritesWhereSamplesOrFragmentsLie) {
    TempDir dir;
    FileSpec truncated = moovFirstNoRoom();
    truncated.truncateAfterMoov = true;  // every sample lies past the end
    FileSpec fragmented;
    fragmented.fragmented = true;  // no room before the first moof, and a second name: no new file
    for (const FileSpec& shape : {truncated, fragmented}) {
        const Bytes original = buildFile(shape);
        const std::string path = writeBuilt(dir, "noroom.mp4", original);
        unlink(dir.file("second-name.mp4").c_str());
        ASSERT_EQ(link(path.c_str(), dir.file("second-name.mp4").c_str()), 0);
        EXPECT_FALSE(saveWithPadding(path, 64));
        EXPECT_EQ(readFile(path), original);
    }
    // Room inside the file may still be used.
    truncated.extraTopLevel = {freeBox(4096)};
    const std::string path = writeBuilt(dir, "room.mp4", buildFile(truncated));
    Bytes newMoov;
    EXPECT_TRUE(saveWithPadding(path, 64, &newMoov));
    EXPECT_EQ(liveMoovBytes(path), newMoov);
}

TEST(ContainerSave, aLaterMoovOverSamplesIsNeverWrittenAndNeverComesFirst) {
    TempDir dir;
    // The samples lie in a box typed `moov` after the live one: it may not be
    // retired, so the new moov must stand before it at every instant.
    Bytes original = buildFile(moovFirstNoRoom());
    const TopBox mdat = topBoxes(original).back();
    ASSERT_EQ(mdat.type, "mdat");
    std::copy_n("moov", 4, original.begin() + mdat.offset + 4);
    const Bytes stuck(original.begin() + mdat.offset, original.end());
    for (bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "no new file" : "new file");
        const std::string path = writeBuilt(dir, "stuck.mp4", original);
        unlink(dir.file("second-name.mp4").c_str());
        if (secondName) {
            ASSERT_EQ(link(path.c_str(), dir.file("second-name.mp4").c_str()), 0);
        }
        Bytes newMoov;
        const bool saved = saveWithPadding(path, 64, &newMoov);
        const Bytes after = readFile(path);
        // Without a new file there is no room before it.
        EXPECT_EQ(saved, !secondName);
        if (!saved) {
            EXPECT_EQ(after, original);
            continue;
        }
        EXPECT_EQ(moovWithoutChunkOffsets(liveMoovBytes(path), false),
                  moovWithoutChunkOffsets(newMoov, false));
        EXPECT_NE(std::search(after.begin(), after.end(), stuck.begin(), stuck.end()), after.end());
    }
}

TEST(ContainerSave, chapterOffsetsBeyond4GiBBecomeCo64) {
    TempDir dir;
    // moov at the end after an audio mdat that claims 4 GiB more than its
    // samples (a sparse file), so the chapter mdat after it lies past 4 GiB.
    FileSpec shape = withOwnChapterMdat();
    shape.largeHeaders = true;
    BuiltFile built = buildLaidOut(shape);
    const uint64_t gap = 0x1'0000'0000ull + 4096;
    const TopBox mdat = topBoxes(built.bytes)[1];
    ASSERT_EQ(mdat.offset, built.trackDataOffsets.front() - 16);
    ASSERT_EQ(mdat.type, "mdat");
    const uint64_t split = mdat.offset + mdat.size;
    Bytes head(built.bytes.begin(), built.bytes.begin() + split);
    {
        const uint64_t size = readBe64(head.data() + mdat.offset + 8) + gap;
        for (int i = 0; i < 8; ++i) head[mdat.offset + 8 + i] = uint8_t(size >> (56 - 8 * i));
    }
    const std::string path = dir.file("big.m4a");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(head.data(), 1, head.size(), file);
        ASSERT_EQ(fseeko(file, off_t(head.size() + gap), SEEK_SET), 0);
        std::fwrite(built.bytes.data() + split, 1, built.bytes.size() - split, file);
        std::fclose(file);
    }
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        retitleChapters(handle.file(), 2, {"Far", "Away"});
        ASSERT_TRUE(handle.close());
    }
    Handle reopened(MP4Read(path.c_str()));
    ASSERT_TRUE(reopened);
    const mp4::Box* stbl = nullptr;
    for (const mp4::TrackInfo& track : reopened.file().movie.tracks) {
        if (track.id == 2)
            stbl = mp4::trakOf(reopened.file().moov, track)
                       .find({mp4::fourCc("mdia"), mp4::fourCc("minf"), mp4::fourCc("stbl")});
    }
    ASSERT_TRUE(stbl);
    const mp4::Box* co64 = stbl->child(mp4::fourCc("co64"));
    ASSERT_TRUE(co64);
    EXPECT_FALSE(stbl->child(mp4::fourCc("stco")));
    EXPECT_GT(readBe64(co64->payload.data() + 8), 0xFFFFFFFFull);
    EXPECT_EQ(ffprobeChapterTitles(path), (std::vector<std::string>{"Far", "Away"}));
}

TEST(ContainerSave, aFreeBoxClaimingBytesPastTheEndIsNeverAppendedAfter) {
    TempDir dir;
    // Samples inside a last `free` box that claims more than the file holds:
    // its space may not be used, and nothing may follow it.
    Bytes covered = buildFile(moovFirstNoRoom());
    const TopBox mdat = topBoxes(covered).back();
    ASSERT_EQ(mdat.type, "mdat");
    covered[mdat.offset + 1] = 0x10;
    std::copy_n("free", 4, covered.begin() + mdat.offset + 4);
    std::string path = writeBuilt(dir, "covered.mp4", covered);
    EXPECT_FALSE(saveWithPadding(path, 64));
    EXPECT_EQ(readFile(path), covered);

    // Without samples in it, such a box (left by a stopped append) is free space.
    Bytes interrupted = buildFile(FileSpec{});
    appendBe32(interrupted, 1 << 20);
    appendString(interrupted, "free");
    interrupted.resize(interrupted.size() + 40);
    path = writeBuilt(dir, "interrupted.mp4", interrupted);
    Bytes newMoov;
    EXPECT_TRUE(saveWithPadding(path, 64, &newMoov));
    EXPECT_EQ(liveMoovBytes(path), newMoov);
    EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
    const Bytes after = readFile(path);
    const TopBox last = topBoxes(after).back();
    EXPECT_EQ(last.type, "moov");
    EXPECT_EQ(last.offset + last.size, after.size());
}

}  // namespace
}  // namespace zel::test
