// Readers nobody here wrote see in builder files (and in the committed media)
// exactly the items and chapters the tests put there, so a test that builds a
// layout tests the layout it names.
#include <gtest/gtest.h>

#include <functional>

#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

using nlohmann::json;

// The macro is wrapped in a std::string so that + joins text.
std::string dataFile(const char* name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/" + name;
}

// sha256sum prints the hash, then spaces and the file name, so cutting at the first space leaves
// the bare hash. If there is no space, find gives npos and the whole output comes back.
std::string sha256Of(const std::string& path) {
    const std::string line = runCommand("sha256sum " + shellQuote(path)).output;
    return line.substr(0, line.find(' '));
}

// Writes one item of each kind into a single file, then compares what two unrelated readers report
// with the values put in.
TEST(PeersReadBuilderTest, ItemKindsReadBackByMutagenAndExiftool) {
    TempDir dir;
    const Bytes jpeg = readFile(dataFile("cover.jpg"));
    const Bytes png = readFile(dataFile("cover.png"));
    // With an empty picture, the size check on the PNG further down would compare zero with zero.
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    FileSpec spec;
    // A hex escape takes in every hex digit that follows it, so "ART" has to be a separate literal
    // after \xA9, while "nam" can follow directly because n is not a hex digit. Plain numbers are
    // given as big-endian bytes: {0, 120} is 0 * 256 + 120 = 120, the tempo both readers must
    // show.
    spec.items = {textItem("\xA9nam", "Caf\xC3\xA9"),
                  multiDataItem("\xA9"
                                "ART",
                                {{1, bytesOf("First")}, {1, bytesOf("Second")}}),
                  trackItem(4, 11),
                  diskItem(2, 3),
                  dataItem("tmpo", 21, {0, 120}),
                  dataItem("cpil", 21, {1}),
                  dataItem("gnre", 0, {0, 18}),
                  freeformItem("com.apple.iTunes", "MOOD", "calm"),
                  coverItem({{13, jpeg}, {14, png}}, "cover name")};
    const std::string path = dir.file("items.m4a");
    writeFile(path, buildFile(spec));

    const json dump = mutagenDump(path);
    // Looking up a missing key in a const json is not a checked operation, so the key must be
    // there before the next line asks for it. The message shows what came instead.
    ASSERT_TRUE(dump.contains("tags")) << dump.dump();
    const json& tags = dump["tags"];
    // The dump holds a list under each key, so even a single value is expected as an array of one,
    // and a number pair as a list within a list.
    const std::pair<std::string, json> expected[] = {
        {mutagenKey("\xA9nam"), {"Caf\xC3\xA9"}},
        {mutagenKey("\xA9"
                    "ART"),
         {"First", "Second"}},
        {"trkn", json::parse("[[4, 11]]")},
        {"disk", json::parse("[[2, 3]]")},
        {"tmpo", {120}},
        {"cpil", {true}},
        {mutagenKey("\xA9gen"), {"Rock"}},  // mutagen turns gnre 18 into its genre name
        {"----:com.apple.iTunes:MOOD", {"calm"}},
    };
    for (const auto& [key, values] : expected) EXPECT_EQ(tags[key], values) << key;
    // The count must stop the test when it is wrong, since the lines below index both entries.
    ASSERT_EQ(tags["covr"].size(), 2u);
    EXPECT_EQ(tags["covr"][0]["format"], "jpeg");
    EXPECT_EQ(tags["covr"][0]["sha256"], sha256Of(dataFile("cover.jpg")));
    EXPECT_EQ(tags["covr"][1]["format"], "png");
    EXPECT_EQ(tags["covr"][1]["size"], png.size());

    const json exif = exiftoolJson(path);
    // Indexing by name throws on a json that is neither an object nor null, and this check ends
    // the test with a plain failure first.
    ASSERT_TRUE(exif.is_object());
    EXPECT_EQ(exif["ItemList:Title"], "Caf\xC3\xA9");
    EXPECT_EQ(exif["ItemList:BeatsPerMinute"], 120);
    EXPECT_EQ(exif["ItemList:TrackNumber"], "4 of 11");
    EXPECT_EQ(exif["ItemList:Genre"], "Rock");
}

TEST(PeersReadBuilderTest, FfprobeFindsTheTitleInEveryMetadataVariant) {
    // adjust runs on a spec that already holds the title, so a case states only how its layout
    // differs from the default; the empty lambda leaves the default itself.
    struct Case {
        const char* name;
        std::function<void(FileSpec&)> adjust;
    };
    const Case cases[] = {
        {"full meta", [](FileSpec&) {}},
        {"meta without version and flags", [](FileSpec& s) { s.fullMeta = false; }},
        {"padding around ilst, other udta boxes",
         [](FileSpec& s) {
             s.freeBeforeIlst = 24;
             s.freeAfterIlst = 200;
             s.extraUdtaChildren = {leaf("Xtra", Bytes(16, 0)), leaf("name", bytesOf("movie"))};
         }},
        {"64-bit headers", [](FileSpec& s) { s.largeHeaders = true; }},
        {"Android meta beside udta",
         [](FileSpec& s) {
             s.extraMoovChildren = {androidMeta({{"com.android.version", "13"}})};
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec spec;
        spec.items = {textItem("\xA9nam", "Variant")};
        c.adjust(spec);
        const std::string path = dir.file("variant.m4a");
        writeFile(path, buildFile(spec));
        // ffprobe can report the title and still complain about the file, so its error output must
        // be empty too.
        EXPECT_EQ(ffprobeErrors(path), "");
        const json format = ffprobeJson(path)["format"];
        EXPECT_EQ(format["tags"]["title"], "Variant");
        // Only the Android case fills extraMoovChildren. Another case that does so must carry the
        // same version key or this condition has to change.
        if (!spec.extraMoovChildren.empty()) {
            EXPECT_EQ(format["tags"]["com.android.version"], "13");
        }
    }
}

TEST(PeersReadBuilderTest, NeroChapterListsInBothVersions) {
    TempDir dir;
    // Starts count units of 100 ns: 15000000 is 1.5 s, which mutagen gives as 1500 ms. The bytes
    // C3 A9 are the UTF-8 form of the é in the JSON literal below, so the source must stay UTF-8.
    const std::vector<NeroChapter> chapters = {{0, "Start"}, {15000000, "Later \xC3\xA9"}};
    for (uint8_t version : {0, 1}) {
        // The cast makes the trace print a number, as a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(version));
        FileSpec spec;
        // The box is built here so that the loop can set its version; the next test fills
        // neroChapters instead.
        spec.extraUdtaChildren = {chpl(chapters, version)};
        const std::string path = dir.file("nero.m4a");
        writeFile(path, buildFile(spec));
        const json probed = ffprobeJson(path)["chapters"];
        ASSERT_EQ(probed.size(), 2u);
        EXPECT_EQ(probed[1]["tags"]["title"], "Later \xC3\xA9");
        EXPECT_EQ(probed[1]["start"], 15000000);  // in 100 ns units
        // 30000000 units are 3 s, so this relies on the default length of the built movie.
        EXPECT_EQ(probed[1]["end"], 30000000);    // the movie's end
        if (version == 1) {
            EXPECT_EQ(mutagenDump(path)["chapters"],
                      json::parse(R"([{"title":"Start","start_ms":0},{"title":"Later é","start_ms":1500}])"));
        }
    }
}

TEST(PeersReadBuilderTest, ChapterTrackReferencedFromSeveralTracksBesideANeroList) {
    TempDir dir;
    FileSpec spec;
    TrackSpec second;
    second.id = 2;
    spec.tracks.push_back(second);
    // These numbers are durations, so the second chapter starts at 1200, where the first ends. The
    // Nero entries below hold starts instead, 20000000 being 2000 ms. Titles and times differ
    // between the two, which shows which source a reader used.
    spec.qtChapters = {{"Track one", 1200}, {"Track two", 1800}};
    spec.chapterReferrers = {1, 2};
    spec.neroChapters = {{0, "List one"}, {20000000, "List two"}};
    const std::string path = dir.file("both.m4a");
    writeFile(path, buildFile(spec));

    EXPECT_EQ(ffprobeErrors(path), "");
    const json probed = ffprobeJson(path);
    ASSERT_EQ(probed["chapters"].size(), 2u);  // the track wins over the list
    EXPECT_EQ(probed["chapters"][0]["tags"]["title"], "Track one");
    EXPECT_EQ(probed["chapters"][1]["start"], 1200);
    // Two media tracks and one chapter track, though both media tracks refer to it.
    EXPECT_EQ(probed["streams"].size(), 3u);
    EXPECT_EQ(mutagenDump(path)["chapters"],
              json::parse(R"([{"title":"List one","start_ms":0},{"title":"List two","start_ms":2000}])"));
}

// The committed media hold what tests/data/README.md says they hold.
TEST(CommittedMediaTest, FilesMatchTheirDescription) {
    struct Case {
        const char* file;
        std::vector<std::string> codecs;
        std::vector<std::string> chapterTitles;
        bool moovFirst;
    };
    const std::vector<std::string> three = {"Intro", "Middle part", "The end"};
    // Codecs stand in stream order and are compared as a whole, so an extra stream fails as well
    // as a missing one. The chapter track shows up as bin_data.
    const Case cases[] = {
        {"aac_moov_end.m4a", {"aac"}, {}, false},
        {"aac_faststart.m4a", {"aac"}, {}, true},
        {"h264_aac.mp4", {"h264", "aac"}, {}, false},
        {"tagged_cover.m4a", {"aac", "mjpeg"}, {}, false},  // ffprobe shows the cover as a picture stream
        {"chapters_ffmpeg.m4a", {"aac", "bin_data"}, three, false},
        {"chapters_ffmpeg.mp4", {"h264", "aac", "bin_data"}, three, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dataFile(c.file);
        EXPECT_EQ(ffprobeErrors(path), "");
        const json probed = ffprobeJson(path);
        std::vector<std::string> codecs;
        for (const json& stream : probed["streams"]) codecs.push_back(stream["codec_name"]);
        EXPECT_EQ(codecs, c.codecs);
        std::vector<std::string> titles;
        for (const json& chapter : probed["chapters"]) titles.push_back(chapter["tags"]["title"]);
        EXPECT_EQ(titles, c.chapterTitles);
        const Bytes file = readFile(path);
        const Bytes moov = liveMoovBytes(path);
        // std::search finds an empty pattern at the very start, which would make the moov seem to
        // come first.
        ASSERT_FALSE(moov.empty());
        const bool moovFirst =
            std::search(file.begin(), file.end(), moov.begin(), moov.end()) <
            std::search(file.begin(), file.end(), std::begin("mdat"), std::end("mdat") - 1);
        EXPECT_EQ(moovFirst, c.moovFirst);
    }

    // The cover that ffprobe counted as an mjpeg stream is checked here as an item, byte for byte
    // through its hash.
    const json tags = mutagenDump(dataFile("tagged_cover.m4a"))["tags"];
    EXPECT_EQ(tags[mutagenKey("\xA9nam")], json({"Old Title"}));
    EXPECT_EQ(tags["trkn"], json::parse("[[3, 12]]"));
    EXPECT_EQ(tags["disk"], json::parse("[[1, 2]]"));
    ASSERT_EQ(tags["covr"].size(), 1u);
    EXPECT_EQ(tags["covr"][0]["sha256"], sha256Of(dataFile("cover.jpg")));
}

}  // namespace
}  // namespace zel::test
