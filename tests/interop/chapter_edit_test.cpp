// What a chapter edit leaves: a list never makes the file longer (chapters
// end where players end the first audio or video track, its edit list
// applied), and the titles it replaces or removes are gone from the file.
// Read back by ffprobe and mutagen (starts, lengths) and exiftool (the tkhd
// and mdhd durations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

struct Chapter {
    std::string title;
    uint64_t durationMs;
};

void setChapters(const std::string& path, const std::vector<Chapter>& chapters) {
    MP4FileHandle handle = MP4Modify(path.c_str(), 0);
    ASSERT_NE(handle, nullptr) << path;
    std::vector<MP4Chapter_t> records(chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::memset(records[i].title, 0, sizeof records[i].title);
        std::memcpy(records[i].title, chapters[i].title.data(), chapters[i].title.size());
        records[i].duration = chapters[i].durationMs;
    }
    EXPECT_EQ(MP4SetChapters(handle, records.data(), uint32_t(records.size()), MP4ChapterTypeAny),
              chapters.empty() ? MP4ChapterTypeNone : MP4ChapterTypeAny);
    MP4Close(handle, 0);
}

int64_t ms(double seconds) {
    return std::llround(seconds * 1000);
}

// ffprobe's chapters as "title start-end" in ms.
std::vector<std::string> probedChapters(const std::string& path) {
    std::vector<std::string> shown;
    for (const nlohmann::json& chapter : ffprobeJson(path).value("chapters", nlohmann::json::array())) {
        shown.push_back(chapter["tags"].value("title", "") + " " +
                        std::to_string(chapter["start"].get<int64_t>()) + "-" +
                        std::to_string(chapter["end"].get<int64_t>()));
    }
    return shown;
}

double probedLength(const std::string& path) {
    return std::stod(ffprobeJson(path).at("format").at("duration").get<std::string>());
}

BoxSpec editList(uint32_t segmentDuration, uint32_t mediaTime) {
    Bytes body;
    appendBe32(body, 0);
    appendBe32(body, 1);
    appendBe32(body, segmentDuration);
    appendBe32(body, mediaTime);
    appendBe32(body, 0x00010000);
    return container("edts", {leaf("elst", body)});
}

// Video 3 s of media presented for 2.5 s (movie time scale 1000), then audio.
FileSpec videoCutByItsEditList() {
    FileSpec spec;
    spec.brand = "isom";
    TrackSpec video;
    video.handler = "vide";
    video.id = 1;
    video.timeScale = 600;
    video.duration = 1800;
    video.extraTrakChildren = {editList(2500, 0)};
    TrackSpec audio;
    audio.id = 2;
    spec.tracks = {video, audio};
    spec.movieDuration = 2500;
    return spec;
}

TEST(ChapterEdit, chaptersEndWhereTheFirstMediaTrackIsShownToEnd) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        std::vector<Chapter> asked;      // as the editor hands them: the last to the media's end
        std::vector<std::string> shown;  // by ffprobe afterwards
        int64_t endMs;                   // where the last chapter and the chapter track end
        const char* chapterTrack;        // exiftool's group of the chapter track
    } cases[] = {
        // ffmpeg's AAC: 3023 ms of media (1024 samples of priming), 3000 presented.
        {"ffmpeg AAC with priming",
         dir.file("aac.m4a"),
         {{"One", 1000}, {"Two", 1500}, {"Three", 523}},
         {"One 0-1000", "Two 1000-2500", "Three 2500-3000"},
         3000,
         "Track2"},
        {"a chapter past the presented end is dropped",
         dir.file("aac-past.m4a"),
         {{"One", 1000}, {"Two", 2005}, {"After", 18}},
         {"One 0-1000", "Two 1000-3000"},
         3000,
         "Track2"},
        {"a video track cut short by its edit list",
         dir.file("video.mp4"),
         {{"One", 2000}, {"Two", 1000}},
         {"One 0-2000", "Two 2000-2500"},
         2500,
         "Track3"},
        {"without an edit list the media's end, as before",
         dir.file("plain.m4a"),
         {{"One", 1000}, {"Two", 2000}},
         {"One 0-1000", "Two 1000-3000"},
         3000,
         "Track2"},
    };
    writeFile(cases[0].path, readFile(std::string(ZEL_TEST_DATA_DIR) + "/aac_faststart.m4a"));
    writeFile(cases[1].path, readFile(std::string(ZEL_TEST_DATA_DIR) + "/aac_faststart.m4a"));
    writeFile(cases[2].path, buildFile(videoCutByItsEditList()));
    writeFile(cases[3].path, buildFile(FileSpec{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lengthBefore = probedLength(c.path);
        const double mutagenBefore = mutagenDump(c.path).value("length", 0.0);
        setChapters(c.path, c.asked);

        EXPECT_EQ(probedChapters(c.path), c.shown);
        EXPECT_NEAR(probedLength(c.path), lengthBefore, 0.001) << "ffprobe's length grew";
        const nlohmann::json dump = mutagenDump(c.path);
        EXPECT_NEAR(dump.value("length", 0.0), mutagenBefore, 0.001);
        EXPECT_EQ(dump.at("chapters").size(), c.shown.size()) << dump.dump();
        // exiftool: the chapter track's tkhd and mdhd say where it ends.
        const nlohmann::json info = exiftoolJson(c.path, "-n -a -G1");
        const std::string track = c.chapterTrack;
        EXPECT_EQ(info.value(track + ":HandlerType", ""), "text");
        EXPECT_EQ(ms(info.value(track + ":TrackDuration", 0.0)), c.endMs);
        EXPECT_EQ(ms(info.value(track + ":MediaDuration", 0.0)), c.endMs);
    }
}

bool holds(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// ffmpeg writes the chapter samples between the audio's (and the video's)
// chunks; removing or replacing the list zeroes them, and only them.
TEST(ChapterEdit, replacedAndRemovedTitlesAreGoneFromTheMedia) {
    TempDir dir;
    const std::vector<std::string> oldTitles = {"Intro", "Middle part", "The end"};
    struct Case {
        const char* sample;
        std::vector<Chapter> list;  // empty: removed
    } cases[] = {
        {"chapters_ffmpeg.m4a", {}},
        {"chapters_ffmpeg.m4a", {{"Fresh", 1500}, {"Later", 1500}}},
        {"chapters_ffmpeg.mp4", {}},
        {"chapters_ffmpeg.mp4", {{"Fresh", 3000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + (c.list.empty() ? " removed" : " replaced"));
        const std::string path = dir.file(c.sample);
        writeFile(path, readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + c.sample));
        const std::string media = streamHash(path, "-map 0:a -map 0:V?");
        ASSERT_TRUE(holds(readFile(path), "Middle part"));
        setChapters(path, c.list);
        const Bytes after = readFile(path);
        for (const std::string& title : oldTitles) EXPECT_FALSE(holds(after, title)) << title;
        EXPECT_EQ(streamHash(path, "-map 0:a -map 0:V?"), media);
        EXPECT_EQ(probedChapters(path).size(), c.list.size());
    }
}

// A longer list that leaves no room before the media: the save writes a
// new file, whose copy of the media holds no old title either.
TEST(ChapterEdit, aRewriteCopiesNoOldTitle) {
    TempDir dir;
    FileSpec spec;
    spec.moovFirst = true;
    spec.qtChapters = {{"Old title one", 1500}, {"Old title two", 1500}};
    spec.chapterSamplesInMediaMdat = true;
    BuiltFile built = buildLaidOut(spec);
    const std::string path = dir.file("rewrite.m4a");
    writeFile(path, built.bytes);
    const uint64_t audioAt = built.trackDataOffsets.at(0);
    const Bytes audio = trackMediaBytes(spec.tracks.at(0));
    std::vector<Chapter> longer;
    for (int i = 0; i < 20; ++i) longer.push_back({"New " + std::string(200, char('a' + i)), 100});

    setChapters(path, longer);
    const Bytes after = readFile(path);
    EXPECT_FALSE(holds(after, "Old title"));
    EXPECT_EQ(probedChapters(path).size(), longer.size());
    // The media moved behind the grown moov, byte for byte.
    auto moved = std::search(after.begin(), after.end(), audio.begin(), audio.end());
    ASSERT_NE(moved, after.end());
    EXPECT_GT(uint64_t(moved - after.begin()), audioAt);
}

// A chapter track whose chunk lies inside an audio chunk (a table that
// shares bytes): removing it changes no byte of the audio.
TEST(ChapterEdit, bytesAKeptTrackSharesStay) {
    TempDir dir;
    FileSpec spec;
    spec.qtChapters = {{"Shared", 3000}};
    spec.chapterSamplesInMediaMdat = true;
    BuiltFile built = buildLaidOut(spec);
    // Point the chapter track's one chunk at the audio's first sample.
    const uint64_t chapterAt = built.trackDataOffsets.at(1);
    const uint64_t audioAt = built.trackDataOffsets.at(0);
    Bytes pattern = bytesOf("stco");
    appendBe32(pattern, 0);
    appendBe32(pattern, 1);
    appendBe32(pattern, uint32_t(chapterAt));
    auto stco = std::search(built.bytes.begin(), built.bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(stco, built.bytes.end());
    Bytes offset;
    appendBe32(offset, uint32_t(audioAt));
    std::copy(offset.begin(), offset.end(), stco + 12);
    const std::string path = dir.file("shared.m4a");
    writeFile(path, built.bytes);
    const Bytes audio = trackMediaBytes(spec.tracks.at(0));

    setChapters(path, {});
    const Bytes after = readFile(path);
    ASSERT_GE(after.size(), audioAt + audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin() + long(audioAt)));
}

}  // namespace
}  // namespace zel::test
