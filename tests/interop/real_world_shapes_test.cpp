// Metadata shapes that encoders, phones and cameras write, edited through the
// container layer: ffprobe, mutagen and exiftool keep showing every item they
// showed before and show the new ones, and no media byte changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "mp4/container_status.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

using nlohmann::json;

// Audio and video, without attached pictures (covers).
constexpr const char* kMediaStreams = "-map 0:a? -map 0:V?";
constexpr const char* kNewTitle = "New Title";
constexpr const char* kNewArtist = "New Artist";

// The standard edit: two items and a list of two chapters.
void editTagsAndChapters(const std::string& path) {
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    const MP4Tags* tags = MP4TagsAlloc();
    ASSERT_TRUE(MP4TagsFetch(tags, file));
    MP4TagsSetName(tags, kNewTitle);
    MP4TagsSetArtist(tags, kNewArtist);
    EXPECT_TRUE(MP4TagsStore(tags, file));
    MP4TagsFree(tags);
    MP4Chapter_t chapters[2] = {{1000, "Part one"}, {2000, "Part two"}};
    EXPECT_EQ(MP4SetChapters(file, chapters, 2, MP4ChapterTypeAny), MP4ChapterTypeAny);
    MP4Close(file, 0);
}

const json kChapterStarts =
    json::parse(R"([{"title": "Part one", "start_ms": 0}, {"title": "Part two", "start_ms": 1000}])");

// What ffprobe says of each stream that is not the chapter track's text,
// leaving out the start times it guesses from the first packets.
json streamsBesideChapters(const json& probe) {
    json streams = json::array();
    for (json stream : probe.value("streams", json::array())) {
        if (stream.value("codec_tag_string", "") == "text")
            continue;
        for (const char* guessed : {"index", "start_pts", "start_time"}) stream.erase(guessed);
        streams.push_back(stream);
    }
    return streams;
}

json ffprobeChapterStarts(const json& probe) {
    json starts = json::array();
    for (const json& chapter : probe.value("chapters", json::array())) {
        starts.push_back({{"title", chapter["tags"].value("title", "")}, {"start_ms", chapter["start"]}});
    }
    return starts;
}

// exiftool's tags of the file itself and of its metadata boxes as
// "group:name=value", duplicates included, without the ones that describe
// the file on disk or that the edit sets (the chapter track takes the next
// track ID, its samples a new mdat). Sorted.
std::vector<std::string> exiftoolMetadata(const std::string& path) {
    // -G1:4 names each duplicate by its copy number, which the new boxes shift.
    const json all = exiftoolJson(path, "-a -G1:4 -n");
    std::vector<std::string> kept;
    if (!all.is_object())
        return kept;
    for (auto& [key, value] : all.items()) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= key.size();) {
            size_t end = std::min(key.find(':', at), key.size());
            parts.push_back(key.substr(at, end - at));
            at = end + 1;
        }
        const std::string& group = parts.front();
        const std::string& name = parts.back();
        if (group == "System" || group == "File" || group == "ExifTool" || group == "Composite" ||
            name == "Title" || name == "Artist" || name == "NextTrackID" || name == "MediaDataOffset" ||
            name == "MediaDataSize" || key == "SourceFile") {
            continue;
        }
        kept.push_back(group + ":" + name + "=" + value.dump());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

BoxSpec gapless() {
    return freeformItem("com.apple.iTunes", "iTunSMPB",
                        " 00000000 00000840 000001C0 0000000000020E00 00000000 00000000");
}

struct Shape {
    const char* name;
    FileSpec spec;
    std::vector<std::string> mutagenKeysKept;  // items mutagen shows after the edit besides the new ones
    // mutagen takes the first udta only, and rejects a file with a
    // version-less meta before a trak's mdia.
    enum class Mutagen { seesItems, seesNoItems, rejects } mutagen = Mutagen::seesItems;
};

std::vector<Shape> shapes() {
    std::vector<Shape> list;
    {
        // FAAC-era encoders write the iTunes `meta` without version and flags.
        FileSpec s;
        s.fullMeta = false;
        s.items = {textItem("\xA9too", "FAAC 1.28"),
                   textItem("\xA9"
                            "ART",
                            "Old Artist"),
                   gapless(), coverItem({{13, readFile(std::string(ZEL_TEST_DATA_DIR) + "/cover.jpg")}})};
        list.push_back(
            {"versionless iTunes meta", s, {"\xC2\xA9too", "----:com.apple.iTunes:iTunSMPB", "covr"}});
    }
    {
        // Android: `mdta` keys in a version-less `meta` directly in `moov`.
        FileSpec s;
        s.noUdta = true;
        s.extraMoovChildren = {
            androidMeta({{"com.android.version", "13"}, {"com.android.capture.fps", "30.000000"}})};
        list.push_back({"Android keys in moov", s, {}});
    }
    {
        // A geotagged Android file: `udta` with the location before the keys.
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {quickTimeText("\xA9xyz", "+52.5200+013.4050/")};
        s.extraMoovChildren = {androidMeta({{"com.android.version", "12"}})};
        list.push_back({"Android keys behind a location udta", s, {}});
    }
    {
        // QuickTime and camera boxes in `udta`, no iTunes items yet.
        FileSpec s;
        s.brand = "qt  ";
        s.tracks[0].handler = "vide";
        s.tracks[0].timeScale = 600;
        s.tracks[0].duration = 1800;
        // A camera's timed metadata (GoPro's `gpmd` in a `meta` track).
        TrackSpec telemetry;
        telemetry.handler = "meta";
        telemetry.id = 2;
        telemetry.timeScale = 1000;
        telemetry.duration = 3000;
        telemetry.sampleEntry = leaf("gpmd", {0, 0, 0, 0, 0, 0, 0, 1});
        s.tracks.push_back(telemetry);
        s.noMeta = true;
        s.extraUdtaChildren = {quickTimeText("\xA9xyz", "+48.8584+002.2945+035.000/"),
                               quickTimeText("\xA9mak", "Camera Maker"),
                               quickTimeText("\xA9mod", "Model 9"),
                               leaf("FIRM", bytesOf("HD9.01.01.60.00")),
                               leaf("CAME", Bytes(16, 0x5A)),
                               leaf("MUID", Bytes(32, 0x11))};
        list.push_back({"camera udta boxes", s, {}});
    }
    {
        // QuickTime ends `udta` with 4 zero bytes; a track may carry its own
        // version-less `meta` of keys.
        FileSpec s;
        s.brand = "qt  ";
        s.noUdta = true;
        BoxSpec quickTimeUdta =
            udta({quickTimeText("\xA9nam", "QuickTime name"), quickTimeText("\xA9"
                                                                            "day",
                                                                            "2019-06-01T10:00:00+0200")});
        quickTimeUdta.tail = Bytes(4, 0);
        s.extraMoovChildren = {quickTimeUdta};
        s.tracks[0].extraTrakChildren = {
            meta({hdlr("mdta"), leaf("keys", {0, 0, 0, 0, 0, 0, 0, 0}), ilst({})}, false)};
        list.push_back({"QuickTime udta with its terminator", s, {}, Shape::Mutagen::rejects});
    }
    {
        // Items in a second udta, behind one of QuickTime boxes.
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {quickTimeText("\xA9xyz", "+52.5200+013.4050/")};
        s.extraMoovChildren = {udta({meta(
            {hdlr("mdir"), ilst({textItem("\251ART", "Old Artist"), textItem("\251too", "Second udta")})})})};
        list.push_back({"items in a second udta", s, {}, Shape::Mutagen::seesNoItems});
    }
    {
        // A `meta` inside a `trak` (track-level items), beside the file's own.
        FileSpec s;
        s.items = {
            textItem("\xA9"
                     "alb",
                     "Album kept")};
        s.tracks[0].extraTrakChildren = {
            udta({meta({hdlr("mdir"), ilst({textItem("\xA9nam", "Track-level title")})}),
                  leaf("name", bytesOf("Stereo"))})};
        list.push_back({"meta inside trak",
                        s,
                        {"\xC2\xA9"
                         "alb"}});
    }
    return list;
}

// mutagen, for a shape it reads: the new items, every item it showed before,
// the items the shape names and the chapters.
void checkMutagen(const Shape& shape, const json& mutagenBefore, const json& mutagenAfter) {
    ASSERT_TRUE(mutagenAfter.contains("tags")) << mutagenAfter.dump();
    const json& tags = mutagenAfter["tags"];
    EXPECT_EQ(tags.value(mutagenKey("\xA9nam"), json()), json({kNewTitle}));
    EXPECT_EQ(tags.value(mutagenKey("\xA9"
                                    "ART"),
                         json()),
              json({kNewArtist}));
    if (mutagenBefore.contains("tags")) {
        for (auto& [key, value] : mutagenBefore["tags"].items()) {
            if (key != mutagenKey("\xA9nam") && key != mutagenKey("\251ART")) {
                EXPECT_EQ(tags.value(key, json()), value) << key;
            }
        }
    }
    for (const std::string& key : shape.mutagenKeysKept) EXPECT_TRUE(tags.contains(key)) << key;
    EXPECT_EQ(mutagenAfter["chapters"], kChapterStarts);
}

TEST(RealWorldShapes, oldItemsStayAndNewOnesShowInEveryPeer) {
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const std::string path = dir.file(std::string(shape.name) + ".mp4");
        writeFile(path, buildFile(shape.spec));
        const json probeBefore = ffprobeJson(path);
        ASSERT_FALSE(probeBefore.is_null());
        const json mutagenBefore = mutagenDump(path);
        const std::vector<std::string> exifBefore = exiftoolMetadata(path);
        const std::string mediaBefore = streamHash(path, kMediaStreams);
        ASSERT_FALSE(mediaBefore.empty());

        editTagsAndChapters(path);

        EXPECT_EQ(ffprobeErrors(path), "");
        EXPECT_EQ(streamHash(path, kMediaStreams), mediaBefore);

        const json probeAfter = ffprobeJson(path);
        ASSERT_FALSE(probeAfter.is_null());
        json expectedFormatTags = probeBefore["format"].value("tags", json::object());
        expectedFormatTags["title"] = kNewTitle;
        expectedFormatTags["artist"] = kNewArtist;
        EXPECT_EQ(probeAfter["format"]["tags"], expectedFormatTags);
        EXPECT_EQ(streamsBesideChapters(probeAfter), streamsBesideChapters(probeBefore));
        EXPECT_EQ(ffprobeChapterStarts(probeAfter), kChapterStarts);

        if (shape.mutagen == Shape::Mutagen::seesItems) {
            checkMutagen(shape, mutagenBefore, mutagenDump(path));
        } else if (shape.mutagen == Shape::Mutagen::seesNoItems) {
            const json mutagenAfter = mutagenDump(path);
            EXPECT_EQ(mutagenBefore.value("tags", json()), json::object());
            EXPECT_EQ(mutagenAfter.value("tags", json()), json::object());
            EXPECT_EQ(mutagenAfter.value("chapters", json()), kChapterStarts);
        } else {
            EXPECT_TRUE(mutagenBefore.contains("error")) << mutagenBefore.dump();
        }

        const std::vector<std::string> exifAfter = exiftoolMetadata(path);
        std::vector<std::string> exifLost;
        std::set_difference(exifBefore.begin(), exifBefore.end(), exifAfter.begin(), exifAfter.end(),
                            std::back_inserter(exifLost));
        EXPECT_EQ(exifLost, std::vector<std::string>{});
        const json exifAll = exiftoolJson(path, "-a -G1 -n");
        EXPECT_EQ(exifAll.value("ItemList:Title", json()), kNewTitle);
        EXPECT_EQ(exifAll.value("ItemList:Artist", json()), kNewArtist);
    }
}

// A phone video's keyed list holds when it was recorded beside the year: a
// new release date goes into the year keys and leaves the capture time.
TEST(RealWorldShapes, aReleaseDateLeavesTheCaptureTimeOfAKeyedList) {
    TempDir dir;
    const std::string path = dir.file("phone.mov");
    const std::string command =
        "ffmpeg -v error -f lavfi -i testsrc=d=1:s=64x48:r=10 -c:v mpeg4 "
        "-metadata com.apple.quicktime.creationdate=2019-07-24T11:25:40+0300 "
        "-metadata com.apple.quicktime.year=2019 -metadata date=2019 -movflags use_metadata_tags -f mov " +
        shellQuote(path);
    ASSERT_EQ(runCommand(command).exitStatus, 0) << command;
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    const MP4Tags* tags = MP4TagsAlloc();
    ASSERT_TRUE(MP4TagsFetch(tags, file));
    MP4TagsSetReleaseDate(tags, "2024");
    EXPECT_TRUE(MP4TagsStore(tags, file));
    MP4TagsFree(tags);
    MP4Close(file, 0);
    ASSERT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk);

    const json format = ffprobeJson(path).at("format").value("tags", json::object());
    EXPECT_EQ(format.value("com.apple.quicktime.creationdate", ""), "2019-07-24T11:25:40+0300");
    EXPECT_EQ(format.value("com.apple.quicktime.year", ""), "2024");
    const std::string keyed = runCommand("exiftool -a -s2 -Keys:all " + shellQuote(path)).output;
    EXPECT_EQ(keyed.substr(0, keyed.find("Encoder:")),
              "CreationDate: 2019:07:24 11:25:40+03:00\nYear: 2024\nDateTimeOriginal: 2024\n");
}

// ffmpeg's keyed list (-movflags use_metadata_tags: plain names, and an
// Apple name passed as it is) holds the title and artist beside the iTunes
// items: every peer shows the new ones, and every other key stays.
TEST(RealWorldShapes, fieldsKeptInAKeyedListShowTheNewValueInEveryPeer) {
    TempDir dir;
    const std::string path = dir.file("keys.m4a");
    const std::string command =
        "ffmpeg -v error -f lavfi -i sine=d=2 -c:a aac -metadata title='Old Title' -metadata artist='Old "
        "Artist' "
        "-metadata album='Old Album' -metadata com.apple.quicktime.title='Old QT Title' "
        "-metadata com.apple.quicktime.make=Phone -movflags use_metadata_tags " +
        shellQuote(path);
    ASSERT_EQ(runCommand(command).exitStatus, 0) << command;
    const std::string mediaBefore = streamHash(path, kMediaStreams);
    editTagsAndChapters(path);
    EXPECT_EQ(streamHash(path, kMediaStreams), mediaBefore);

    const json tags = ffprobeJson(path).at("format").value("tags", json::object());
    EXPECT_EQ(tags.value("title", ""), kNewTitle);
    EXPECT_EQ(tags.value("artist", ""), kNewArtist);
    EXPECT_EQ(tags.value("com.apple.quicktime.title", ""), kNewTitle);
    EXPECT_EQ(tags.value("album", ""), "Old Album");
    EXPECT_EQ(tags.value("com.apple.quicktime.make", ""), "Phone");
    const json items = mutagenDump(path).at("tags");
    EXPECT_EQ(items.value(mutagenKey("\xA9nam"), json()), json::array({kNewTitle}));
    EXPECT_EQ(items.value(mutagenKey("\xA9"
                                     "ART"),
                          json()),
              json::array({kNewArtist}));
    // exiftool lists every keyed value, duplicates included, one a line
    // (ffmpeg's own encoder key last).
    const std::string keyed = runCommand("exiftool -a -s2 -Keys:all " + shellQuote(path)).output;
    EXPECT_EQ(keyed.substr(0, keyed.find("Encoder:")),
              "Title: New Title\nArtist: New Artist\nAlbum: Old Album\nTitle: New Title\nMake: Phone\n");
}

// The header of a DASH on-demand file (ffmpeg's global_sidx, cut after the
// segment index: `ftyp moov sidx`, no fragment) has its length in the
// `sidx` alone: the track lasts as long as ffprobe says, and chapters within
// it are written (as the Nero list, since an initialization segment gains no
// `mdat`). Without the `sidx` nothing tells the length, and the tool says so.
TEST(RealWorldShapes, anInitSegmentTakesItsLengthFromItsSegmentIndex) {
    TempDir dir;
    const std::string whole = dir.file("whole.mp4");
    const std::string command =
        "ffmpeg -v error -f lavfi -i sine=d=6 -c:a aac -f mp4 -frag_duration 2000000 "
        "-movflags +frag_keyframe+empty_moov+default_base_moof+global_sidx " +
        shellQuote(whole);
    ASSERT_EQ(runCommand(command).exitStatus, 0) << command;
    const Bytes bytes = readFile(whole);
    uint64_t sidxEnd = 0;
    uint64_t moovEnd = 0;
    for (uint64_t at = 0; at + 8 <= bytes.size() && sidxEnd == 0;) {
        const uint64_t size =
            uint64_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        ASSERT_GE(size, 8u);
        at += size;
        if (type == "moov")
            moovEnd = at;
        if (type == "sidx")
            sidxEnd = at;
    }
    ASSERT_NE(sidxEnd, 0u);
    const std::string init = dir.file("init.mp4");
    writeFile(init, Bytes(bytes.begin(), bytes.begin() + sidxEnd));
    const double probed = std::stod(ffprobeJson(init).at("format").value("duration", "0"));
    ASSERT_GT(probed, 5.9);
    {
        MP4FileHandle file = MP4Modify(init.c_str(), 0);
        ASSERT_NE(file, nullptr);
        const MP4Duration duration = MP4GetTrackDuration(file, 1);
        const uint32_t timeScale = MP4GetTrackTimeScale(file, 1);
        ASSERT_NE(timeScale, 0u);
        EXPECT_NEAR(double(duration) / timeScale, probed, 1.0 / timeScale);
        MP4Chapter_t chapters[2] = {{3000, "One"}, {0, "Two"}};
        chapters[1].duration = uint64_t(probed * 1000) - 3000;
        EXPECT_EQ(MP4SetChapters(file, chapters, 2, MP4ChapterTypeAny), MP4ChapterTypeNero);
        MP4Close(file, 0);
        EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusOk);
    }
    const json probe = ffprobeJson(init, "-show_chapters");
    ASSERT_EQ(probe.value("chapters", json::array()).size(), 2u);
    EXPECT_EQ(probe["chapters"][1].value("start_time", ""), "3.000000");
#ifdef ZEL_TOOL_PATH
    const std::string bare = dir.file("bare.mp4");
    writeFile(bare, Bytes(bytes.begin(), bytes.begin() + moovEnd));
    const CommandResult refused =
        runCommand(std::string(ZEL_TOOL_PATH) + " tag " + shellQuote(bare) + " --chapter 0:00:00=One 2>&1");
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.output.find("no mehd or sidx gives it"), std::string::npos) << refused.output;
#endif
}

#ifdef ZEL_TOOL_PATH
// zelmp4 info shows the items of a version-less iTunes `meta`.
TEST(RealWorldShapes, toolInfoShowsTheItemsOfAVersionlessMeta) {
    TempDir dir;
    const std::string path = dir.file("faac.m4a");
    writeFile(path, buildFile(shapes().front().spec));
    const CommandResult info = runCommand(std::string(ZEL_TOOL_PATH) + " info --json " + shellQuote(path));
    ASSERT_EQ(info.exitStatus, 0) << info.output;
    const json tags = json::parse(info.output, nullptr, false).at(0).value("tags", json::object());
    EXPECT_EQ(tags.value("artist", json()), "Old Artist");
    EXPECT_EQ(tags.value("encodingTool", json()), "FAAC 1.28");
}
#endif

}  // namespace
}  // namespace zel::test
