// Chapters this layer writes, read back by ffprobe and exiftool (the
// QuickTime track), mutagen (the Nero list) and our own reader, through a
// real save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp4/container.h"
#include "mp4/movie/movie.h"
#include "mp4/movie/track_reader.h"
#include "mp4/mp4_file.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

struct Chapter {
    std::string title;
    uint64_t durationMs;
    bool operator==(const Chapter& other) const {
        return title == other.title && durationMs == other.durationMs;
    }
};

std::ostream& operator<<(std::ostream& out, const Chapter& chapter) {
    return out << "{\"" << chapter.title << "\", " << chapter.durationMs << "}";
}

struct Mark {  // what a peer shows: a title and a start in ms
    std::string title;
    uint64_t startMs;
    bool operator==(const Mark& other) const { return title == other.title && startMs == other.startMs; }
};

std::ostream& operator<<(std::ostream& out, const Mark& mark) {
    return out << "{\"" << mark.title << "\" at " << mark.startMs << "}";
}

std::vector<Mark> marksOf(const std::vector<Chapter>& chapters) {
    std::vector<Mark> marks;
    uint64_t start = 0;
    for (const Chapter& chapter : chapters) {
        marks.push_back({chapter.title, start});
        start += chapter.durationMs;
    }
    return marks;
}

// The first 255 chapters with titles cut to 255 bytes, as the Nero list holds them.
std::vector<Mark> neroMarksOf(const std::vector<Chapter>& chapters) {
    std::vector<Mark> marks = marksOf(chapters);
    if (marks.size() > 255)
        marks.resize(255);
    for (Mark& mark : marks) {
        if (mark.title.size() > 255) {
            size_t cut = 255;
            while (cut > 0 && (uint8_t(mark.title[cut]) & 0xC0) == 0x80) --cut;
            mark.title.resize(cut);
        }
    }
    return marks;
}

MP4ChapterType setChapters(const std::string& path, const std::vector<Chapter>& chapters) {
    MP4FileHandle handle = MP4Modify(path.c_str(), 0);
    EXPECT_NE(handle, nullptr) << path;
    if (!handle)
        return MP4ChapterTypeNone;
    std::vector<MP4Chapter_t> records(chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::memset(records[i].title, 0, sizeof records[i].title);
        std::memcpy(records[i].title, chapters[i].title.data(), chapters[i].title.size());
        records[i].duration = chapters[i].durationMs;
    }
    MP4ChapterType kind = MP4SetChapters(handle, records.data(), uint32_t(records.size()), MP4ChapterTypeAny);
    MP4Close(handle, 0);
    return kind;
}

std::vector<Chapter> ourChapters(const std::string& path, MP4ChapterType expectedKind = MP4ChapterTypeQt) {
    std::vector<Chapter> chapters;
    MP4FileHandle handle = MP4Read(path.c_str());
    EXPECT_NE(handle, nullptr) << path;
    if (!handle)
        return chapters;
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(MP4GetChapters(handle, &list, &count, MP4ChapterTypeAny), expectedKind) << path;
    for (uint32_t i = 0; i < count; ++i) chapters.push_back({list[i].title, list[i].duration});
    MP4Free(list);
    MP4Close(handle, 0);
    return chapters;
}

std::vector<Mark> ffprobeMarks(const std::string& path) {
    std::vector<Mark> marks;
    nlohmann::json probe = ffprobeJson(path);
    EXPECT_FALSE(probe.is_null()) << path;
    if (probe.is_null() || !probe.contains("chapters"))
        return marks;
    for (const nlohmann::json& chapter : probe["chapters"]) {
        EXPECT_EQ(chapter["time_base"], "1/1000");
        marks.push_back({chapter["tags"].value("title", ""), chapter["start"].get<uint64_t>()});
    }
    return marks;
}

std::vector<Mark> mutagenMarks(const std::string& path) {
    std::vector<Mark> marks;
    nlohmann::json dump = mutagenDump(path);
    EXPECT_TRUE(dump.is_object() && !dump.contains("error")) << dump.dump();
    if (!dump.is_object() || !dump.contains("chapters") || !dump["chapters"].is_array())
        return marks;
    for (const nlohmann::json& chapter : dump["chapters"])
        marks.push_back({chapter["title"].get<std::string>(), chapter["start_ms"].get<uint64_t>()});
    return marks;
}

// exiftool's view of the chapter track: one sub-document per sample.
std::vector<Mark> exiftoolMarks(const std::string& path) {
    std::vector<Mark> marks;
    nlohmann::json info = exiftoolJson(path, "-ee -n -a -G3");
    EXPECT_TRUE(info.is_object()) << path;
    for (int doc = 1; info.is_object() && info.contains("Doc" + std::to_string(doc) + ":Text"); ++doc) {
        std::string prefix = "Doc" + std::to_string(doc) + ":";
        double seconds = info.value(prefix + "SampleTime", -1.0);
        marks.push_back({info[prefix + "Text"].get<std::string>(), uint64_t(std::llround(seconds * 1000))});
    }
    return marks;
}

// What ffprobe warns about the file, besides the chapter track's data
// stream, which it always reports as a codec it cannot decode.
std::string ffprobeWarnings(const std::string& path) {
    std::string out = runCommand("ffprobe -v warning -i " + shellQuote(path) + " 2>&1 >/dev/null").output;
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(at, end - at);
        if (!line.empty() && line.find("Unsupported codec with id") == std::string::npos)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

const char* kMediaStreams = "-map 0:a? -map 0:v?";

TrackSpec audioTrack(uint32_t id) {
    TrackSpec track;
    track.id = id;
    return track;  // 3 s at 44100
}

TrackSpec videoTrack(uint32_t id) {
    TrackSpec track;
    track.handler = "vide";
    track.id = id;
    track.timeScale = 600;
    track.duration = 1800;
    return track;
}

// The last title is longer than the Nero list holds, so ffprobe showing it
// whole proves it read the QuickTime track (the Nero titles it also reads
// are replaced by the track's).
const std::vector<Chapter> kTypicalList = {{"Opening", 700},
                                           {"Zero length", 0},
                                           {"\xC3\x9Cn\xC3\xAF"
                                            "c\xC3\xB6"
                                            "d\xC3\xA9 \xE2\x9C\x93",
                                            1200},
                                           {"The end, " + std::string(300, 'e') + " \xE2\x9C\x93", 1100}};

TEST(ChaptersInterop, everyPeerShowsTheListOnEachLayout) {
    struct Layout {
        const char* name;
        std::vector<TrackSpec> tracks;
    } layouts[] = {
        {"audio only", {audioTrack(1)}},
        {"video only", {videoTrack(1)}},
        {"audio then video", {audioTrack(1), videoTrack(2)}},
        {"video then audio", {videoTrack(1), audioTrack(2)}},
    };
    TempDir dir;
    for (const Layout& layout : layouts) {
        for (bool moovFirst : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (moovFirst ? ", moov first" : ", moov last"));
            FileSpec spec;
            spec.tracks = layout.tracks;
            spec.moovFirst = moovFirst;
            std::string path = dir.file(std::string(layout.name) + (moovFirst ? "-first" : "-last") + ".mp4");
            writeFile(path, buildFile(spec));
            std::string mediaBefore = streamHash(path, kMediaStreams);
            ASSERT_FALSE(mediaBefore.empty());

            EXPECT_EQ(setChapters(path, kTypicalList), MP4ChapterTypeAny);
            EXPECT_EQ(ourChapters(path), kTypicalList);
            EXPECT_EQ(ffprobeMarks(path), marksOf(kTypicalList));
            EXPECT_EQ(mutagenMarks(path), neroMarksOf(kTypicalList));
            EXPECT_EQ(exiftoolMarks(path), marksOf(kTypicalList));
            EXPECT_EQ(ffprobeErrors(path), "");
            EXPECT_EQ(ffprobeWarnings(path), "");
            EXPECT_EQ(streamHash(path, kMediaStreams), mediaBefore);
        }
    }
}

TEST(ChaptersInterop, thousandChaptersWithLongTitlesSurviveTheSave) {
    std::vector<Chapter> chapters;
    for (int i = 0; i < 1000; ++i) {
        std::string title = "Chapter " + std::to_string(i) + " \xE2\x80\x94 ";
        if (i % 100 == 7) {  // a few of 1023 bytes, the last character complete
            while (title.size() + 3 <= 1023) title += "\xE2\x82\xAC";
            title.append(1023 - title.size(), 'x');
        }
        chapters.push_back({title, i % 10 == 3 ? 0u : 3u});
    }
    TempDir dir;
    std::string path = dir.file("thousand.m4a");
    writeFile(path, buildFile(FileSpec{}));
    EXPECT_EQ(setChapters(path, chapters), MP4ChapterTypeAny);
    EXPECT_EQ(ourChapters(path), chapters);
    EXPECT_EQ(ffprobeMarks(path), marksOf(chapters));
    EXPECT_EQ(mutagenMarks(path), neroMarksOf(chapters));
}

std::string copyOfData(const TempDir& dir, const char* name) {
    std::string path = dir.file(name);
    Bytes bytes = readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    writeFile(path, bytes);
    return path;
}

TEST(ChaptersInterop, chaptersWrittenByFfmpegAreReadAndReplacedCleanly) {
    const std::vector<Chapter> ffmpegList = {{"Intro", 1000}, {"Middle part", 1200}, {"The end", 800}};
    const std::vector<Chapter> replacement = {{"First half", 1500}, {"Second half", 1500}};
    TempDir dir;
    for (const char* name : {"chapters_ffmpeg.m4a", "chapters_ffmpeg.mp4"}) {
        SCOPED_TRACE(name);
        std::string path = copyOfData(dir, name);
        EXPECT_EQ(ourChapters(path), ffmpegList);
        std::string mediaBefore = streamHash(path, kMediaStreams);
        size_t streamsBefore = ffprobeJson(path)["streams"].size();

        EXPECT_EQ(setChapters(path, replacement), MP4ChapterTypeAny);
        EXPECT_EQ(ourChapters(path), replacement);
        EXPECT_EQ(ffprobeMarks(path), marksOf(replacement));
        EXPECT_EQ(mutagenMarks(path), marksOf(replacement));
        EXPECT_EQ(exiftoolMarks(path), marksOf(replacement));
        EXPECT_EQ(ffprobeWarnings(path), "");  // no "Referenced QT chapter track not found"
        EXPECT_EQ(ffprobeJson(path)["streams"].size(), streamsBefore);  // the old chapter track went
        EXPECT_EQ(streamHash(path, kMediaStreams), mediaBefore);

        EXPECT_EQ(setChapters(path, {}), MP4ChapterTypeNone);
        EXPECT_EQ(ourChapters(path, MP4ChapterTypeNone), std::vector<Chapter>{});
        EXPECT_EQ(ffprobeMarks(path), std::vector<Mark>{});
        EXPECT_EQ(ffprobeWarnings(path), "");
        EXPECT_EQ(ffprobeJson(path)["streams"].size(), streamsBefore - 1);
        EXPECT_EQ(streamHash(path, kMediaStreams), mediaBefore);
    }
}

TEST(ChaptersInterop, replacingFiveTimesGrowsTheFileNoMoreThanOneRegion) {
    TempDir dir;
    for (const char* name : {"chapters_ffmpeg.m4a", "aac_faststart.m4a"}) {
        SCOPED_TRACE(name);
        std::string path = copyOfData(dir, name);
        std::vector<uint64_t> sizes;
        for (int round = 0; round < 5; ++round) {
            std::vector<Chapter> chapters;
            for (int i = 0; i < 20; ++i)
                chapters.push_back({"Round " + std::to_string(round) + " part " + std::to_string(i), 150});
            EXPECT_EQ(setChapters(path, chapters), MP4ChapterTypeAny);
            EXPECT_EQ(ourChapters(path), chapters);
            sizes.push_back(readFile(path).size());
        }
        // One region: the new moov plus the mdat of chapter samples before it.
        uint64_t region = liveMoovBytes(path).size() + 8 + 20 * (2 + 16 + 12);
        EXPECT_LE(sizes.back(), sizes.front() + region) << "sizes " << sizes[0] << " .. " << sizes[4];
        EXPECT_EQ(ffprobeWarnings(path), "");
    }
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

// mutagen stops reading udta at a version-less (QuickTime) meta, so a Nero
// list written after one stays invisible to it.
TEST(ChaptersInterop, neroListBesideAQuickTimeMetaInUdtaIsSeenByMutagen) {
    TempDir dir;
    FileSpec spec;
    spec.fullMeta = false;
    spec.items = {textItem("\xA9nam", "QuickTime title")};
    const std::string path = dir.file("quicktime-meta.m4a");
    writeFile(path, buildFile(spec));
    EXPECT_EQ(setChapters(path, kTypicalList), MP4ChapterTypeAny);
    EXPECT_EQ(mutagenMarks(path), neroMarksOf(kTypicalList));
    EXPECT_EQ(ffprobeMarks(path), marksOf(kTypicalList));
    EXPECT_EQ(ourChapters(path), kTypicalList);
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

using mp4::Box;
using mp4::fourCc;

// The trak boxes of the file, serialized, in moov order.
std::vector<Bytes> trakBytes(const std::string& path) {
    std::vector<Bytes> traks;
    MP4FileHandle handle = MP4Read(path.c_str());
    EXPECT_NE(handle, nullptr);
    if (!handle)
        return traks;
    for (const Box& box : mp4::fileFromHandle(handle)->moov.children) {
        if (box.type != fourCc("trak"))
            continue;
        traks.emplace_back();
        box.appendTo(traks.back());
    }
    MP4Close(handle, 0);
    return traks;
}

// The track IDs whose tref/chap names a text track, in moov order.
std::vector<uint32_t> tracksReferringToChapters(const std::string& path) {
    std::vector<uint32_t> referrers;
    MP4FileHandle handle = MP4Read(path.c_str());
    EXPECT_NE(handle, nullptr);
    if (!handle)
        return referrers;
    std::vector<mp4::TrackInfo> tracks = mp4::fileFromHandle(handle)->movie.tracks;
    for (const mp4::TrackInfo& track : tracks) {
        for (uint32_t id : track.chapterReferences) {
            auto named = std::find_if(tracks.begin(), tracks.end(), [id](const mp4::TrackInfo& t) {
                return t.id == id && mp4::isTextHandler(t.handler);
            });
            if (named != tracks.end()) {
                referrers.push_back(track.id);
                break;
            }
        }
    }
    MP4Close(handle, 0);
    return referrers;
}

// Timed metadata (a camera's `gpmd`): neither audio nor video.
TrackSpec metadataTrack(uint32_t id) {
    TrackSpec track;
    track.handler = "meta";
    track.id = id;
    track.timeScale = 1000;
    track.duration = 3000;
    track.sampleEntry = leaf("gpmd", {0, 0, 0, 0, 0, 0, 0, 1});
    return track;
}

TrackSpec disabled(TrackSpec track) {
    track.tkhdFlags = 6;  // in movie and preview, not enabled
    return track;
}

// Players recognise chapters only from an enabled track, so every enabled
// audio and video track refers to the chapter track; removing the chapters
// takes every reference and leaves the tracks as they were.
TEST(ChaptersInterop, everyEnabledMediaTrackRefersToTheChapterTrack) {
    struct Layout {
        const char* name;
        std::vector<TrackSpec> tracks;
        std::vector<uint32_t> referrers;
    } layouts[] = {
        {"two audio tracks, the first disabled", {disabled(audioTrack(1)), audioTrack(2)}, {2}},
        {"audio and video", {audioTrack(1), videoTrack(2)}, {1, 2}},
        {"video only", {videoTrack(1)}, {1}},
        {"video, audio and a timed metadata track", {videoTrack(1), audioTrack(2), metadataTrack(3)}, {1, 2}},
        {"none enabled: the first media track", {disabled(audioTrack(1)), disabled(videoTrack(2))}, {1}},
    };
    TempDir dir;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        FileSpec spec;
        spec.tracks = layout.tracks;
        const std::string path = dir.file(std::string(layout.name) + ".mp4");
        writeFile(path, buildFile(spec));
        const std::vector<Bytes> traksBefore = trakBytes(path);

        EXPECT_EQ(setChapters(path, kTypicalList), MP4ChapterTypeAny);
        EXPECT_EQ(tracksReferringToChapters(path), layout.referrers);
        EXPECT_EQ(ourChapters(path), kTypicalList);
        EXPECT_EQ(ffprobeMarks(path), marksOf(kTypicalList));
        EXPECT_EQ(mutagenMarks(path), neroMarksOf(kTypicalList));
        EXPECT_EQ(ffprobeWarnings(path), "");

        EXPECT_EQ(setChapters(path, {}), MP4ChapterTypeNone);
        EXPECT_EQ(trakBytes(path), traksBefore);
        EXPECT_EQ(ffprobeMarks(path), std::vector<Mark>{});
    }
}

// The chapter images of an enhanced podcast: the audio track's chap lists
// two text tracks and an enabled JPEG video track, which players and ffprobe
// show as the chapters' pictures, not as a video stream.
FileSpec enhancedPodcast() {
    const std::vector<QtChapter> chapters = {{"Intro", 1000}, {"Main", 2000}};
    Bytes entry(6, 0);  // a visual sample entry: 64 x 64, 72 dpi, depth 24
    appendBe16(entry, 1);
    entry.insert(entry.end(), 16, 0);
    for (uint32_t field : {64u, 64u}) appendBe16(entry, uint16_t(field));
    for (uint32_t field : {0x00480000u, 0x00480000u, 0u}) appendBe32(entry, field);
    appendBe16(entry, 1);
    entry.insert(entry.end(), 32, 0);
    appendBe16(entry, 24);
    appendBe16(entry, 0xFFFF);
    TrackSpec images = videoTrack(4);
    images.timeScale = 1000;
    images.duration = 3000;
    const Bytes jpeg = readFile(std::string(ZEL_TEST_DATA_DIR) + "/cover.jpg");
    images.samples = {jpeg, jpeg};
    images.sampleDurations = {1000, 2000};
    images.sampleEntry = leaf("jpeg", entry);
    FileSpec spec;
    spec.tracks = {audioTrack(1), qtChapterTrack(2, chapters), qtChapterTrack(3, chapters), images};
    spec.tracks[1].tkhdFlags = spec.tracks[2].tkhdFlags = 0;
    spec.tracks[0].extraTrakChildren = {trefChap({2, 3, 4})};
    return spec;
}

// What ffprobe says of each stream but the chapters' text: kind, codec and
// whether it is a picture.
std::vector<std::string> probedStreams(const std::string& path) {
    std::vector<std::string> streams;
    for (const nlohmann::json& stream : ffprobeJson(path).value("streams", nlohmann::json::array())) {
        if (stream.value("codec_tag_string", "") == "text")
            continue;
        const int picture = stream.value("disposition", nlohmann::json::object()).value("attached_pic", 0);
        streams.push_back(stream.value("codec_type", "") + " " + stream.value("codec_name", "") +
                          (picture ? " picture" : ""));
    }
    return streams;
}

// A track that a chap lists is chapter data: it never refers to the new
// chapter track, and the images stay listed beside it.
TEST(ChaptersInterop, chapterImagesOfAPodcastStayPicturesOfTheNewList) {
    TempDir dir;
    const std::string path = dir.file("podcast.m4a");
    writeFile(path, buildFile(enhancedPodcast()));
    const std::vector<std::string> streamsBefore = probedStreams(path);
    ASSERT_EQ(streamsBefore, (std::vector<std::string>{"audio aac", "video mjpeg picture"}));
    const std::string mediaBefore = streamHash(path, "-map 0:a");

    EXPECT_EQ(setChapters(path, kTypicalList), MP4ChapterTypeAny);
    EXPECT_EQ(probedStreams(path), streamsBefore);
    EXPECT_EQ(streamHash(path, "-map 0:a"), mediaBefore);
    EXPECT_EQ(ffprobeMarks(path), marksOf(kTypicalList));
    EXPECT_EQ(ourChapters(path), kTypicalList);
    MP4FileHandle handle = MP4Read(path.c_str());
    ASSERT_NE(handle, nullptr);
    const mp4::Box& moov = mp4::fileFromHandle(handle)->moov;
    std::vector<std::vector<uint32_t>> references;
    for (const mp4::Box& box : moov.children) {
        if (box.type == mp4::fourCc("trak"))
            references.push_back(mp4::readChapterReferences(box));
    }
    MP4Close(handle, 0);
    // The old text tracks went; the new one (ID 2) comes first in the audio's list.
    EXPECT_EQ(references, (std::vector<std::vector<uint32_t>>{{2, 4}, {}, {}}));
}

}  // namespace
}  // namespace zel::test
