// The decision of a chapter edit, from plain facts: the new chapter track's
// ID and mvhd fields, and when a file can hold no chapter track.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mp4/chapters/chapter_decision.h"

namespace zel::test {
namespace {

using mp4::ChapterFacts;
using mp4::ChapterList;

const ChapterList kList = {{"One", 1000}, {"Two", 2000}};

// A video track (trak 0, ID 1) and an old chapter text track (trak 1, ID 2)
// that it refers to.
ChapterFacts movieWithChapterTrack() {
    ChapterFacts facts;
    facts.qt.listedOrdinals = {1};
    facts.qt.listedIds = {2};
    facts.qt.readersTrackId = 2;
    facts.qt.referrerOrdinals = {0};
    facts.qt.trakIds = {1, 2};
    facts.qt.hasMovieHeader = true;
    // Time scale, duration and next track ID: 10 seconds, and 3 because the traks hold IDs 1 and
    // 2.
    facts.qt.movieHeader = {600, 6000, 3};
    return facts;
}

// The old chapter track is going away, so its ID counts as free unless another trak has it too.
// The last two rows sit at the 32-bit limit, where the next ID stays at UINT32_MAX instead of
// wrapping to 0.
TEST(ChapterDecision, theNewTrackTakesAnIdNoTrakKeepsThatMvhdAllows) {
    struct Case {
        const char* what;
        std::vector<uint32_t> trakIds;  // by ordinal; ordinal 1 is the old chapter track
        uint32_t readersTrackId;
        uint32_t nextTrackId;
        uint32_t expectedId;
        uint32_t expectedNextTrackId;
    } cases[] = {
        {"the old chapter track's ID back", {1, 2}, 2, 3, 2, 3},
        {"taken by another trak: past the highest", {1, 2, 2}, 2, 3, 3, 4},
        {"mvhd's next ID when it is higher", {1, 2, 2}, 2, 9, 9, 10},
        {"mvhd's UINT32_MAX: one past the highest", {1, 2, 2}, 2, UINT32_MAX, 3, UINT32_MAX},
        {"the highest ID free only as UINT32_MAX", {UINT32_MAX - 1, 5, 5}, 5, 1, UINT32_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChapterFacts facts = movieWithChapterTrack();
        facts.qt.trakIds = c.trakIds;
        // Keeps the listed ID in step with ordinal 1, which is the old chapter track in each row.
        facts.qt.listedIds = {c.trakIds[1]};
        facts.qt.readersTrackId = c.readersTrackId;
        facts.qt.movieHeader.nextTrackId = c.nextTrackId;
        const mp4::ChapterPlan plan = mp4::decideChapters(facts, MP4ChapterTypeQt, kList);
        ASSERT_TRUE(plan.qt.write);
        EXPECT_EQ(plan.qt.trackId, c.expectedId);
        EXPECT_EQ(plan.qt.nextTrackId, c.expectedNextTrackId);
        // Removal goes by ordinal, not by ID: in the rows where two traks share an ID, the one at
        // ordinal 2 must survive.
        EXPECT_EQ(plan.qt.removedOrdinals, std::vector<size_t>{1});
    }
}

TEST(ChapterDecision, aFileThatCannotHoldAChapterTrackLosesTheOldOneAndGetsTheNeroList) {
    struct Case {
        const char* what;
        void (*change)(ChapterFacts&);
    } cases[] = {
        {"an initialization segment", [](ChapterFacts& f) { f.qt.initSegment = true; }},
        {"no readable mvhd", [](ChapterFacts& f) { f.qt.hasMovieHeader = false; }},
        {"no track to refer to it", [](ChapterFacts& f) { f.qt.referrerOrdinals.clear(); }},
        {"no free track ID",
         [](ChapterFacts& f) {
             // Ordinal 2 still holds the old track's ID 2, and nothing lies above the highest ID.
             // Unused IDs in between, such as 3, are not expected to be taken.
             f.qt.trakIds = {UINT32_MAX, 2, 2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChapterFacts facts = movieWithChapterTrack();
        c.change(facts);
        const mp4::ChapterPlan plan = mp4::decideChapters(facts, MP4ChapterTypeAny, kList);
        // Replace without write means that the old track is removed and no new one takes its
        // place.
        EXPECT_TRUE(plan.qt.replace);
        EXPECT_FALSE(plan.qt.write);
        EXPECT_TRUE(plan.nero.write);
        EXPECT_EQ(plan.result, MP4ChapterTypeNero);
    }
}

TEST(ChapterDecision, aBoundedListKeepsTheMovieLengthAnUnboundedOneMayLengthenIt) {
    ChapterFacts facts = movieWithChapterTrack();  // mvhd: 10 s at 600 units per second
    const ChapterList longList = {{"One", 8000}, {"Two", 8000}};
    mp4::ChapterPlan plan = mp4::decideChapters(facts, MP4ChapterTypeQt, longList);
    // The chapters add up to 16 seconds, or 9600 units, beyond the movie's 6000, so the movie
    // duration grows with the track.
    EXPECT_EQ(plan.qt.trackDuration, 16u * 600);
    EXPECT_EQ(plan.qt.movieDuration, 16u * 600);

    // With an end at 9 seconds the second chapter, starting at 8, is cut to 1 second. The track's
    // 5400 units then fit within the movie, whose 6000 must not shrink to match.
    facts.endMs = 9000;
    plan = mp4::decideChapters(facts, MP4ChapterTypeQt, longList);
    ASSERT_EQ(plan.qt.chapters.size(), 2u);
    EXPECT_EQ(plan.qt.chapters[1].durationMs, 1000u);
    EXPECT_EQ(plan.qt.trackDuration, 9u * 600);
    EXPECT_EQ(plan.qt.movieDuration, 6000u);
}

}  // namespace
}  // namespace zel::test
