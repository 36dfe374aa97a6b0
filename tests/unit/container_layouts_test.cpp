// Every layout met in real files opens, reads its tracks, and takes a
// metadata save that keeps each media byte where it was.
#include <gtest/gtest.h>

#include "container_fixture.h"

namespace zel::test {
namespace {

// Builds MP4 files in many box arrangements, saves a metadata change into them, and checks that
// media bytes, stream hash and track facts come through. The table from layouts() drives the first
// test: a spec is built into a file, read, modified, closed and read again. A second test pins how
// track queries treat damaged tracks and handler case, and a third repeats the save on ready-made
// sample files. State taken before a save is the yardstick after it, so the snapshots have to come
// before MP4Modify.
struct Layout {
    const char* name;
    FileSpec shape;
};

// The duration counts time scale ticks: 25600 at 12800 per second is two seconds. The ten samples
// of 200 bytes give the track 2000 bytes of media.
TrackSpec videoTrack(uint32_t id) {
    TrackSpec video;
    video.handler = "vide";
    video.id = id;
    video.timeScale = 12800;
    video.duration = 12800 * 2;
    video.sampleCount = 10;
    video.sampleSize = 200;
    return video;
}

// The entries start from the same base, one title and one track number on a default FileSpec, and
// the callback changes only what its layout is about. A callback that assigns a list replaces the
// base value, while push_back adds to it.
std::vector<Layout> layouts() {
    std::vector<Layout> all;
    auto add = [&](const char* name, auto change) {
        FileSpec shape;
        shape.items = {textItem("\xA9nam", "Title"), trackItem(1, 9)};
        change(shape);
        all.push_back({name, shape});
    };
    add("moovLast", [](FileSpec&) {});
    add("moovFirst", [](FileSpec& s) { s.moovFirst = true; });
    add("severalMdatsOneEmpty", [](FileSpec& s) {
        s.tracks = {TrackSpec{}, videoTrack(2)};
        // The index counts from zero, so 1 is the second of the two mdats requested below.
        s.tracks[1].mdatIndex = 1;
        s.mdatCount = 2;
        s.emptyMdat = true;
    });
    // A box size of 0 means the box runs to the end of the file, so anything appended after it
    // would be read as media.
    add("lastMdatSizeZero", [](FileSpec& s) { s.lastMdatSizeZero = true; });
    add("largeHeadersAndCo64", [](FileSpec& s) {
        s.largeHeaders = true;
        s.co64 = true;
    });
    add("quickTimeAndPhoneMeta", [](FileSpec& s) {
        s.fullMeta = false;
        s.extraMoovChildren = {androidMeta({{"com.android.version", "13"}})};
    });
    add("freeEverywhere", [](FileSpec& s) {
        s.freeBeforeIlst = 16;
        s.freeAfterIlst = 1024;
        s.freeBetweenMoovAndMdat = 64;
        s.freeAtEnd = 32;
    });
    add("emptyUdta", [](FileSpec& s) {
        // The base title and track number have to go, or the udta would not be empty.
        s.items.clear();
        s.emptyUdta = true;
    });
    add("otherUdtaBoxes", [](FileSpec& s) {
        s.extraUdtaChildren = {leaf("Xtra", Bytes(20, 3)), leaf("name", bytesOf("clip"))};
        s.neroChapters = {{0, "A"}, {15000000, "B"}};
    });
    add("oddItems", [](FileSpec& s) {
        s.items.push_back(freeformItem("com.apple.iTunes", "iTunSMPB", "00000000"));
        s.items.push_back(coverItem({{13, readFile(ZEL_TEST_DATA_DIR "/cover.jpg")}}, "art"));
        s.items.push_back(emptyItem("\xA9grp"));
        // The literal is split because a hex escape takes in any hex digits that follow, and the c
        // of cmt is one. The names with n or g after the escape need no split. The value is UTF-16
        // text: a big-endian byte order mark, then x.
        s.items.push_back(
            dataItem("\xA9"
                     "cmt",
                     2, Bytes{0xFE, 0xFF, 0, 'x'}));
    });
    add("fragmentedWithUuid", [](FileSpec& s) {
        s.fragmented = true;
        s.freeBetweenMoovAndMdat = 4000;
        s.extraTopLevel = {leaf("uuid", Bytes(24, 0x55))};
    });
    add("chapterTrackInMediaMdatSharedByTracks", [](FileSpec& s) {
        s.tracks = {videoTrack(1), TrackSpec{}};
        // A default TrackSpec has id 1, which the video track already uses here.
        s.tracks[1].id = 2;
        s.qtChapters = {{"Intro", 1000}, {"Rest", 2000}};
        s.chapterReferrers = {1, 2};
        s.chapterSamplesInMediaMdat = true;
        s.neroChapters = {{0, "Intro"}, {10000000, "Rest"}};
    });
    return all;
}

struct TrackFacts {
    uint32_t id;
    // An owned copy, so the facts can still be compared after the handle they came from is closed.
    std::string type;
    uint32_t timeScale;
    MP4Duration duration;
    bool operator==(const TrackFacts& o) const {
        return id == o.id && type == o.type && timeScale == o.timeScale && duration == o.duration;
    }
};

// Walks tracks by zero-based position, with a null type meaning no filter, so the result keeps the
// file's track order and two lists compare element by element.
std::vector<TrackFacts> trackFacts(MP4FileHandle handle) {
    std::vector<TrackFacts> facts;
    const uint32_t count = MP4GetNumberOfTracks(handle, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
        MP4TrackId id = MP4FindTrackId(handle, uint16_t(i), nullptr, 0);
        const char* type = MP4GetTrackType(handle, id);
        // A std::string cannot be built from a null pointer, so a missing type becomes visible
        // text that fails the comparison instead.
        facts.push_back(
            {id, type ? type : "(null)", MP4GetTrackTimeScale(handle, id), MP4GetTrackDuration(handle, id)});
    }
    return facts;
}

TEST(ContainerLayouts, eachOpensAndSavesKeepingTheMedia) {
    TempDir dir;
    for (const Layout& layout : layouts()) {
        // Names the layout in failure messages. A failing ASSERT leaves the whole test, so later
        // layouts do not run then.
        SCOPED_TRACE(layout.name);
        const std::string path = writeBuilt(dir, std::string(layout.name) + ".mp4", buildFile(layout.shape));
        const Bytes before = readFile(path);
        const std::string hashBefore = streamHash(path);
        // Two failed hash runs would both give an empty string and compare equal at the end.
        ASSERT_FALSE(hashBefore.empty());
        ASSERT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);

        std::vector<TrackFacts> expected;
        for (const TrackSpec& track : layout.shape.tracks) {
            expected.push_back({track.id, track.handler, track.timeScale, track.duration});
        }
        std::vector<TrackFacts> facts;
        {
            Handle read(MP4Read(path.c_str()));
            ASSERT_TRUE(read);
            facts = trackFacts(read.get());
            // A chapter track comes last and is a usable track too.
            ASSERT_EQ(facts.size(), expected.size() + (layout.shape.qtChapters.empty() ? 0 : 1));
            // The size check above keeps this range inside the vector. A chapter track is left out
            // because the spec's track list does not hold it, but it stays in facts for the
            // comparison after the save.
            EXPECT_EQ(std::vector<TrackFacts>(facts.begin(), facts.begin() + expected.size()), expected);
        }

        Bytes newMoov;
        {
            Handle modify(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(modify);
            // The returned bytes are the moov that expectLiveMoov looks for once the handle is
            // closed.
            newMoov = padUdta(modify.file(), 100, 0xEE);
            ASSERT_TRUE(modify.close());
        }
        // A front moov without room around it is written into a new file.
        const int64_t moved = expectSameMediaMaybeMoved(before, readFile(path));
        expectLiveMoov(path, newMoov, moved != 0);
        EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        EXPECT_EQ(streamHash(path), hashBefore);
        Handle reopened(MP4Read(path.c_str()));
        ASSERT_TRUE(reopened);
        EXPECT_EQ(trackFacts(reopened.get()), facts);
    }
}

TEST(ContainerLayouts, trackQueriesSkipUnusableTracksAndKeepHandlerCase) {
    FileSpec shape;
    TrackSpec upper = videoTrack(2);
    upper.handler = "VIDE";
    TrackSpec longAudio;
    longAudio.id = 7;
    longAudio.timeScale = 1000;
    longAudio.duration = 0x1'0000'0000ull + 5;  // needs version 1 of tkhd and mdhd
    longAudio.sampleCount = 2;
    shape.tracks = {TrackSpec{}, upper, longAudio};
    // A trak without mdhd and one whose tkhd is cut short: skipped, kept.
    BoxSpec noMdhd = container("trak", {leaf("tkhd", Bytes(84, 0)), container("mdia", {hdlr("soun")})});
    // Six bytes cover version, flags and half of the next field, so the payload ends before the
    // track id.
    BoxSpec shortTkhd = container("trak", {leaf("tkhd", Bytes{0, 0, 0, 0, 0, 0}),
                                           container("mdia", {leaf("mdhd", Bytes(24, 0)), hdlr("soun")})});
    shape.extraMoovChildren = {noMdhd, shortTkhd};
    TempDir dir;
    const std::string path = writeBuilt(dir, "tracks.mp4", buildFile(shape));
    Handle handle(MP4Read(path.c_str()));
    ASSERT_TRUE(handle);
    MP4FileHandle h = handle.get();

    // Counting the two damaged traks would give 5 here, and 4 for soun below, since both carry
    // that handler.
    EXPECT_EQ(MP4GetNumberOfTracks(h, nullptr, 0), 3u);
    EXPECT_EQ(MP4GetNumberOfTracks(h, "soun", 0), 2u);
    EXPECT_EQ(MP4GetNumberOfTracks(h, "VIDE", 0), 1u);
    EXPECT_EQ(MP4GetNumberOfTracks(h, "vide", 0), 0u);
    EXPECT_EQ(MP4FindTrackId(h, 0, nullptr, 0), 1u);
    EXPECT_EQ(MP4FindTrackId(h, 2, nullptr, 0), 7u);
    // The position counts only tracks that match the filter: soun holds ids 1 and 7, so position 1
    // is 7, while position 1 without a filter is track 2.
    EXPECT_EQ(MP4FindTrackId(h, 1, "soun", 0), 7u);
    EXPECT_EQ(MP4FindTrackId(h, 3, nullptr, 0), MP4_INVALID_TRACK_ID);
    EXPECT_STREQ(MP4GetTrackType(h, 2), "VIDE");
    // A reader that kept only the low 32 bits would return 5.
    EXPECT_EQ(MP4GetTrackDuration(h, 7), longAudio.duration);
    EXPECT_EQ(MP4GetTrackTimeScale(h, 7), 1000u);

    // The usable ids are 1, 2 and 7. Id 0 is also what the zeroed tkhd of the trak without mdhd
    // spells, and 3 is the track count, which is not an id.
    for (MP4TrackId unknown : {0u, 3u, 99u}) {
        EXPECT_EQ(MP4GetTrackType(h, unknown), nullptr);
        EXPECT_EQ(MP4GetTrackTimeScale(h, unknown), 0u);
        EXPECT_EQ(MP4GetTrackDuration(h, unknown), MP4_INVALID_DURATION);
    }
    EXPECT_EQ(MP4GetNumberOfTracks(MP4_INVALID_FILE_HANDLE, nullptr, 0), 0u);
    EXPECT_EQ(MP4GetTrackType(MP4_INVALID_FILE_HANDLE, 1), nullptr);
}

TEST(ContainerLayouts, realFilesSaveAndStayReadableByOtherTools) {
    TempDir dir;
    for (const char* name : {"aac_moov_end.m4a", "aac_faststart.m4a", "h264_aac.mp4", "tagged_cover.m4a",
                             "chapters_ffmpeg.mp4"}) {
        SCOPED_TRACE(name);
        const Bytes original = readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + name);
        ASSERT_FALSE(original.empty());
        // The save works on a copy in the temporary directory, so the sample file stays unchanged
        // for later runs.
        const std::string path = writeBuilt(dir, name, original);
        const std::string hash = streamHash(path);
        const nlohmann::json tagsBefore = mutagenDump(path)["tags"];
        // Without this, a tag dump that failed both before and after the save could match as null
        // against null.
        ASSERT_TRUE(tagsBefore.is_object());
        Bytes newMoov;
        {
            Handle handle(MP4Modify(path.c_str(), 0));
            ASSERT_TRUE(handle);
            newMoov = padUdta(handle.file(), 500, 0x11);
            ASSERT_TRUE(handle.close());
        }
        const int64_t moved = expectSameMediaMaybeMoved(original, readFile(path));
        expectLiveMoov(path, newMoov, moved != 0);
        EXPECT_TRUE(ffprobeAccepts(path)) << ffprobeErrors(path);
        EXPECT_EQ(streamHash(path), hash);
        const nlohmann::json dump = mutagenDump(path);
        EXPECT_FALSE(dump.contains("error")) << dump.dump();
        EXPECT_EQ(dump["tags"], tagsBefore);
    }
}

}  // namespace
}  // namespace zel::test
