// A file whose `moov` stood before every `mdat` (and every `moof`) keeps it
// there through a save that adds chapter samples, whichever way the save
// goes: in place, in two phases, or by a rewrite. MediaInfo, which judges
// "faststart" by that order, goes on calling the file streamable; an init
// segment gains no `mdat` at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "unit/container_fixture.h"

namespace zel::test {
namespace {

std::string mediaInfoStreamable(const std::string& path) {
    std::string out = runCommand("mediainfo --Inform='General;%IsStreamable%' " + shellQuote(path)).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The top-level types in order, for the failure message.
std::string layoutOf(const std::vector<TopBox>& boxes) {
    std::string text;
    for (const TopBox& box : boxes) text += box.type + " ";
    return text;
}

bool moovBeforeEveryMdatAndMoof(const std::vector<TopBox>& boxes) {
    bool seenMoov = false;
    for (const TopBox& box : boxes) {
        seenMoov = seenMoov || box.type == "moov";
        if ((box.type == "mdat" || box.type == "moof") && !seenMoov)
            return false;
    }
    return seenMoov;
}

const std::vector<std::string> kTitles = {"Opening", "Middle"};

// A new title and two new chapters.
MP4ChapterType edit(MP4FileHandle file) {
    const MP4Tags* tags = MP4TagsAlloc();
    MP4TagsFetch(tags, file);
    MP4TagsSetName(tags, "Streamable");
    MP4TagsStore(tags, file);
    MP4TagsFree(tags);
    MP4Chapter_t chapters[2] = {{1000, "Opening"}, {2000, "Middle"}};
    return MP4SetChapters(file, chapters, 2, MP4ChapterTypeAny);
}

enum class SavePath { inPlace, twoPhase, rewrite };

// How the save of the edit goes, planned on a handle that then writes nothing.
SavePath plannedPath(const std::string& path) {
    Handle handle(MP4Modify(path.c_str(), 0));
    EXPECT_TRUE(handle);
    if (!handle)
        return SavePath::inPlace;
    edit(handle.get());
    mp4::SavePlan plan;
    const mp4::PlanOutcome outcome = planPendingSave(handle.file(), plan);
    handle.file().modified = false;
    if (plan.rewriteKeepsLayout)
        return SavePath::rewrite;
    EXPECT_EQ(outcome, mp4::PlanOutcome::ready);
    EXPECT_FALSE(plan.appended);
    return plan.twoPhase ? SavePath::twoPhase : SavePath::inPlace;
}

FileSpec frontMoov(uint32_t freeAfterMoov, bool fragmented = false) {
    FileSpec spec;
    spec.moovFirst = true;
    spec.fragmented = fragmented;
    spec.freeBetweenMoovAndMdat = freeAfterMoov;
    spec.tracks[0].duration = 44100 * 3;
    // (The builder puts a fragmented file's chapter samples before its moov.)
    if (!fragmented)
        spec.qtChapters = {{"Old one", 1500}, {"Old two", 1500}};
    return spec;
}

// The standard edit, then the moov before every mdat and moof, MediaInfo's
// verdict and the chapters ffprobe shows.
void editAndCheckTheMoovStaysFirst(const std::string& path) {
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        EXPECT_EQ(edit(handle.get()), MP4ChapterTypeAny);
        ASSERT_TRUE(handle.close());
    }
    const std::vector<TopBox> boxes = topBoxes(readFile(path));
    EXPECT_TRUE(moovBeforeEveryMdatAndMoof(boxes)) << layoutOf(boxes);
    EXPECT_EQ(mediaInfoStreamable(path), "Yes") << layoutOf(boxes);
    EXPECT_EQ(ffprobeChapterTitles(path), kTitles);
}

TEST(MoovBeforeMedia, chapterSamplesFollowTheMoovOnEverySavePath) {
    const struct {
        const char* name;
        FileSpec spec;
        SavePath path;
    } cases[] = {
        {"roomAfterTheMoov", frontMoov(6000), SavePath::inPlace},
        {"roomOnlyWhereTheMoovStands", frontMoov(300), SavePath::twoPhase},
        {"noRoom", frontMoov(0), SavePath::rewrite},
        {"fragmentedWithRoom", frontMoov(6000, true), SavePath::inPlace},
        {"fragmentedWithoutRoom", frontMoov(0, true), SavePath::rewrite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = writeBuilt(dir, "front.m4a", buildFile(c.spec));
        ASSERT_EQ(mediaInfoStreamable(path), "Yes") << layoutOf(topBoxes(readFile(path)));
        const std::string audio = streamHash(path, "-map 0:a");
        EXPECT_EQ(plannedPath(path), c.path);
        editAndCheckTheMoovStaysFirst(path);
        EXPECT_EQ(streamHash(path, "-map 0:a"), audio);
        EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
    }
}

TEST(MoovBeforeMedia, anFfmpegFaststartFileStaysStreamable) {
    TempDir dir;
    const std::string path = dir.file("faststart.m4a");
    ASSERT_EQ(runCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -c:a aac "
                         "-movflags +faststart " +
                         shellQuote(path))
                  .exitStatus,
              0);
    ASSERT_EQ(mediaInfoStreamable(path), "Yes");
    editAndCheckTheMoovStaysFirst(path);
}

// A metadata-only file (ffmpeg's `ftyp moov free mdat` with an 8-byte `mdat`)
// keeps its moov in front through a growing edit.
TEST(MoovBeforeMedia, aFileWithAnEmptyMdatStaysStreamable) {
    TempDir dir;
    const std::string path = dir.file("metadata-only.m4a");
    ASSERT_EQ(runCommand("ffmpeg -v error -f lavfi -i anullsrc=r=44100 -frames:a 0 -c:a aac "
                         "-movflags +faststart -metadata title=Empty " +
                         shellQuote(path))
                  .exitStatus,
              0);
    const std::vector<TopBox> before = topBoxes(readFile(path));
    ASSERT_EQ(before.back().type, "mdat") << layoutOf(before);
    ASSERT_EQ(before.back().size, 8u) << layoutOf(before);
    ASSERT_EQ(mediaInfoStreamable(path), "Yes");
    ASSERT_TRUE(saveWithPadding(path, 4000));
    const std::vector<TopBox> after = topBoxes(readFile(path));
    EXPECT_TRUE(moovBeforeEveryMdatAndMoof(after)) << layoutOf(after);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const TopBox& box) { return box.type == "mdat"; }),
              1)
        << layoutOf(after);
    EXPECT_EQ(mediaInfoStreamable(path), "Yes") << layoutOf(after);
    EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
}

// A DASH or CMAF header holds no media, and a chapter track's samples would
// give it an `mdat`: its chapters are the Nero list alone.
TEST(MoovBeforeMedia, anInitSegmentGetsTheNeroListAndNoMdat) {
    TempDir dir;
    FileSpec spec;
    spec.fragmented = true;
    spec.initSegment = true;
    const std::string path = writeBuilt(dir, "init.mp4", buildFile(spec));
    {
        Handle handle(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(handle);
        EXPECT_EQ(edit(handle.get()), MP4ChapterTypeNero);
        ASSERT_TRUE(handle.close());
    }
    const std::vector<TopBox> boxes = topBoxes(readFile(path));
    for (const TopBox& box : boxes) EXPECT_NE(box.type, "mdat") << layoutOf(boxes);
    Handle handle(MP4Read(path.c_str()));
    ASSERT_TRUE(handle);
    MP4Chapter_t* chapters = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(MP4GetChapters(handle.get(), &chapters, &count, MP4ChapterTypeAny), MP4ChapterTypeNero);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(chapters[1].title, "Middle");
    MP4Free(chapters);
}

}  // namespace
}  // namespace zel::test
