// A save that stops after any write, or meets a failing write, leaves a file
// that every reader opens with the whole old or the whole new metadata.
#include <gtest/gtest.h>

#include <functional>

#include "container_fixture.h"
#include "support/fault_io.h"

namespace zel::test {
namespace {

struct Scenario {
    const char* name;
    FileSpec shape;
    std::function<void(mp4::Mp4File&)> edit;
    std::function<Bytes(const FileSpec&)> build = buildFile;
    // The save cuts the old moov off the end of the file, so after its last
    // step nothing can bring the old metadata back.
    bool cutsTheOldMoov = false;
};

// A moov-first file whose padding before the mdat holds an older, dead moov
// (what a save that stopped between its two last steps leaves).
Bytes withDeadMoovBeforeMdat(const FileSpec& shape) {
    BuiltFile built = buildLaidOut(shape);
    FileSpec older = shape;
    older.freeBetweenMoovAndMdat = 0;
    older.items = {textItem("\xA9nam", "Dead")};
    BuiltFile dead = buildLaidOut(older);
    Bytes bytes = built.bytes;
    const uint64_t freeAt = built.moovOffset + built.moovSize;
    EXPECT_EQ(readBe32(bytes.data() + freeAt), shape.freeBetweenMoovAndMdat);
    EXPECT_LE(dead.moovSize + 8, shape.freeBetweenMoovAndMdat);
    std::copy(dead.bytes.begin() + dead.moovOffset, dead.bytes.begin() + dead.moovOffset + dead.moovSize,
              bytes.begin() + freeAt);
    // What is left of the padding stays a free box after the dead moov.
    Bytes rest = serialize(freeBox(shape.freeBetweenMoovAndMdat - dead.moovSize));
    std::copy(rest.begin(), rest.begin() + 8, bytes.begin() + freeAt + dead.moovSize);
    return bytes;
}

// A moov-first file ending in a `free` box `extra` bytes longer than the moov.
Bytes withFreeTail(FileSpec shape, uint32_t extra) {
    shape.freeAtEnd = uint32_t(buildLaidOut(shape).moovSize) + extra;
    return buildFile(shape);
}

std::vector<Scenario> scenarios() {
    auto pad = [](mp4::Mp4File& file) { padUdta(file, 200, 0x5A); };
    FileSpec withFree;
    withFree.moovFirst = true;
    withFree.freeBetweenMoovAndMdat = 4096;
    FileSpec noRoom;
    noRoom.moovFirst = true;
    FileSpec chapters;
    chapters.qtChapters = {{"Old one", 1500}, {"Old two", 1500}};
    FileSpec trailingFree;
    trailingFree.freeAtEnd = 100;
    FileSpec frontFree;
    frontFree.extraTopLevel = {freeBox(4096)};
    FileSpec sizeZero;
    sizeZero.lastMdatSizeZero = true;
    FileSpec deadMoov;
    deadMoov.moovFirst = true;
    deadMoov.freeBetweenMoovAndMdat = 1500;
    return {
        {"moovFirstWithFree", withFree, pad},
        {"moovFirstWithoutRoom", noRoom, pad},
        {"moovLast", FileSpec{}, pad},
        {"moovLastWithTrailingFree", trailingFree, pad},
        {"lastMdatSizedToTheEnd", sizeZero, pad},
        // A free tail with room for the new moov and a free box after it, and
        // one just too short for that (it is cut before the append).
        {"roomyFreeTail", noRoom, pad, [](const FileSpec& shape) { return withFreeTail(shape, 200 + 100); }},
        {"freeTailFourBytesTooLong", noRoom, pad,
         [](const FileSpec& shape) { return withFreeTail(shape, 200 + 4); }},
        {"moovLastWithFreeInFront", frontFree, pad, buildFile, true},
        {"deadMoovBeforeMdat", deadMoov, [](mp4::Mp4File& file) { padUdta(file, 1600, 0x77); },
         withDeadMoovBeforeMdat},
        {"chapterSamples", chapters,
         [](mp4::Mp4File& file) {
             retitleChapters(file, 2, {"New chapter one", "New chapter two"});
         }},
    };
}

// Runs the scenario's save on a fresh copy; returns what closeFile reported.
bool saveCopy(const Scenario& scenario, const Bytes& original, const std::string& path) {
    writeFile(path, original);
    Handle handle(MP4Modify(path.c_str(), 0));
    if (!handle) {
        ADD_FAILURE() << "cannot open the copy";
        return false;
    }
    scenario.edit(handle.file());
    return handle.close();
}

std::vector<std::string> chapterTitles(const Scenario& scenario, const std::string& path) {
    return scenario.shape.qtChapters.empty() ? std::vector<std::string>{} : ffprobeChapterTitles(path);
}

TEST(ContainerCrash, everyStopLeavesTheOldOrTheNewMetadata) {
    TempDir dir;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const Bytes original = scenario.build(scenario.shape);
        const std::string path = dir.file("crash.m4a");
        writeFile(path, original);
        const Bytes oldMoov = liveMoovBytes(path);
        const std::string audioHash = streamHash(path, "-map 0:a");
        const std::vector<std::string> oldTitles = chapterTitles(scenario, path);

        uint64_t writes = 0;
        {
            ScopedFaultIo io;
            ASSERT_TRUE(saveCopy(scenario, original, path));
            writes = io.writeCount();
        }
        const Bytes newMoov = liveMoovBytes(path);
        const std::vector<std::string> newTitles = chapterTitles(scenario, path);
        ASSERT_NE(newMoov, oldMoov);
        ASSERT_GE(writes, 3u);

        for (uint64_t n = 0; n <= writes; ++n) {
            SCOPED_TRACE("crash after write " + std::to_string(n));
            {
                ScopedFaultIo io(FaultMode::crashAfterWrite, n);
                saveCopy(scenario, original, path);
            }
            const Bytes live = liveMoovBytes(path);
            const bool isNew = live == newMoov;
            EXPECT_TRUE(isNew || live == oldMoov);
            if (n == 0) {
                EXPECT_FALSE(isNew);
            }
            if (n == writes) {
                EXPECT_TRUE(isNew);
            }
            EXPECT_TRUE(Handle(MP4Read(path.c_str())));
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            EXPECT_EQ(streamHash(path, "-map 0:a"), audioHash);
            EXPECT_EQ(chapterTitles(scenario, path), isNew ? newTitles : oldTitles);
            // The file a crash left stays editable.
            Bytes again;
            {
                Handle handle(MP4Modify(path.c_str(), 0));
                ASSERT_TRUE(handle);
                again = padUdta(handle.file(), 120, 0x33);
                ASSERT_TRUE(handle.close());
            }
            EXPECT_EQ(liveMoovBytes(path), again);
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        }
    }
}

TEST(ContainerCrash, aFailedWriteOrSyncIsReportedAndLeavesTheOldMetadata) {
    TempDir dir;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const Bytes original = scenario.build(scenario.shape);
        const std::string path = dir.file("fail.m4a");
        uint64_t writes = 0;
        uint64_t syncs = 0;
        {
            ScopedFaultIo io;
            ASSERT_TRUE(saveCopy(scenario, original, path));
            writes = io.writeCount();
            syncs = io.syncCount();
        }
        const Bytes newMoov = liveMoovBytes(path);
        writeFile(path, original);
        const Bytes oldMoov = liveMoovBytes(path);
        const std::string audioHash = streamHash(path, "-map 0:a");
        std::vector<std::pair<FaultMode, uint64_t>> faults;
        for (uint64_t n = 1; n <= writes; ++n) faults.push_back({FaultMode::failWrite, n});
        for (uint64_t n = 1; n <= syncs; ++n) faults.push_back({FaultMode::failSync, n});
        for (const auto& [mode, n] : faults) {
            SCOPED_TRACE((mode == FaultMode::failWrite ? "write " : "sync ") + std::to_string(n) + " fails");
            {
                ScopedFaultIo io(mode, n);
                EXPECT_FALSE(saveCopy(scenario, original, path));
            }
            const Bytes after = readFile(path);
            const bool lastSync = mode == FaultMode::failSync && n == syncs;
            EXPECT_EQ(liveMoovBytes(path), scenario.cutsTheOldMoov && lastSync ? newMoov : oldMoov);
            EXPECT_EQ(mediaBoxes(after), mediaBoxes(original));
            EXPECT_LE(after.size(), original.size());
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            EXPECT_EQ(streamHash(path, "-map 0:a"), audioHash);
        }
    }
}

}  // namespace
}  // namespace zel::test
