// A front moov without room in front is written into a complete new file
// that replaces the original: media moved by the kernel, every absolute
// offset fixed, padding left for later edits, and a crash at any step leaves
// the original or the new file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "container_fixture.h"
#include "mp4/save/copy_progress_report.h"
#include "mp4/save/placement.h"
#include "mp4/save/replacement_file.h"

namespace zel::test {
namespace {

// The name is both the trace label and the stem of the file the first test writes, so it has to
// stay usable as a file name.
struct Shape {
    const char* name;
    FileSpec spec;
};

// Every layout here has to force a rewrite when its moov grows by 5000 bytes, because the tests
// assert a changed inode or step through the rewrite for each one. The tight faststart shape must
// stay first: the alignment test takes it with front().
std::vector<Shape> shapes() {
    FileSpec tight;
    tight.moovFirst = true;
    FileSpec fragmented;
    fragmented.fragmented = true;
    fragmented.segmentIndex = true;
    fragmented.fragmentIndex = true;
    FileSpec wide = fragmented;
    wide.largeHeaders = true;
    FileSpec several = tight;
    TrackSpec video;
    video.handler = "vide";
    video.id = 2;
    video.timeScale = 12800;
    // Two seconds at 12800 ticks each. Its 10 samples of 200 bytes go into the second of the two
    // mdats, so offsets into both have to be fixed when the media moves.
    video.duration = 12800 * 2;
    video.sampleCount = 10;
    video.sampleSize = 200;
    video.mdatIndex = 1;
    several.tracks = {TrackSpec{}, video};
    several.mdatCount = 2;
    several.co64 = true;
    // An mdat of size zero runs to the end of the file, so anything put after it would count as
    // its data until its header gets a real size.
    FileSpec sizedToEnd;
    sizedToEnd.lastMdatSizeZero = true;
    FileSpec chapters = tight;
    chapters.qtChapters = {{"One", 1000}, {"Two", 2000}};
    chapters.chapterSamplesInMediaMdat = true;
    return {{"faststartTight", tight},
            {"fragmentedWithIndexes", fragmented},
            {"fragmented64Bit", wide},
            {"severalMdatsCo64", several},
            {"lastMdatSizedToTheEnd", sizedToEnd},
            {"chaptersInMediaMdat", chapters}};
}

// Steps are counted from 1, since the count is taken after the step is logged.
struct StepLog {
    std::vector<mp4::ReplacementStep> steps;
    uint64_t faultAt = 0;  // 0: none
    mp4::StepFault fault = mp4::StepFault::none;
};
// The step hook is a plain function without a context argument, so it reaches the log through this
// global. That allows one live ScopedSteps at a time: the end of a second would unhook the first.
StepLog* gLog = nullptr;

// Logs first and compares after, so the step that gets the fault is also in the log. With faultAt
// 3 the first two calls return none, the third returns the fault and later ones none again; with 0
// nothing matches, as the size is at least 1 by then.
mp4::StepFault logStep(mp4::ReplacementStep step) {
    gLog->steps.push_back(step);
    return gLog->steps.size() == gLog->faultAt ? gLog->fault : mp4::StepFault::none;
}

// While alive, the rewrite's steps are logged and one may be made to fail.
class ScopedSteps {
public:
    explicit ScopedSteps(uint64_t faultAt = 0, mp4::StepFault fault = mp4::StepFault::none) {
        log_.faultAt = faultAt;
        log_.fault = fault;
        // Set before the hook is installed, because logStep uses the pointer unchecked; the
        // destructor undoes the two in reverse. The pointer leads into this object, so it must
        // stay where it was built.
        gLog = &log_;
        mp4::setReplacementStepHookForTesting(&logStep);
    }
    ~ScopedSteps() {
        mp4::setReplacementStepHookForTesting(nullptr);
        gLog = nullptr;
    }
    // The reference lasts only as long as this object, so tests that need the count or the last
    // step afterwards copy it out inside the scope.
    const std::vector<mp4::ReplacementStep>& steps() const { return log_.steps; }

private:
    StepLog log_;
};

// Gives an iterator into the caller's vector, or its end() when there is no moov. Callers must
// keep the vector alive and check for end() before they look at the moov or the box after it.
std::vector<TopBox>::const_iterator firstMoov(const std::vector<TopBox>& boxes) {
    return std::find_if(boxes.begin(), boxes.end(), [](const TopBox& b) { return b.type == "moov"; });
}

// Tells a rewrite from an edit in place: the replacement exists beside the original before it
// takes the name, so the two cannot share an inode number. A failed stat gives 0.
uint64_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, and the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Every tfhd base data offset points at the payload of the mdat after its
// moof, and every tfra entry at a moof.
void expectFragmentOffsetsPointRight(const Bytes& file) {
    // A file without moof and mfra passes with nothing checked, so every shape can go through
    // here. All moof offsets are gathered first, so that the mfra pass can look up any of them.
    const std::vector<TopBox> boxes = topBoxes(file);
    std::vector<uint64_t> moofs;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].type != "moof")
            continue;
        moofs.push_back(boxes[i].offset);
        // A failed ASSERT leaves only this helper; the calling test is marked failed but goes on.
        ASSERT_LT(i + 1, boxes.size());
        ASSERT_EQ(boxes[i + 1].type, "mdat");
        // A 32-bit size of 1 means that a 64-bit size follows the type, which makes the header 16
        // bytes instead of 8.
        const uint64_t header = readBe32(file.data() + boxes[i + 1].offset) == 1 ? 16 : 8;
        // The builder's moof: mfhd (16 bytes), then traf holding tfhd first.
        const uint8_t* tfhd = file.data() + boxes[i].offset + 8 + 16 + 8;
        ASSERT_EQ(std::string(tfhd + 4, tfhd + 8), "tfhd");
        // The base data offset comes after the 8-byte box header, 4 bytes of version and flags and
        // the 4-byte track ID, hence 16.
        EXPECT_EQ(readBe64(tfhd + 16), boxes[i + 1].offset + header);
    }
    for (const TopBox& box : boxes) {
        if (box.type != "mfra")
            continue;
        // Walks the children of the mfra by their own 32-bit sizes; the condition keeps each
        // 8-byte header within the box.
        for (uint64_t at = box.offset + 8; at + 8 <= box.offset + box.size;) {
            const uint64_t size = readBe32(file.data() + at);
            if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "tfra") {
                // Reads the first entry's moof offset: past the box header (8), the fixed fields
                // up to and including the entry count (16) and the entry's 64-bit time (8).
                const uint64_t moof = readBe64(file.data() + at + 8 + 16 + 8);
                EXPECT_NE(std::find(moofs.begin(), moofs.end(), moof), moofs.end()) << moof;
            }
            at += size;
        }
    }
}

TEST(ContainerRewrite, aFrontMoovWithoutRoomGoesIntoANewFileWithPadding) {
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const Bytes original = buildFile(shape.spec);
        const std::string path = writeBuilt(dir, std::string(shape.name) + ".mp4", original);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        // Not every file system takes user attributes, so the value is checked after the save only
        // where it could be set here.
        const bool hasXattr = setxattr(path.c_str(), "user.zel-test", "kept", 4, 0) == 0;
        const std::string hash = streamHash(path);
        const uint64_t inode = inodeOf(path);
        Bytes newMoov;
        ScopedSteps steps;
        ASSERT_TRUE(saveWithPadding(path, 5000, &newMoov, 0x42));

        const Bytes after = readFile(path);
        EXPECT_NE(inodeOf(path), inode);
        const int64_t moved = expectSameMediaMaybeMoved(original, after);
        EXPECT_GT(moved, 0);
        // Whole blocks, so that a file system that shares blocks can clone them.
        EXPECT_EQ(moved % 4096, 0);
        expectLiveMoov(path, newMoov, true);
        const std::vector<TopBox> boxes = topBoxes(after);
        const auto moov = firstMoov(boxes);
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(moov + 1, boxes.end());
        EXPECT_EQ((moov + 1)->type, "free");
        // The size counts the 8-byte header, so the box spans at least 16384 bytes; everything
        // after that header must be zero.
        EXPECT_GE((moov + 1)->size, 16u * 1024);
        EXPECT_TRUE(std::all_of(after.begin() + (moov + 1)->offset + 8,
                                after.begin() + (moov + 1)->offset + (moov + 1)->size,
                                [](uint8_t b) { return b == 0; }));
        for (auto box = boxes.begin(); box != moov; ++box)
            EXPECT_TRUE(box->type == "ftyp" || box->type == "uuid");
        expectFragmentOffsetsPointRight(after);

        EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        EXPECT_EQ(streamHash(path), hash);
        const nlohmann::json dump = mutagenDump(path);
        EXPECT_FALSE(dump.contains("error")) << dump.dump();
        EXPECT_FALSE(exiftoolJson(path).is_null());
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        if (hasXattr) {
            // getxattr adds no terminator. The zeroed buffer ends the 4 bytes read, so that they
            // compare as a string.
            char value[8] = {};
            EXPECT_EQ(getxattr(path.c_str(), "user.zel-test", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
        EXPECT_EQ(namesIn(dir).size(), 1u) << "a file stayed beside it";
        std::filesystem::remove(path);
        // The new file is synced before it takes the name, and the name after.
        const auto& log = steps.steps();
        // How many steps come before these differs with the shape, so the order is checked from
        // the end of the log.
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[log.size() - 3], mp4::ReplacementStep::sync);
        EXPECT_EQ(log[log.size() - 2], mp4::ReplacementStep::rename);
        EXPECT_EQ(log[log.size() - 1], mp4::ReplacementStep::syncDirectory);
    }
}

// The media moves by whole 64 KiB where the padding that takes stays within
// the dead-space bound (the kernel copies such a move much faster), else by
// whole 4 KiB blocks.
TEST(ContainerRewrite, theMediaMovesBy64KiBWhereTheDeadSpaceBoundAllowsIt) {
    // The alignment is the least that must hold. 65536 is a multiple of 4096, so a move by whole
    // 64 KiB would pass the first case too.
    struct Case {
        uint32_t growth;
        uint64_t alignment;
    };
    TempDir dir;
    for (const Case& c : {Case{5000, 4096}, Case{600000, 65536}}) {
        SCOPED_TRACE(c.growth);
        const Bytes original = buildFile(shapes().front().spec);
        const std::string path = writeBuilt(dir, "aligned.mp4", original);
        Bytes newMoov;
        ASSERT_TRUE(saveWithPadding(path, c.growth, &newMoov));
        const Bytes after = readFile(path);
        const int64_t moved = expectSameMediaMaybeMoved(original, after);
        EXPECT_EQ(moved % int64_t(c.alignment), 0);
        const std::vector<TopBox> boxes = topBoxes(after);
        const auto moov = firstMoov(boxes);
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(moov + 1, boxes.end());
        ASSERT_EQ((moov + 1)->type, "free");
        EXPECT_LE((moov + 1)->size, mp4::deadSpaceBound(moov->size));
        EXPECT_EQ(streamHash(path), streamHash(writeBuilt(dir, "original.mp4", original)));
    }
}

TEST(ContainerRewrite, aCrashAtAnyStepLeavesTheOriginalOrTheNewFileAndNoLeftover) {
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const Bytes original = buildFile(shape.spec);
        const std::string path = dir.file("crash.mp4");
        writeFile(path, original);
        // A run without faults counts the steps, and each of them is then hit in turn. This relies
        // on the same input taking the same steps every time.
        size_t stepCount = 0;
        {
            ScopedSteps steps;
            ASSERT_TRUE(saveWithPadding(path, 5000));
            stepCount = steps.steps().size();
        }
        // Later compared byte for byte, so two saves of the same input must write identical files.
        const Bytes rewritten = readFile(path);
        for (uint64_t n = 1; n <= stepCount; ++n) {
            SCOPED_TRACE("crash at step " + std::to_string(n));
            writeFile(path, original);
            {
                // The fault ends with this scope, so the save further down runs undisturbed.
                ScopedSteps steps(n, mp4::StepFault::crash);
                EXPECT_FALSE(saveWithPadding(path, 5000));
            }
            const Bytes after = readFile(path);
            // The rename is the one step that switches.
            EXPECT_TRUE(after == (n > stepCount - 1 ? rewritten : original));
            // The next save clears what the crash left beside the file.
            ASSERT_TRUE(saveWithPadding(path, 600));
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"crash.mp4"});
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        }
    }
}

TEST(ContainerRewrite, aFailedStepFallsBackToTheEndOrForAFragmentedFileToNothing) {
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const Bytes original = buildFile(shape.spec);
        const std::string path = dir.file("fail.mp4");
        size_t stepCount = 0;
        writeFile(path, original);
        {
            ScopedSteps steps;
            ASSERT_TRUE(saveWithPadding(path, 5000));
            stepCount = steps.steps().size();
        }
        // Taken from the rewritten file, which serves as well as the original: the first test
        // shows that a rewrite keeps the stream hash.
        const std::string hash = streamHash(path);
        for (uint64_t n = 1; n <= stepCount; ++n) {
            SCOPED_TRACE("step " + std::to_string(n) + " fails");
            writeFile(path, original);
            Bytes newMoov;
            bool saved = false;
            mp4::ReplacementStep failed = mp4::ReplacementStep::write;
            {
                ScopedSteps steps(n, mp4::StepFault::error);
                saved = saveWithPadding(path, 5000, &newMoov, 0x42);
                // The last step logged is the one that failed, as nothing after it calls the hook.
                // It is read before the log goes with its scope.
                failed = steps.steps().back();
            }
            // An I/O failure of the copy, its sync or its rename, not another
            // program holding the file.
            if (failed != mp4::ReplacementStep::syncDirectory) {
                // The rename has a fallback code of its own, and a fault at any earlier step
                // counts as a failed write. The directory sync is left out because the new file
                // already has the name by then.
                EXPECT_EQ(ZelMp4LastFallback(), failed == mp4::ReplacementStep::rename
                                                    ? ZelMp4FallbackRenameFailed
                                                    : ZelMp4FallbackWriteFailed);
            }
            const Bytes after = readFile(path);
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"fail.mp4"});
            EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
            EXPECT_EQ(streamHash(path), hash);
            if (n == stepCount) {
                // The new file took the name; only its durability is in doubt.
                EXPECT_FALSE(saved);
                expectLiveMoov(path, newMoov, true);
            } else if (shape.spec.fragmented) {
                EXPECT_FALSE(saved);
                EXPECT_TRUE(after == original);
            } else {
                EXPECT_TRUE(saved);
                // The moov went behind the media, so the media boxes must be exactly those of the
                // original, with no offset moved.
                EXPECT_EQ(liveMoovBytes(path), newMoov);
                EXPECT_EQ(topBoxes(after).back().type, "moov");
                EXPECT_EQ(mediaBoxes(after), mediaBoxes(original));
            }
        }
    }
}

TEST(ContainerRewrite, newChapterSamplesFollowTheMoovAndItsPadding) {
    TempDir dir;
    FileSpec shape;
    shape.moovFirst = true;
    shape.qtChapters = {{"Old one", 1500}, {"Old two", 1500}};
    const Bytes original = buildFile(shape);
    const std::string path = writeBuilt(dir, "chapters.m4a", original);
    // Only the audio is hashed, because the edit replaces the samples of the chapter track.
    const std::string hash = streamHash(path, "-map 0:a");
    const uint64_t inode = inodeOf(path);
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        padUdta(handle.file(), 3000);
        retitleChapters(handle.file(), 2, {"A much longer first chapter title", "And a second"});
        ASSERT_TRUE(handle.close());
    }
    EXPECT_NE(inodeOf(path), inode);
    EXPECT_EQ(ffprobeChapterTitles(path),
              (std::vector<std::string>{"A much longer first chapter title", "And a second"}));
    EXPECT_EQ(streamHash(path, "-map 0:a"), hash);
    EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
    // The moov stays before every mdat, the padding between it and the
    // chapter samples; the old chapter mdat at the end is not copied.
    const std::vector<TopBox> boxes = topBoxes(readFile(path));
    // One box before the moov, the moov, its padding, the new chapter samples and the media. A
    // copied old chapter mdat would make a sixth.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[1].type, "moov");
    EXPECT_EQ(boxes[2].type, "free");
    EXPECT_EQ(boxes[3].type, "mdat");
    EXPECT_EQ(boxes[4].type, "mdat");
    // The next edit grows the moov into the padding, in place.
    const uint64_t rewritten = inodeOf(path);
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        padUdta(handle.file(), 6000);
        ASSERT_TRUE(handle.close());
    }
    EXPECT_EQ(inodeOf(path), rewritten);
    const std::vector<TopBox> after = topBoxes(readFile(path));
    auto firstOf = [](const std::vector<TopBox>& list, const std::string& type) {
        return std::find_if(list.begin(), list.end(), [&](const TopBox& b) { return b.type == type; })
            ->offset;
    };
    // Neither the chapter samples nor the media moved: the moov grew only into the free box.
    EXPECT_EQ(firstOf(after, "mdat"), boxes[3].offset);
    EXPECT_LT(firstOf(after, "moov"), firstOf(after, "mdat"));
    EXPECT_EQ(ffprobeChapterTitles(path),
              (std::vector<std::string>{"A much longer first chapter title", "And a second"}));
}

TEST(ContainerRewrite, thePaddingTakesTheNextEditsInPlace) {
    TempDir dir;
    FileSpec tight;
    tight.moovFirst = true;
    const std::string path = writeBuilt(dir, "padded.m4a", buildFile(tight));
    ASSERT_TRUE(saveWithPadding(path, 2000));
    const uint64_t inode = inodeOf(path);
    const uint64_t size = readFile(path).size();
    // Growing by 1 KB at a time, shrinking, growing again: all in place.
    for (uint32_t padding : {3000u, 4000u, 9000u, 1000u, 12000u, 16000u}) {
        SCOPED_TRACE(padding);
        Bytes newMoov;
        ASSERT_TRUE(saveWithPadding(path, padding, &newMoov));
        EXPECT_EQ(inodeOf(path), inode);
        // What the moov gains the padding loses, and the other way round, so the length of the
        // file never changes.
        EXPECT_EQ(readFile(path).size(), size);
        EXPECT_EQ(liveMoovBytes(path), newMoov);
    }
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

struct CopyReports {
    std::vector<std::pair<uint64_t, uint64_t>> calls;  // copied, total

    // Static, so that it fits a plain callback; the object comes back through the context pointer
    // and must outlive the time the callback is set.
    static void record(uint64_t copied, uint64_t total, void* context) {
        static_cast<CopyReports*>(context)->calls.emplace_back(copied, total);
    }
};

// The media of a rewrite is copied in pieces, each reported to the thread's
// callback: a host can show a long copy going on. Only while one is set.
TEST(ContainerRewrite, theMediaCopyIsReportedPieceByPiece) {
    TempDir dir;
    FileSpec spec;
    spec.moovFirst = true;
    spec.tracks.front().sampleCount = 10;
    spec.tracks.front().sampleSize = 30000;  // 300 000 bytes: pieces of 64 KiB and a part
    const std::string path = writeBuilt(dir, "large.m4a", buildFile(spec));
    mp4::setProgressPieceForTesting(mp4::kCopyAlignment);
    CopyReports reports;
    ZelMp4SetCopyProgress(&CopyReports::record, &reports);
    ASSERT_TRUE(saveWithPadding(path, 5000));
    ZelMp4SetCopyProgress(nullptr, nullptr);

    // 300000 bytes in pieces of 65536 make four whole ones (262144) and a rest of 37856, so at
    // least five calls.
    ASSERT_GE(reports.calls.size(), 5u);
    const uint64_t total = reports.calls.back().second;
    EXPECT_GE(total, 300000u);
    EXPECT_EQ(reports.calls.back().first, total);
    for (size_t i = 0; i < reports.calls.size(); ++i) {
        EXPECT_EQ(reports.calls[i].second, total);
        if (i > 0) {
            // Strictly rising counts mean that no piece is reported twice; with the last count
            // equal to the total, the copy is accounted for in full.
            EXPECT_GT(reports.calls[i].first, reports.calls[i - 1].first);
        }
    }
    // Without a callback the next rewrite reports to nobody.
    const std::string second = writeBuilt(dir, "again.m4a", buildFile(spec));
    const size_t heard = reports.calls.size();
    ASSERT_TRUE(saveWithPadding(second, 5000));
    EXPECT_EQ(reports.calls.size(), heard);
    mp4::setProgressPieceForTesting(0);
}

}  // namespace
}  // namespace zel::test
