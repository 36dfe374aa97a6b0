// Chapter writing: time strings, track lengths, title cutting, and what save
// hands to the file for a queue of starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "editor/chapter_writing.h"
#include "editor/nelmp4metadata.h"
#include "support/file_tags.h"
#include "support/mp4_builder.h"

namespace zel {
namespace {

using ChapterList = test::ChapterDurations;

// The three forms are h:m:s.ms, h:m:s:ms and h:m:s. A number may have blanks in front of it but
// not behind it, so "1: 02: 03. 500" is read and "1 :02:03" is not. A text that fits no form gives
// 0, the same answer as a real start at 0.
TEST(ParseChapterTime, ReadsTheThreeFormsInOrder) {
    struct TimeCase {
        const char* text;
        uint32_t startMs;
    };
    // The last number counts milliseconds and is no decimal fraction: ".5" adds 5, not 500. Sums
    // wrap at 32 bits: 1193:02:47.295 is exactly 4294967295, one millisecond more gives 0, and
    // "-1:00:00" becomes 2^32 - 3600000 = 4291367296. Reading stops quietly at text that does not
    // fit, so "1:02:03,500" keeps its whole seconds.
    const TimeCase cases[] = {
        {"1:02:03.500", 3723500},
        {"1:02:03.5", 3723005},
        {"1:02:03:12", 3723012},
        {"1:02:03", 3723000},
        {"0:90:00", 5400000},
        {"1:02:03,500", 3723000},
        {"1:02:03.", 3723000},
        {"01:30", 0},
        {"abc", 0},
        {"", 0},
        {"1193:02:47.295", 4294967295u},
        {"1193:02:47.296", 0},
        {" 1:02:03", 3723000},
        {"1 :02:03", 0},
        {"1: 02: 03. 500", 3723500},
        {"0:00:00.4294967295", 4294967295u},
        {"-1:00:00", 4291367296u},
        {"0:0:1xyz", 1000},
        {"0:0:1.2.3", 1002},
        {"0:0:1:", 1000},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(parseChapterTime(c.text), c.startMs) << '"' << c.text << '"';
    }
}

// The length is duration * 1000 / timeScale, rounded down: 44099 units at 44100 per second are
// 999.98 ms and give 999. A time scale of 0 gives 0 instead of a division by zero, and a result
// too large for 64 bits stays at the maximum.
TEST(TrackLengthMs, RoundsDownWithoutOverflow) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct LengthCase {
        uint64_t duration;
        uint32_t timeScale;
        uint64_t lengthMs;
    };
    // The last row guards the order of the arithmetic: 2^60 * 1000 does not fit in 64 bits
    // although the result, 2^50 * 1000, does. Multiplying first in 64 bits would break it.
    const LengthCase cases[] = {
        {7938000, 44100, 180000},
        {44099, 44100, 999},
        {1, 3, 333},
        {2, 3000, 0},
        {2, 3, 666},
        {12345, 0, 0},
        {0, 600, 0},
        {kMax, 1000, kMax},
        {kMax, 1, kMax},                      // 1000 times more than 64 bits hold
        {kMax, 48000, 384307168202282325u},   // floor((2^64-1) * 1000 / 48000)
        {kMax, 4294967295u, 4294967297000u},  // 2^64-1 = (2^32+1)(2^32-1)
        {uint64_t{1} << 60, 1024, (uint64_t{1} << 50) * 1000},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(trackLengthMs(c.duration, c.timeScale), c.lengthMs) << c.duration << " / " << c.timeScale;
    }
}

// The capacity of 1023 counts bytes, not letters. Where the cut would fall inside a UTF-8
// sequence, the length goes back to the start of that sequence, so no partial letter is left at
// the end.
TEST(FitTitleLength, CutsAtTheCapacityOutsideAUtf8Sequence) {
    struct FitCase {
        std::string title;
        size_t length;
    };
    const std::string a1023(1023, 'a');
    // In the two-byte row the title has 1024 bytes, and a cut at 1023 would keep \xC3 without its
    // \xA9, hence 1022. A run of continuation bytes has no sequence start to go back to, and it is
    // cut at the full 1023 rather than shrunk to nothing.
    const FitCase cases[] = {
        {a1023, 1023},
        {a1023 + "b", 1023},
        {std::string(1022, 'a') + "\xC3\xA9", 1022},          // two-byte letter over the edge
        {std::string(1021, 'a') + "\xE2\x82\xAC", 1021},      // three bytes
        {std::string(1020, 'a') + "\xF0\x9F\x8E\xB5", 1020},  // four bytes
        {std::string(1023, 'a') + "\xC3\xA9", 1023},          // the letter starts after the edge
        {std::string(1100, '\x80'), 1023},                    // not UTF-8 at all
        {"", 0},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitTitleLength(c.title.data(), c.title.size(), 1023), c.length) << c.title.size();
    }
}

// Chapters go in as (title, start) but come back as (title, duration), so expected lists hold the
// distance to the next chapter and not the queued start.
ChapterList readChapters(const std::string& path) {
    return test::fileChapters(path);
}

// Writes spec, queues the chapters (title, start) through an editor, saves
// `saves` times and closes; answers what applyChapters reported last.
int32_t writeChapters(const std::string& path, const test::FileSpec& spec,
                      const std::vector<std::pair<std::string, int64_t>>& chapters) {
    test::writeFile(path, test::buildFile(spec));
    nelmp4metadata editor;
    // The ASSERT macros of GoogleTest return without a value and so cannot be used in a function
    // that returns one. A failed open is recorded here and the run goes on.
    EXPECT_EQ(editor.open(path.c_str()), 0);
    for (const auto& chapter : chapters) {
        editor.addChapterAt(chapter.first.c_str(), chapter.second);
    }
    // This calls the chapter step directly, not through save, so a test can tell its results
    // apart: 1 when a media track was found, even if no chapter was left to write, and -1 when
    // there was none.
    const int32_t result = editor.applyChapters();
    // The file has to be closed before the callers read it back from disk.
    editor.release();
    return result;
}

test::FileSpec audioFile(uint32_t timeScale, uint64_t duration) {
    test::FileSpec spec;
    // Relies on a default FileSpec already holding one track. The handler stays at its default,
    // which the chapter step accepts as media.
    spec.tracks[0].timeScale = timeScale;
    spec.tracks[0].duration = duration;
    return spec;
}

// A chapter lasts until the next kept start, and the last one until the end of the track. 7938000
// units at 44100 Hz are 180000 ms, so starts 0, 30000 and 90000 give 30000, 60000 and 90000, while
// the start at 200000 is dropped.
TEST(ApplyChapters, TurnsStartsIntoDurationsEndingWithTheMediaTrack) {
    struct WriteCase {
        const char* what;
        uint64_t durationUnits;  // of a 44100 Hz audio track
        std::vector<std::pair<std::string, int64_t>> queued;
        ChapterList written;
    };
    // The first kept chapter counts from 0 whatever its start, so {5000, 10000} over 60000 ms
    // gives 10000 and 50000. A start equal to the length is already past the end and is dropped,
    // whereas 59999 still gets 1 ms. Equal starts give the earlier chapter a duration of 0, and
    // the later one runs on.
    const WriteCase cases[] = {
        {"the fourth starts past the end",
         7938000,
         {{"A", 0}, {"B", 30000}, {"C", 90000}, {"D", 200000}},
         {{"A", 30000}, {"B", 60000}, {"C", 90000}}},
        // The first chapter begins at 0, so the second keeps its start.
        {"the first start is not 0", 44100 * 60, {{"x", 5000}, {"y", 10000}}, {{"x", 10000}, {"y", 50000}}},
        {"one chapter starting late", 44100 * 60, {{"x", 500}}, {{"x", 60000}}},
        {"the first starts late, the second past the end",
         44100 * 60,
         {{"x", 500}, {"late", 60000}},
         {{"x", 60000}}},
        {"one at the end, one 1 ms before",
         44100 * 60,
         {{"a", 0}, {"b", 59999}, {"c", 60000}},
         {{"a", 59999}, {"b", 1}}},
        {"equal starts",
         44100 * 60,
         {{"a", 0}, {"b", 1000}, {"c", 1000}},
         {{"a", 1000}, {"b", 0}, {"c", 59000}}},
        {"a dropped chapter in the middle of the queue",
         44100 * 60,
         {{"a", 0}, {"late", 70000}, {"b", 20000}},
         {{"a", 20000}, {"b", 40000}}},
        {"starts out of order are sorted, equal ones kept as queued",
         44100 * 60,
         {{"c", 30000}, {"a", 0}, {"b1", 10000}, {"b2", 10000}},
         {{"a", 10000}, {"b1", 0}, {"b2", 20000}, {"c", 30000}}},
        {"a start given beyond 32 bits keeps its low bits",
         44100 * 60,
         {{"a", 0}, {"b", (int64_t{1} << 32) + 5000}},
         {{"a", 5000}, {"b", 55000}}},
    };
    for (const WriteCase& c : cases) {
        // A new directory for each case keeps the file of one case from reaching the next.
        test::TempDir dir;
        const std::string path = dir.file("chapters.m4a");
        EXPECT_EQ(writeChapters(path, audioFile(44100, c.durationUnits), c.queued), 1) << c.what;
        EXPECT_EQ(readChapters(path), c.written) << c.what;
    }
}

TEST(ApplyChapters, WritesNothingWhenEveryChapterIsDropped) {
    // The lambda runs at once, which lets the spec be const; the two variants below are copies
    // that differ from it in one field.
    const test::FileSpec spec = [] {
        test::FileSpec s = audioFile(1000, 60000);
        s.neroChapters = {{0, "old"}};
        return s;
    }();
    struct DropCase {
        const char* what;
        test::FileSpec file;
        std::vector<std::pair<std::string, int64_t>> queued;
    };
    // With a time scale or a duration of 0, trackLengthMs gives 0. A chapter starting at 0 is then
    // already at the end and is dropped like a late one.
    test::FileSpec zeroScale = spec;
    zeroScale.tracks[0].timeScale = 0;
    test::FileSpec zeroLength = spec;
    zeroLength.tracks[0].duration = 0;
    const DropCase cases[] = {
        {"all start at or past the end", spec, {{"a", 60000}, {"b", 90000}}},
        {"time scale 0", zeroScale, {{"a", 0}}},
        {"track length 0", zeroLength, {{"a", 0}}},
    };
    for (const DropCase& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("dropped.m4a");
        // Dropping the whole queue is no failure: the result is 1, as after a normal write.
        EXPECT_EQ(writeChapters(path, c.file, c.queued), 1) << c.what;
        // The file's own chapters stay; the bytes it was built with stay too.
        EXPECT_EQ(test::readFile(path), test::buildFile(c.file)) << c.what;
    }
}

TEST(ApplyChapters, UsesTheFirstVideoOrAudioTrackInFileOrder) {
    // With a time scale of 1000, track durations are plain milliseconds and can be compared
    // directly with the chapter duration read back.
    auto track = [](const char* handler, uint32_t id, uint64_t durationMs) {
        test::TrackSpec t;
        t.handler = handler;
        t.id = id;
        t.timeScale = 1000;
        t.duration = durationMs;
        return t;
    };
    struct TrackCase {
        const char* what;
        std::vector<test::TrackSpec> tracks;
        uint64_t lastDuration;  // of the chapter starting at 0
    };
    // The tracks within a case differ in length, so the duration of the single chapter shows which
    // track was used. File order decides, not a preference for video, and the handler is compared
    // without regard to case.
    const TrackCase cases[] = {
        {"audio before video", {track("soun", 1, 20000), track("vide", 2, 50000)}, 20000},
        {"video before audio", {track("vide", 1, 50000), track("soun", 2, 20000)}, 50000},
        {"only video", {track("vide", 1, 30000)}, 30000},
        {"video in capitals", {track("text", 1, 5000), track("VIDE", 2, 40000)}, 40000},
        {"hint and text tracks are passed over",
         {track("hint", 1, 5000), track("text", 2, 6000), track("soun", 3, 7000)},
         7000},
    };
    for (const TrackCase& c : cases) {
        test::TempDir dir;
        test::FileSpec spec;
        spec.tracks = c.tracks;
        const std::string path = dir.file("tracks.mp4");
        EXPECT_EQ(writeChapters(path, spec, {{"only", 0}}), 1) << c.what;
        EXPECT_EQ(readChapters(path), (ChapterList{{"only", c.lastDuration}})) << c.what;
    }
}

TEST(ApplyChapters, LeavesAFileWithoutMediaTrackAlone) {
    test::TempDir dir;
    test::FileSpec spec;
    // Turns the one track into a text track, which leaves the file with nothing to measure the
    // last chapter against.
    spec.tracks[0].handler = "text";
    spec.neroChapters = {{0, "kept"}};
    const std::string path = dir.file("text.mp4");
    EXPECT_EQ(writeChapters(path, spec, {{"new", 0}}), -1);
    EXPECT_EQ(test::readFile(path), test::buildFile(spec));
}

TEST(ApplyChapters, CutsLongTitlesAtACharacterBoundary) {
    test::TempDir dir;
    const std::string path = dir.file("titles.m4a");
    const std::string exact(1023, 't');
    // The two-byte letter takes bytes 1023 and 1024, so the limit of 1023 bytes falls inside it.
    // The whole letter goes, together with the tail, and 1022 bytes remain.
    const std::string tooLong = std::string(1022, 'u') + "\xC3\xA9" + "tail";
    writeChapters(path, audioFile(1000, 10000), {{exact, 0}, {tooLong, 5000}});
    const ChapterList written = readChapters(path);
    // Ends the test here if the count is wrong, because the lines below index both entries.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].first, exact);
    EXPECT_EQ(written[1].first, std::string(1022, 'u'));
}

TEST(ApplyChapters, SavingTwiceWritesTheSameList) {
    test::TempDir dir;
    const std::string path = dir.file("twice.m4a");
    test::writeFile(path, test::buildFile(audioFile(1000, 10000)));
    nelmp4metadata editor;
    ASSERT_EQ(editor.open(path.c_str()), 0);
    editor.addChapter("one", "0:00:00");
    // ".5" is 5 ms, so this chapter starts at 4005, which explains the durations 4005 and 10000 -
    // 4005 = 5995 below.
    editor.addChapter("two", "0:00:04.5");
    EXPECT_EQ(editor.save(), 0);
    // The second save must neither append the chapters again nor shift their times.
    EXPECT_EQ(editor.save(), 0);
    editor.release();
    EXPECT_EQ(readChapters(path), (ChapterList{{"one", 4005}, {"two", 5995}}));
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// Queues (title, start) pairs on a fresh editor of the file, saves and closes.
void editChapters(const std::string& path, const std::vector<std::pair<std::string, int64_t>>& chapters) {
    nelmp4metadata editor;
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(editor.open(path.c_str()), 0);
    for (const auto& chapter : chapters) {
        editor.addChapterAt(chapter.first.c_str(), chapter.second);
    }
    EXPECT_EQ(editor.save(), 0);
    editor.release();
}

// The IDs of the file's text tracks.
std::vector<MP4TrackId> textTrackIds(const std::string& path) {
    std::vector<MP4TrackId> ids;
    MP4FileHandle file = MP4Read(path.c_str());
    EXPECT_NE(file, nullptr);
    // A null type counts tracks of every kind. The loop then turns each index from 0 to count - 1
    // into a track ID, since IDs need not follow the indexes.
    const uint32_t count = MP4GetNumberOfTracks(file, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const MP4TrackId id = MP4FindTrackId(file, static_cast<uint16_t>(i), nullptr, 0);
        if (std::string(MP4GetTrackType(file, id)) == "text") {
            ids.push_back(id);
        }
    }
    MP4Close(file, 0);
    return ids;
}

TEST(ApplyChapters, TheListTheFileHasIsNotWrittenAgainAndTheTrackKeepsItsId) {
    test::TempDir dir;
    const std::string path = dir.file("again.m4a");
    test::writeFile(path, test::buildFile(audioFile(1000, 60000)));
    // "x" is the first chapter and so counts from 0: the file holds 1000 and 59000, and reads back
    // with the starts 0 and 1000 instead of 500 and 1000.
    const std::vector<std::pair<std::string, int64_t>> late = {{"x", 500}, {"y", 1000}};
    editChapters(path, late);
    // Taken after the first write, this is what the file must still equal, byte for byte, after
    // two more saves of the same list.
    const test::Bytes written = test::readFile(path);
    ASSERT_EQ(readChapters(path), (ChapterList{{"x", 1000}, {"y", 59000}}));
    const std::vector<MP4TrackId> chapterTrack = textTrackIds(path);
    ASSERT_EQ(chapterTrack.size(), 1u);

    // The same starts, and the starts the file reads back with: nothing to write.
    editChapters(path, late);
    editChapters(path, {{"x", 0}, {"y", 1000}});
    EXPECT_EQ(test::readFile(path), written);

    // Both the title and the second start change in every round, so the list never equals the one
    // in the file and has to be written. The chapter track must keep its ID through all these
    // rewrites, and no second text track may appear.
    for (int round = 0; round < 30; ++round) {
        editChapters(path, {{"round " + std::to_string(round), 0}, {"y", 1000 + round}});
        EXPECT_EQ(textTrackIds(path), chapterTrack) << round;
    }
}

}  // namespace
}  // namespace zel
