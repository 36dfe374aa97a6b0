// Items written by the container layer into real files, as ffprobe, mutagen
// and exiftool read them: every item set, every item that was there before,
// and the same media packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/container.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

using nlohmann::json;

std::string dataFile(const char* name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/" + name;
}

// The digest is the first 64 characters that sha256sum prints, ahead of the file name. A failed
// run gives an empty string, which cannot equal a real digest.
std::string sha256Of(const std::string& path) {
    CommandResult result = runCommand("sha256sum " + shellQuote(path));
    return result.exitStatus == 0 ? result.output.substr(0, 64) : std::string();
}

// One row drives both sides of the test: tagEverything calls set with value, and the checks look
// the same value up under ffprobeKey and under the mutagen key made from code.
struct TextField {
    bool (*set)(const MP4Tags*, const char*);
    // Four raw bytes, not UTF-8: \251 is the single byte 0xA9. The octal escape ends after three
    // digits, so a following letter such as the a of "\251alb" stays a letter, where a hex escape
    // would swallow it.
    const char* code;
    const char* value;
    const char* ffprobeKey;  // null where ffprobe shows no such key of its own
};

// The name holds a two-byte and a three-byte UTF-8 character, so a reader or writer that mixes up
// encodings fails on the first row.
const TextField kTexts[] = {
    {MP4TagsSetName, "\251nam", "N\xC3\xA4me \xE2\x9C\x93", "title"},
    {MP4TagsSetArtist, "\251ART", "Artist", "artist"},
    {MP4TagsSetAlbumArtist, "aART", "Album Artist", "album_artist"},
    {MP4TagsSetAlbum, "\251alb", "Album", "album"},
    {MP4TagsSetGrouping, "\251grp", "Grouping", "grouping"},
    {MP4TagsSetComposer, "\251wrt", "Composer", "composer"},
    {MP4TagsSetComments, "\251cmt", "Comments", "comment"},
    {MP4TagsSetGenre, "\251gen", "Genre Text", nullptr},  // checked with `gnre` below
    {MP4TagsSetReleaseDate, "\251day", "2024-05-01", "date"},
    {MP4TagsSetEncodingTool, "\251too", "Tool", nullptr},  // ffprobe shows one "encoder" for both
    {MP4TagsSetEncodedBy, "\251enc", "Encoded By", nullptr},
};

// Sets every field and adds both test covers, through a fetched tag set.
void tagEverything(const std::string& path) {
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    const MP4Tags* tags = MP4TagsAlloc();
    // The fetch comes before the setters, so that covers already in the file are in the set when
    // the new ones are added; the test later expects the old ones first.
    ASSERT_TRUE(MP4TagsFetch(tags, file));
    for (const TextField& text : kTexts) EXPECT_TRUE(text.set(tags, text.value));
    const MP4TagTrack track = {3, 12};
    const MP4TagDisk disk = {1, 2};
    // The number in `gnre` is one above the ID3v1 genre index: Rock is 17 there, so 18 must read
    // back as "Rock".
    const uint16_t tempo = 128, genreType = 18;
    const uint32_t genreId = 1152;
    // Gapless is set to 0 on purpose: an explicit zero must still be written as an item, and the
    // readers are expected to show it as 0 or false rather than lack it.
    const uint8_t compilation = 1, gapless = 0;
    MP4TagsSetTrack(tags, &track);
    MP4TagsSetDisk(tags, &disk);
    MP4TagsSetTempo(tags, &tempo);
    MP4TagsSetGenreType(tags, &genreType);
    MP4TagsSetGenreID(tags, &genreId);
    MP4TagsSetCompilation(tags, &compilation);
    MP4TagsSetGapless(tags, &gapless);
    for (const char* cover : {"cover.jpg", "cover.png"}) {
        Bytes image = readFile(dataFile(cover));
        ASSERT_FALSE(image.empty());
        // The type is left open, yet the `covr` check expects "jpeg" and "png", so it has to be
        // found from the image itself. The struct only points into image, which lives until the
        // end of this pass.
        MP4TagArtwork art = {image.data(), uint32_t(image.size()), MP4_ART_UNDEFINED};
        EXPECT_TRUE(MP4TagsAddArtwork(tags, &art));
    }
    EXPECT_TRUE(MP4TagsStore(tags, file));
    MP4TagsFree(tags);
    // Closed before returning, because the peers open the path on their own afterwards.
    MP4Close(file, 0);
}

// Builds a cover in the shape mutagenDump reports, so that covers are compared by format, size and
// digest instead of by their bytes.
json coverEntry(const char* format, const char* name) {
    const std::string path = dataFile(name);
    return {{"format", format}, {"size", readFile(path).size()}, {"sha256", sha256Of(path)}};
}

// The parameter is a file name in the test data directory; the copy in the temporary directory
// keeps it, extension included.
class TagsInterop : public ::testing::TestWithParam<const char*> {};

TEST_P(TagsInterop, PeersSeeEveryItemSetAndEveryItemKept) {
    TempDir dir;
    const std::string path = dir.file(GetParam());
    writeFile(path, readFile(dataFile(GetParam())));
    // Taken before tagEverything, which changes this same file in place; the covers and chapters
    // expected later come from this dump.
    const json before = mutagenDump(path);
    ASSERT_TRUE(before.contains("tags")) << before.dump();
    // Covers show as attached pictures: hash the media streams only.
    const std::string mediaStreams = "-map 0:a -map 0:V?";
    // 0:a takes every audio stream and 0:V the video streams that are not attached pictures; the
    // question mark lets a file without video pass.
    const std::string hashBefore = streamHash(path, mediaStreams);
    // Without this, two failed hash runs would both give an empty string and compare as equal.
    ASSERT_FALSE(hashBefore.empty());

    tagEverything(path);

    EXPECT_EQ(ffprobeErrors(path), "");
    EXPECT_EQ(streamHash(path, mediaStreams), hashBefore);

    const json probe = ffprobeJson(path);
    ASSERT_FALSE(probe.is_null());
    const json& shown = probe["format"]["tags"];
    for (const TextField& text : kTexts) {
        if (text.ffprobeKey) {
            // A missing key yields the empty default, so it shows up as a mismatch under the key's
            // name.
            EXPECT_EQ(shown.value(text.ffprobeKey, ""), text.value) << text.ffprobeKey;
        }
    }
    // ffprobe shows `©gen` and `gnre` under one key, the later item winning.
    EXPECT_EQ(shown.value("genre", ""), "Rock");
    EXPECT_EQ(shown.value("track", ""), "3/12");
    EXPECT_EQ(shown.value("disc", ""), "1/2");
    EXPECT_EQ(shown.value("compilation", ""), "1");
    EXPECT_EQ(shown.value("gapless_playback", ""), "0");

    const json after = mutagenDump(path);
    ASSERT_TRUE(after.contains("tags")) << after.dump();
    const json& tags = after["tags"];
    for (const TextField& text : kTexts) {
        const std::string key = mutagenKey(text.code);
        // Both genre items land under one mutagen key, so the list must be "Genre Text" followed
        // by "Rock".
        if (key == mutagenKey("\251gen")) {
            // mutagen reads `gnre` as a genre name beside the text.
            EXPECT_EQ(tags[key], json({text.value, "Rock"})) << key;
        } else {
            // mutagen gives an item's values as a list, so even a single text is compared as an
            // array, such as ["Album"].
            EXPECT_EQ(tags[key], json({text.value})) << key;
        }
    }
    EXPECT_EQ(tags["trkn"], json::parse("[[3, 12]]"));
    EXPECT_EQ(tags["disk"], json::parse("[[1, 2]]"));
    EXPECT_EQ(tags["tmpo"], json::parse("[128]"));
    EXPECT_EQ(tags["geID"], json::parse("[1152]"));
    EXPECT_EQ(tags["cpil"], json::parse("[true]"));
    EXPECT_EQ(tags["pgap"], json::parse("[false]"));

    // Earlier covers come first, then the two added ones.
    json covers = before["tags"].value("covr", json::array());
    // Same order as the loop in tagEverything. A file that had no covers starts from the empty
    // array and must end with exactly these two.
    covers.push_back(coverEntry("jpeg", "cover.jpg"));
    covers.push_back(coverEntry("png", "cover.png"));
    EXPECT_EQ(tags["covr"], covers);

    // Chapters are no part of what was set, so they must read the same after the store.
    EXPECT_EQ(after["chapters"], before["chapters"]);

    // A third reader for the items ffprobe leaves out.
    const json exif = exiftoolJson(path, "-a -G1 -n");
    // With -G1 the keys carry their group, hence the "ItemList:" prefix; -n gives raw numbers, so
    // compilation reads 1 and not a word; -a keeps duplicate tags.
    ASSERT_FALSE(exif.is_null());
    EXPECT_FALSE(exif.contains("ExifTool:Warning")) << exif.dump();
    // The default is a JSON null, which equals none of the expected values, so an absent item
    // fails its check.
    EXPECT_EQ(exif.value("ItemList:BeatsPerMinute", json()), 128);
    EXPECT_EQ(exif.value("ItemList:GenreID", json()), 1152);
    EXPECT_EQ(exif.value("ItemList:Compilation", json()), 1);
    EXPECT_EQ(exif.value("ItemList:PlayGap", json()), 0);
    // Encoder and EncodedBy are told apart here, since ffprobe has a single key for the two.
    EXPECT_EQ(exif.value("ItemList:Encoder", json()), "Tool");
    EXPECT_EQ(exif.value("ItemList:EncodedBy", json()), "Encoded By");
}

INSTANTIATE_TEST_SUITE_P(RealFiles, TagsInterop,
                         ::testing::Values("aac_moov_end.m4a", "aac_faststart.m4a", "h264_aac.mp4",
                                           "tagged_cover.m4a", "chapters_ffmpeg.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest allows only letters, digits and underscores in a test name:
                             // "h264_aac.mp4" becomes "h264_aac_mp4".
                             std::string name = info.param;
                             for (char& c : name) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Changes one text, sets one number and removes one item, then compares whole tag objects, so a
// change to any other item these readers show fails too.
TEST(TagsInteropPartial, ItemsNotSetReadAsBefore) {
    TempDir dir;
    const std::string path = dir.file("tagged.m4a");
    writeFile(path, readFile(dataFile("tagged_cover.m4a")));
    const json before = mutagenDump(path);
    const json probeBefore = ffprobeJson(path);
    ASSERT_TRUE(before.contains("tags") && !probeBefore.is_null());
    {
        MP4FileHandle file = MP4Modify(path.c_str(), 0);
        ASSERT_NE(file, nullptr);
        const MP4Tags* tags = MP4TagsAlloc();
        ASSERT_TRUE(MP4TagsFetch(tags, file));
        const uint16_t tempo = 99;
        MP4TagsSetName(tags, "New Title");
        MP4TagsSetTempo(tags, &tempo);
        // Null asks for removal: both expectations below drop the comment.
        MP4TagsSetComments(tags, nullptr);
        EXPECT_TRUE(MP4TagsStore(tags, file));
        MP4TagsFree(tags);
        MP4Close(file, 0);
    }
    // Starts from the earlier dump and applies just the three edits, so everything else must match
    // it exactly.
    json expected = before["tags"];
    expected[mutagenKey("\251nam")] = {"New Title"};
    expected["tmpo"] = {99};
    expected.erase(mutagenKey("\251cmt"));
    EXPECT_EQ(mutagenDump(path)["tags"], expected);

    // The tempo gets no edit here because ffprobe does not show it.
    json probeExpected = probeBefore["format"]["tags"];
    probeExpected["title"] = "New Title";
    probeExpected.erase("comment");
    const json probeAfter = ffprobeJson(path);
    ASSERT_FALSE(probeAfter.is_null());
    EXPECT_EQ(probeAfter["format"]["tags"], probeExpected);
}

// An iPhone movie's `trak` holds a QuickTime `meta` (no version and flags):
// mutagen and AtomicParsley lose their place in it and read nothing of
// `moov` after it, so the items' `udta` must come before the `trak`s.
TEST(TagsInteropPartial, NewItemsReadableBesideATrakWithAQuickTimeMeta) {
    TempDir dir;
    FileSpec spec;
    spec.items = {textItem("\251nam", "Old")};
    TrackSpec video;
    video.handler = "vide";
    video.id = 2;
    video.timeScale = 600;
    // 1800 units at 600 per second make a track of 3 seconds.
    video.duration = 1800;
    video.trailingTrakChildren = {androidMeta({{"com.apple.quicktime.video-orientation", "1"}})};
    // Put at the front, so that tracks already in the spec come after the `trak` with the
    // troublesome `meta`.
    spec.tracks.insert(spec.tracks.begin(), video);
    const std::string path = dir.file("iphone.mov");
    writeFile(path, buildFile(spec));
    {
        MP4FileHandle file = MP4Modify(path.c_str(), 0);
        ASSERT_NE(file, nullptr);
        const MP4Tags* tags = MP4TagsAlloc();
        ASSERT_TRUE(MP4TagsFetch(tags, file));
        MP4TagsSetName(tags, "Found");
        MP4TagsSetArtist(tags, "Someone");
        EXPECT_TRUE(MP4TagsStore(tags, file));
        MP4TagsFree(tags);
        MP4Close(file, 0);
    }
    const json items = mutagenDump(path)["tags"];
    EXPECT_EQ(items[mutagenKey("\251nam")], json({"Found"}));
    EXPECT_EQ(items[mutagenKey("\251ART")], json({"Someone"}));
    // Error output is merged in, so a failed check prints what AtomicParsley complained about.
    const std::string listed = runCommand("AtomicParsley " + shellQuote(path) + " -t 2>&1").output;
    EXPECT_NE(listed.find("contains: Found"), std::string::npos) << listed;
    EXPECT_NE(listed.find("contains: Someone"), std::string::npos) << listed;
    EXPECT_FALSE(ffprobeJson(path).is_null());
}

// A QuickTime `meta` (no version and flags, `mdta` keys) already in `udta`:
// readers that take the first `meta` there must still find the new items.
TEST(TagsInteropPartial, NewItemsBesideAQuickTimeMetaInUdta) {
    TempDir dir;
    FileSpec spec;
    spec.noMeta = true;
    spec.extraUdtaChildren = {meta({hdlr("mdta"), leaf("keys", {0, 0, 0, 0, 0, 0, 0, 0}), ilst({})}, false)};
    const std::string path = dir.file("quicktime.m4a");
    writeFile(path, buildFile(spec));
    {
        MP4FileHandle file = MP4Modify(path.c_str(), 0);
        ASSERT_NE(file, nullptr);
        const MP4Tags* tags = MP4TagsAlloc();
        ASSERT_TRUE(MP4TagsFetch(tags, file));
        MP4TagsSetName(tags, "Found");
        EXPECT_TRUE(MP4TagsStore(tags, file));
        MP4TagsFree(tags);
        MP4Close(file, 0);
    }
    // Two readers are asked, since each finds its way to the items through its own parser.
    EXPECT_EQ(mutagenDump(path)["tags"][mutagenKey("\251nam")], json({"Found"}));
    const json probe = ffprobeJson(path);
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["format"]["tags"].value("title", ""), "Found");
}

}  // namespace
}  // namespace zel::test
