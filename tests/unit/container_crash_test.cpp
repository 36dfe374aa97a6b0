// A save that stops after any write, or meets a failing write, leaves a file
// that every reader opens with the whole old or the whole new metadata.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "container_fixture.h"
#include "mp4/chapters/chapter_editing.h"
#include "support/fault_io.h"

namespace zel::test {
namespace {

struct Scenario {
    const char* name;
    FileSpec shape;
    std::function<void(mp4::Mp4File&)> edit;
    std::function<Bytes(const FileSpec&)> build = buildFile;
    // The file has a second name, so no new file may replace it: a moov that
    // does not fit in front goes to the end.
    bool secondName = false;
    // The save passes through a state with two top-level `moov` boxes, of
    // which readers take the first: the new copy is live before the old one
    // far from it is retired (a temporary copy of a two-phase save, a `moov`
    // moved to the other side of the media), or the file had two before.
    bool twoMoovsOnTheWay = false;
};

size_t topLevelMoovs(const std::string& path) {
    const std::vector<TopBox> boxes = topBoxes(readFile(path));
    return size_t(
        std::count_if(boxes.begin(), boxes.end(), [](const TopBox& box) { return box.type == "moov"; }));
}

// Drops the udta child of this type: the new moov is smaller.
void dropUdtaChild(mp4::Mp4File& file, const char (&type)[5]) {
    mp4::Box& udta = file.moov.childOrAppend(mp4::fourCc("udta"), true);
    const mp4::FourCc code = mp4::fourCc(type);
    udta.children.erase(std::remove_if(udta.children.begin(), udta.children.end(),
                                       [&](const mp4::Box& child) { return child.type == code; }),
                        udta.children.end());
    file.modified = true;
}

// While alive, the scenario's file has its second name.
class SecondName {
public:
    SecondName(const Scenario& scenario, const std::string& path, const Bytes& original)
        : link_(scenario.secondName ? path + ".second-name" : "") {
        writeFile(path, original);
        if (!link_.empty()) {
            EXPECT_EQ(link(path.c_str(), link_.c_str()), 0);
        }
    }
    ~SecondName() {
        if (!link_.empty())
            unlink(link_.c_str());
    }

private:
    std::string link_;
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

// Zeroes the times a new chapter track takes from the clock, so that every
// run of a scenario writes the same moov.
void withoutCreationTimes(mp4::Mp4File& file) {
    for (mp4::Box& trak : file.moov.children) {
        for (mp4::Box* header :
             {trak.child(mp4::fourCc("tkhd")), trak.find({mp4::fourCc("mdia"), mp4::fourCc("mdhd")})}) {
            if (header && header->payload.size() >= 12 && header->payload[0] == 0)
                std::fill(header->payload.begin() + 4, header->payload.begin() + 12, 0);
        }
    }
}

std::vector<Scenario> scenarios() {
    auto pad = [](mp4::Mp4File& file) { padUdta(file, 200, 0x5A); };
    auto bigPad = [](mp4::Mp4File& file) { padUdta(file, 300 * 1024, 0x5B); };
    FileSpec withFree;
    withFree.moovFirst = true;
    withFree.freeBetweenMoovAndMdat = 4096;
    // The new moov fits the front region only where the old one stands.
    FileSpec overlapping = withFree;
    overlapping.freeBetweenMoovAndMdat = 300;
    FileSpec overlappingChapters = overlapping;
    overlappingChapters.qtChapters = {{"Old one", 1500}, {"Old two", 1500}};
    // A moov larger than the dead space a save may leave: it is rewritten
    // where it stands, through a temporary copy.
    FileSpec large;
    large.items = {
        textItem("\xA9"
                 "cmt",
                 std::string(70000, 'c'))};
    FileSpec fragmented;
    fragmented.fragmented = true;
    fragmented.freeBetweenMoovAndMdat = 4000;
    fragmented.segmentIndex = true;
    fragmented.fragmentIndex = true;
    FileSpec init;
    init.fragmented = true;
    init.initSegment = true;
    FileSpec noRoom;
    noRoom.moovFirst = true;
    FileSpec chapters;
    chapters.qtChapters = {{"Old one", 1500}, {"Old two", 1500}};
    // A moov at the end, too big to leave dead when appending again.
    FileSpec bigChapters = chapters;
    bigChapters.items = {
        textItem("\xA9"
                 "cmt",
                 std::string(300 * 1024, 'c'))};
    FileSpec trailingFree;
    trailingFree.freeAtEnd = 100;
    FileSpec frontFree;
    frontFree.extraTopLevel = {freeBox(4096)};
    FileSpec sizeZero;
    sizeZero.lastMdatSizeZero = true;
    // ffmpeg's layout: the chapter samples inside the audio's mdat, whose
    // old titles a replacing save zeroes after its commit.
    FileSpec interleaved = chapters;
    interleaved.chapterSamplesInMediaMdat = true;
    // A moov that shrinks into the dead space right before it: moov last,
    // and moov first with the room an earlier save left in front of it.
    FileSpec shrinking;
    shrinking.freeBetweenMoovAndMdat = 4096;
    shrinking.extraUdtaChildren = {leaf("Xtra", Bytes(3000, 0x41))};
    FileSpec shrinkingFirst = shrinking;
    shrinkingFirst.moovFirst = true;
    shrinkingFirst.freeBetweenMoovAndMdat = 200;
    shrinkingFirst.extraTopLevel = {freeBox(4096)};
    auto shrink = [](mp4::Mp4File& file) { dropUdtaChild(file, "Xtra"); };
    FileSpec deadMoov;
    deadMoov.moovFirst = true;
    deadMoov.freeBetweenMoovAndMdat = 1500;
    return {
        {"moovFirstWithFree", withFree, pad},
        {"moovFirstWithoutRoom", noRoom, pad, buildFile, true, true},
        {"moovLast", FileSpec{}, pad},
        {"moovLastWithTrailingFree", trailingFree, pad},
        {"lastMdatSizedToTheEnd", sizeZero, pad, buildFile, true, true},
        // A free tail with room for the new moov and a free box after it, and
        // one just too short for that (it is cut before the append).
        {"roomyFreeTail", noRoom, pad, [](const FileSpec& shape) { return withFreeTail(shape, 200 + 100); },
         true, true},
        {"freeTailFourBytesTooLong", noRoom, pad,
         [](const FileSpec& shape) { return withFreeTail(shape, 200 + 4); }, true, true},
        {"moovLastWithFreeInFront", frontFree, pad, buildFile, false, true},
        {"shrinkingIntoTheSpaceBeforeMoovLast", shrinking, shrink},
        {"shrinkingIntoTheSpaceBeforeMoovFirst", shrinkingFirst, shrink},
        {"moovFirstOverlapping", overlapping, pad, buildFile, false, true},
        {"moovFirstOverlappingWithChapters", overlappingChapters,
         [](mp4::Mp4File& file) {
             retitleChapters(file, 2, {"New chapter one", "New chapter two"});
         },
         buildFile, false, true},
        {"largeMoovLast", large, pad, buildFile, false, true},
        {"fragmentedWithRoom", fragmented, pad},
        {"initSegment", init, pad},
        {"deadMoovBeforeMdat", deadMoov, [](mp4::Mp4File& file) { padUdta(file, 1600, 0x77); },
         withDeadMoovBeforeMdat, true, true},
        {"chapterSamples", chapters,
         [](mp4::Mp4File& file) {
             retitleChapters(file, 2, {"New chapter one", "New chapter two"});
         }},
        {"interleavedChaptersReplaced", interleaved,
         [](mp4::Mp4File& file) {
             mp4::setChapters(file, MP4ChapterTypeAny,
                              {{"New chapter one", 1500}, {"New chapter two", 1500}});
             withoutCreationTimes(file);
         }},
        // A big leaf is written from the tree, so the block goes out in pieces.
        {"bigLeafAppended", FileSpec{}, bigPad},
        {"bigLeafTwoPhaseWithChapters", bigChapters,
         [pad](mp4::Mp4File& file) {
             retitleChapters(file, 2, {"New chapter one", "New chapter two"});
             pad(file);
         },
         buildFile, false, true},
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

// The new metadata, in its final place or as the temporary copy of a
// two-phase save (whose chapter offsets point at its own samples).
bool isNewMoov(const Bytes& live, const Bytes& newMoov) {
    return live == newMoov || moovWithoutChapterOffsets(live) == moovWithoutChapterOffsets(newMoov);
}

// Writes and syncs of the scenario's whole save, run without a fault (0, 0
// when it fails).
std::pair<uint64_t, uint64_t> cleanSaveSteps(const Scenario& scenario, const Bytes& original,
                                             const std::string& path) {
    ScopedFaultIo io;
    if (!saveCopy(scenario, original, path)) {
        ADD_FAILURE() << "the save without a fault failed";
        return {0, 0};
    }
    return {io.writeCount(), io.syncCount()};
}

// Writes and syncs of the scenario's save up to the step after which its new
// metadata is durable (a zero step is one write for these small files).
std::pair<uint64_t, uint64_t> stepsToCommit(const Scenario& scenario, const Bytes& original,
                                            const std::string& path) {
    writeFile(path, original);
    Handle handle(MP4Modify(path.c_str(), 0));
    EXPECT_TRUE(handle);
    if (!handle)
        return {0, 0};
    scenario.edit(handle.file());
    mp4::SavePlan plan;
    EXPECT_EQ(planPendingSave(handle.file(), plan), mp4::PlanOutcome::ready);
    handle.file().modified = false;
    uint64_t writes = 0;
    uint64_t syncs = 0;
    for (size_t i = 0; i <= plan.commitStep && i < plan.steps.size(); ++i) {
        (plan.steps[i].kind == mp4::SaveStep::Kind::sync ? syncs : writes) += 1;
    }
    return {writes, syncs};
}

TEST(ContainerCrash, everyStopLeavesTheOldOrTheNewMetadata) {
    TempDir dir;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const Bytes original = scenario.build(scenario.shape);
        const std::string path = dir.file("crash.m4a");
        SecondName second(scenario, path, original);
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
            const bool isNew = isNewMoov(live, newMoov);
            EXPECT_TRUE(isNew || live == oldMoov);
            if (n == 0) {
                EXPECT_FALSE(isNew);
            }
            if (n == writes) {
                EXPECT_TRUE(isNew);
            }
            EXPECT_TRUE(Handle(MP4Read(path.c_str())));
            if (!scenario.twoMoovsOnTheWay) {
                EXPECT_EQ(topLevelMoovs(path), 1u);
            }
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

TEST(ContainerCrash, aFailedStepIsReportedAndLeavesTheOldOrTheDurableNewMetadata) {
    TempDir dir;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const Bytes original = scenario.build(scenario.shape);
        const std::string path = dir.file("fail.m4a");
        SecondName second(scenario, path, original);
        const auto [writes, syncs] = cleanSaveSteps(scenario, original, path);
        ASSERT_GT(writes, 0u);
        const Bytes newMoov = liveMoovBytes(path);
        const std::vector<std::string> newTitles = chapterTitles(scenario, path);
        const auto [writesToCommit, syncsToCommit] = stepsToCommit(scenario, original, path);
        ASSERT_GT(writesToCommit, 0u);
        ASSERT_LE(writesToCommit, writes);
        writeFile(path, original);
        const Bytes oldMoov = liveMoovBytes(path);
        const std::vector<std::string> oldTitles = chapterTitles(scenario, path);
        const std::string audioHash = streamHash(path, "-map 0:a");
        struct Fault {
            FaultMode mode;
            uint64_t n;
            bool afterCommit;
        };
        std::vector<Fault> faults;
        for (uint64_t n = 1; n <= writes; ++n) {
            faults.push_back({FaultMode::failWrite, n, n > writesToCommit});
            // Every write from the n-th on fails, so the rollback fails too.
            faults.push_back({FaultMode::failFromWrite, n, n > writesToCommit});
            faults.push_back({FaultMode::shortWrite, n, n > writesToCommit});
        }
        for (uint64_t n = 1; n <= syncs; ++n) faults.push_back({FaultMode::failSync, n, n > syncsToCommit});
        for (const Fault& fault : faults) {
            const char* kind = fault.mode == FaultMode::failWrite       ? "write "
                               : fault.mode == FaultMode::failFromWrite ? "every write from "
                               : fault.mode == FaultMode::shortWrite    ? "short write "
                                                                        : "sync ";
            SCOPED_TRACE(kind + std::to_string(fault.n) + " fails");
            {
                ScopedFaultIo io(fault.mode, fault.n);
                EXPECT_FALSE(saveCopy(scenario, original, path));
            }
            // The cause is the failed step's, and says whether the new metadata stayed.
            const ZelMp4Status cause =
                fault.mode == FaultMode::shortWrite ? ZelMp4StatusDiskFull : ZelMp4StatusIoError;
            if (fault.afterCommit) {
                EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOldNotCleared);
                EXPECT_EQ(ZelMp4LastClearingFailure(), cause);
            } else {
                EXPECT_EQ(ZelMp4LastStatus(), cause);
            }
            const Bytes after = readFile(path);
            const Bytes live = liveMoovBytes(path);
            if (fault.afterCommit) {
                EXPECT_TRUE(isNewMoov(live, newMoov));
                EXPECT_EQ(chapterTitles(scenario, path), newTitles);
            } else if (fault.mode == FaultMode::failFromWrite) {
                // Without a working rollback the new block may stand first.
                EXPECT_TRUE(live == oldMoov || isNewMoov(live, newMoov));
            } else {
                EXPECT_EQ(live, oldMoov);
                EXPECT_EQ(chapterTitles(scenario, path), oldTitles);
                EXPECT_EQ(mediaBoxes(after), mediaBoxes(original));
                EXPECT_LE(after.size(), original.size());
            }
            EXPECT_TRUE(Handle(MP4Read(path.c_str())));
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            EXPECT_EQ(streamHash(path, "-map 0:a"), audioHash);
        }
    }
}

size_t moovCount(const Bytes& file) {
    const std::vector<TopBox> boxes = topBoxes(file);
    return size_t(
        std::count_if(boxes.begin(), boxes.end(), [](const TopBox& box) { return box.type == "moov"; }));
}

// Where the new copy directly follows the old `moov` (appended after a `moov`
// at the end, or in the dead region right behind it), one write retires the
// one and exposes the other: a stop or a failure anywhere, with or without a
// working roll-back, leaves exactly one `moov` for a walk that counts them.
TEST(ContainerCrash, aCopyRightBehindTheOldMoovNeverLeavesTwo) {
    TempDir dir;
    const std::vector<std::string> behind = {"moovFirstWithFree", "moovLast", "moovLastWithTrailingFree",
                                             "chapterSamples", "bigLeafAppended"};
    for (const Scenario& scenario : scenarios()) {
        if (std::find(behind.begin(), behind.end(), scenario.name) == behind.end())
            continue;
        SCOPED_TRACE(scenario.name);
        const Bytes original = scenario.build(scenario.shape);
        const std::string path = dir.file("one.m4a");
        SecondName second(scenario, path, original);
        const auto [writes, syncs] = cleanSaveSteps(scenario, original, path);
        ASSERT_GT(writes, 0u);
        std::vector<std::pair<FaultMode, uint64_t>> faults;
        for (uint64_t n = 0; n <= writes; ++n) faults.push_back({FaultMode::crashAfterWrite, n});
        for (uint64_t n = 1; n <= writes; ++n) {
            for (FaultMode mode : {FaultMode::failWrite, FaultMode::failFromWrite, FaultMode::shortWrite})
                faults.push_back({mode, n});
        }
        for (uint64_t n = 1; n <= syncs; ++n) faults.push_back({FaultMode::failSync, n});
        for (const auto& [mode, n] : faults) {
            SCOPED_TRACE("fault " + std::to_string(int(mode)) + " at " + std::to_string(n));
            {
                ScopedFaultIo io(mode, n);
                saveCopy(scenario, original, path);
            }
            EXPECT_EQ(moovCount(readFile(path)), 1u);
        }
    }
}

}  // namespace
}  // namespace zel::test
