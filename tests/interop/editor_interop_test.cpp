// Files edited through the module, as ffprobe and mutagen read them: the tags
// and chapters land where players look, and no media byte changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/module_fixture.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel {
namespace {

using nlohmann::json;

// Edits MP4 files through the module's exported calls, then checks what ffprobe and mutagen read
// back, with the module's own chapter reader and the command-line tool joining in some tests. Each
// test puts a file in the fixture's temporary directory, opens an editor on it, queues tags, a
// cover or chapters, saves, closes, and only then reads the path again. The calls after the create
// name no file, so the open editor is state shared behind gApi, and create, queue, save and close
// have to run in that order. The probe helpers turn each peer's output into plain lists that the
// tests compare whole.
test::ModuleApi& gApi = test::gModuleApi;

// Holds no end: a chapter lasts until the next one starts, and the last until the media ends.
// ProbedChapter is used where the end is checked too.
struct Chapter {
    std::string title;
    int64_t startMs;
};

class EditorInterop : public test::ModuleTest {
protected:
    // The editor saves onto the path it opened, so tests work on a copy and the shared test data
    // stays as it was.
    std::string copyOfData(const std::string& name) {
        const std::string path = dir.file(name);
        test::writeFile(path, test::readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + name));
        return path;
    }

    // Queues chapters by start in milliseconds, saves and closes.
    void writeChapters(const std::string& path, const std::vector<Chapter>& chapters) {
        // A failed ASSERT leaves only this helper, not the test that called it, which goes on to
        // its own checks. gtest also requires a function that uses ASSERT to return void.
        ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
        for (const Chapter& chapter : chapters) {
            // Queued as given, even past the end of the file: the tests rely on such chapters
            // reaching the editor and being absent after the save.
            gApi.addchaptersToMp4Ex(chapter.title.c_str(), chapter.startMs);
        }
        ASSERT_EQ(gApi.saveMp4Metadata(), 1);
        ASSERT_EQ(gApi.closeMp4MetadataEditor(), 1);
    }

    // gtest builds a new fixture for each test, so tests may reuse file names. Cases looped within
    // one test share the directory and overwrite each other's files.
    test::TempDir dir;
};

// Chapters as ffprobe lists them: title, start and end in whole milliseconds.
struct ProbedChapter {
    std::string title;
    int64_t startMs;
    int64_t endMs;
    bool operator==(const ProbedChapter& other) const {
        return title == other.title && startMs == other.startMs && endMs == other.endMs;
    }
};

// Lets gtest print a mismatch as {One 0-4000} instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ProbedChapter& chapter) {
    return out << '{' << chapter.title << ' ' << chapter.startMs << '-' << chapter.endMs << '}';
}

// A failed probe is recorded with ADD_FAILURE, which, unlike ASSERT, is allowed in a function that
// returns a value. The caller then gets an empty list.
std::vector<ProbedChapter> ffprobeChapters(const std::string& path) {
    const json probe = test::ffprobeJson(path);
    std::vector<ProbedChapter> chapters;
    if (probe.is_null()) {
        ADD_FAILURE() << "ffprobe failed on " << path;
        return chapters;
    }
    for (const json& chapter : probe.value("chapters", json::array())) {
        const auto ms = [&](const char* field) {
            // The times arrive as decimal strings in seconds, so "0.700000" becomes 0.7 and then
            // 700. Rounding matters because a product just under 700 would be cut to 699 by a
            // plain cast.
            return static_cast<int64_t>(std::llround(std::stod(chapter.at(field).get<std::string>()) * 1000));
        };
        // A chapter without tags or title gets an empty title and shows up as a mismatch, while a
        // missing time makes at() throw.
        chapters.push_back(
            {chapter.value("tags", json::object()).value("title", ""), ms("start_time"), ms("end_time")});
    }
    return chapters;
}

std::vector<Chapter> mutagenChapters(const std::string& path) {
    const json dump = test::mutagenDump(path);
    std::vector<Chapter> chapters;
    // The null check has to come first, since at() throws on a null value.
    if (dump.is_null() || dump.contains("error") || dump.at("chapters").is_null()) {
        ADD_FAILURE() << "mutagen has no chapters for " << path << ": " << dump.dump();
        return chapters;
    }
    for (const json& chapter : dump.at("chapters")) {
        chapters.push_back({chapter.at("title").get<std::string>(), chapter.at("start_ms").get<int64_t>()});
    }
    return chapters;
}

// The chapters as the module's own reader lists them.
std::vector<Chapter> readerChapters(const std::string& path) {
    std::vector<Chapter> chapters;
    // The return values differ: creating the getter succeeds with 1, parsing with 0.
    EXPECT_EQ(gApi.createMp4ChapterGetter(), 1);
    EXPECT_EQ(gApi.parseChapter(path.c_str()), 0);
    for (int32_t i = 0; i < gApi.mp4ChapterCount(); ++i) {
        // Whatever its name says, chapterDurationAtIndex is compared with chapter starts. The
        // title is copied into a std::string here, so the list no longer depends on the getter
        // once it is closed.
        chapters.push_back({gApi.chapterTitleAtIndex(i), gApi.chapterDurationAtIndex(i)});
    }
    gApi.closeMp4ChapterGetter();
    return chapters;
}

// Has to stay in the same namespace as Chapter, so that comparing two vectors of chapters finds it
// by argument-dependent lookup.
bool operator==(const Chapter& a, const Chapter& b) {
    return a.title == b.title && a.startMs == b.startMs;
}
std::ostream& operator<<(std::ostream& out, const Chapter& chapter) {
    return out << '{' << chapter.title << ' ' << chapter.startMs << '}';
}

// Audio and video streams, without attached pictures (covers) and chapter tracks.
constexpr const char* kMediaStreams = "-map 0:a -map 0:V?";

TEST_F(EditorInterop, RealFilesShowTheNewTagsCoverAndChaptersWithMediaUnchanged) {
    struct RealFile {
        const char* name;
        // Of the first media track as players show it: the AAC tracks' mdhd
        // holds 3023 ms with the encoder's priming, their edit list 3000.
        int64_t lengthMs;
    };
    // The last chapter has to end at this length, so a file added here needs its own value.
    const RealFile files[] = {{"aac_moov_end.m4a", 3000},    {"aac_faststart.m4a", 3000},
                              {"h264_aac.mp4", 2000},        {"tagged_cover.m4a", 3000},
                              {"chapters_ffmpeg.m4a", 3000}, {"chapters_ffmpeg.mp4", 3000}};
    const std::string cover = std::string(ZEL_TEST_DATA_DIR) + "/cover.png";
    const test::Bytes coverBytes = test::readFile(cover);
    for (const RealFile& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = copyOfData(file.name);
        // Taken before the editor opens the file. An empty hash stops the test, because two failed
        // hashes would compare equal and prove nothing.
        const std::string mediaBefore = test::streamHash(path, kMediaStreams);
        ASSERT_FALSE(mediaBefore.empty());

        ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
        // The values are the text a caller passes; the checks below expect their stored form.
        // "yes" reads back as 1 or true, "5/10" as the pair 5 and 10, "120" as a number, and
        // "rock" as the standard genre Rock.
        const std::pair<const char*, const char*> tags[] = {
            {"name", "Caf\xC3\xA9 Title"},
            {"artist", "Artist"},
            {"album", "Album"},
            {"album_artist", "Band"},
            {"tracknum", "5/10"},
            {"disk", "2/3"},
            {"tempo", "120"},
            {"genre", "rock"},
            {"compilation", "yes"},
            {"gapless", "yes"},
            {"writer", "Writer"},
            {"created", "2024"},
        };
        for (const auto& tag : tags) {
            ASSERT_EQ(gApi.addMetadataTagtoMp4(tag.first, tag.second), 1);
        }
        ASSERT_EQ(gApi.addArtCoverToMp4(cover.c_str()), 1);
        // Both ways of queueing feed one list: "0:00:00.700" as text means 700 ms, and the Ex call
        // takes milliseconds directly.
        gApi.addchaptersToMp4("Start", "0:00:00");
        gApi.addchaptersToMp4("Second", "0:00:00.700");
        gApi.addchaptersToMp4Ex("Third", 1500);
        ASSERT_EQ(gApi.saveMp4Metadata(), 1);
        ASSERT_EQ(gApi.closeMp4MetadataEditor(), 1);

        EXPECT_EQ(test::streamHash(path, kMediaStreams), mediaBefore);
        EXPECT_EQ(test::ffprobeErrors(path), "");

        const json probe = test::ffprobeJson(path);
        ASSERT_FALSE(probe.is_null());
        // With a default for each lookup, a missing tag fails its own check with a readable
        // difference instead of throwing and ending the test.
        const json formatTags = probe.at("format").value("tags", json::object());
        EXPECT_EQ(formatTags.value("title", ""), "Caf\xC3\xA9 Title");
        EXPECT_EQ(formatTags.value("artist", ""), "Artist");
        EXPECT_EQ(formatTags.value("album", ""), "Album");
        EXPECT_EQ(formatTags.value("album_artist", ""), "Band");
        EXPECT_EQ(formatTags.value("track", ""), "5/10");
        EXPECT_EQ(formatTags.value("disc", ""), "2/3");
        EXPECT_EQ(formatTags.value("compilation", ""), "1");
        EXPECT_EQ(formatTags.value("composer", ""), "Writer");
        EXPECT_EQ(formatTags.value("date", ""), "2024");
        // Each end is the next start: 0 to 700, 700 to 1500, then 1500 to the file's length, 3000
        // or 2000 ms.
        const std::vector<ProbedChapter> expected = {
            {"Start", 0, 700}, {"Second", 700, 1500}, {"Third", 1500, file.lengthMs}};
        EXPECT_EQ(ffprobeChapters(path), expected);

        const json dump = test::mutagenDump(path);
        ASSERT_FALSE(dump.is_null());
        ASSERT_FALSE(dump.contains("error")) << dump.dump();
        // A reference into dump, which has to outlive it.
        const json& items = dump.at("tags");
        EXPECT_EQ(items.value(test::mutagenKey("\xA9nam"), json()), json::array({"Caf\xC3\xA9 Title"}));
        EXPECT_EQ(items.value("trkn", json()), json::parse("[[5, 10]]"));
        EXPECT_EQ(items.value("disk", json()), json::parse("[[2, 3]]"));
        EXPECT_EQ(items.value("tmpo", json()), json::array({120}));
        EXPECT_EQ(items.value("cpil", json()), json::array({true}));
        EXPECT_EQ(items.value("pgap", json()), json::array({true}));
        // mutagen shows the genre number as its name, after any free-text genre already there.
        const json genres = items.value(test::mutagenKey("\xA9gen"), json::array());
        ASSERT_FALSE(genres.empty());
        EXPECT_EQ(genres.back(), "Rock");
        const json covers = items.value("covr", json::array());
        // Exactly one, so a cover the file already had must be replaced and not joined by the new
        // one.
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers[0].value("format", ""), "png");
        EXPECT_EQ(covers[0].value("size", 0u), coverBytes.size());
        EXPECT_EQ(mutagenChapters(path),
                  (std::vector<Chapter>{{"Start", 0}, {"Second", 700}, {"Third", 1500}}));
    }
}

TEST_F(EditorInterop, ItemsNoEntryChangedStayAsTheyWere) {
    const std::string path = copyOfData("tagged_cover.m4a");
    const json before = test::mutagenDump(path);
    ASSERT_FALSE(before.is_null());
    ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
    ASSERT_EQ(gApi.addMetadataTagtoMp4("genre", "Chiptune"), 1);  // no standard name: free text
    ASSERT_EQ(gApi.addMetadataTagtoMp4("tracknum", "4"), 1);      // keeps the total 12
    ASSERT_EQ(gApi.saveMp4Metadata(), 1);
    ASSERT_EQ(gApi.closeMp4MetadataEditor(), 1);

    // Starts from all the tags read before the edit and replaces just the two edited ones, so a
    // change to any other item, the cover included, fails the comparison.
    json expected = before.at("tags");
    expected[test::mutagenKey("\xA9gen")] = json::array({"Chiptune"});
    expected["trkn"] = json::parse("[[4, 12]]");
    EXPECT_EQ(test::mutagenDump(path).at("tags"), expected);
}

TEST_F(EditorInterop, ChapterExamplesReadTheSameInBothPeers) {
    struct ChapterCase {
        const char* what;
        uint32_t timeScale;
        // In units of timeScale: 7938000 / 44100 is 180 s, the 180000 ms of the first case.
        uint64_t duration;
        std::vector<Chapter> queued;
        std::vector<ProbedChapter> written;
    };
    // A chapter starting at or after the end is dropped: with a length of 60000 ms, one at 59999
    // stays and lasts 1 ms, while one at 60000 goes. Two equal starts are both kept.
    const ChapterCase cases[] = {
        {"the fourth starts past the end of 180000 ms",
         44100,
         7938000,
         {{"A", 0}, {"B", 30000}, {"C", 90000}, {"D", 200000}},
         {{"A", 0, 30000}, {"B", 30000, 90000}, {"C", 90000, 180000}}},
        // A list holds durations from 0: the first chapter begins at 0 and
        // every later one keeps its start.
        {"the first chapter starts late",
         1000,
         60000,
         {{"x", 5000}, {"y", 10000}},
         {{"x", 0, 10000}, {"y", 10000, 60000}}},
        {"chapters queued at 500 and 1000 ms",
         1000,
         60000,
         {{"x", 500}, {"y", 1000}},
         {{"x", 0, 1000}, {"y", 1000, 60000}}},
        {"equal starts: the first of them lasts 0 ms",
         1000,
         60000,
         {{"a", 0}, {"b", 1000}, {"c", 1000}},
         {{"a", 0, 1000}, {"b", 1000, 1000}, {"c", 1000, 60000}}},
        {"one at the end, one 1 ms before",
         1000,
         60000,
         {{"a", 0}, {"b", 59999}, {"c", 60000}},
         {{"a", 0, 59999}, {"b", 59999, 60000}}},
    };
    for (const ChapterCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::FileSpec spec;
        spec.tracks[0].timeScale = c.timeScale;
        spec.tracks[0].duration = c.duration;
        const std::string path = dir.file("chapters.m4a");
        // The same path serves every case, so the file is built anew and no chapters of the
        // previous case remain.
        test::writeFile(path, test::buildFile(spec));
        writeChapters(path, c.queued);
        EXPECT_EQ(ffprobeChapters(path), c.written);
        // Taken from the written chapters, not the queued ones, because the first start may move
        // to 0 and late chapters disappear: 5000 and 10000 read back as 0 and 10000.
        std::vector<Chapter> starts;
        for (const ProbedChapter& chapter : c.written) {
            starts.push_back({chapter.title, chapter.startMs});
        }
        EXPECT_EQ(mutagenChapters(path), starts);
        EXPECT_EQ(readerChapters(path), starts);
    }
}

// Fragmented files, whose moov says their length is 0, as ffmpeg writes
// them: the chapters reach every peer, the last one ending where ffprobe says
// the audio ends, and the tool shows the length ffprobe shows.
TEST_F(EditorInterop, FragmentedFilesGetChaptersThatEndWithTheFragments) {
    struct Shape {
        const char* name;
        const char* muxing;
    };
    const Shape shapes[] = {
        {"empty moov", "-movflags frag_keyframe+empty_moov"},
        {"first fragment in moov", "-frag_duration 2000000 -movflags frag_keyframe"},
        {"DASH, a sidx per fragment", "-f dash -single_file 1 -seg_duration 2"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = dir.file("fragmented.mp4");
        const std::string made = dir.file("fragmented.mpd");
        std::string command =
            "ffmpeg -v error -y -f lavfi -i sine=f=440:d=8 -c:a aac " + std::string(shape.muxing);
        // The DASH muxer is given the manifest's name and writes the audio to a file of its own
        // beside it, which is then moved to the path the test edits. With &&, a failed ffmpeg
        // fails the whole command.
        if (std::string(shape.muxing).find("dash") != std::string::npos) {
            command += " " + test::shellQuote(made) + " && mv " +
                       test::shellQuote(dir.file("fragmented-stream0.mp4")) + " " + test::shellQuote(path);
        } else {
            command += " " + test::shellQuote(path);
        }
        ASSERT_EQ(test::runCommand(command).exitStatus, 0) << command;
        const json stream = test::ffprobeJson(path).at("streams").at(0);
        const int64_t lengthUnits = stream.at("duration_ts").get<int64_t>();
        // Integer division drops the fraction of a millisecond: 353280 units at 44100 per second
        // give 8010, not 8010.88. The length is read before the edit, so the chapters cannot
        // influence it.
        const int64_t lengthMs = lengthUnits * 1000 / 44100;
        // Most of the 8 s tone must be counted, which also puts the chapter at 4000 ms well inside
        // the audio.
        ASSERT_GT(lengthMs, 7000);

        writeChapters(path, {{"One", 0}, {"Two", 4000}, {"Past the end", 60000}});
        EXPECT_EQ(ffprobeChapters(path),
                  (std::vector<ProbedChapter>{{"One", 0, 4000}, {"Two", 4000, lengthMs}}));
        EXPECT_EQ(mutagenChapters(path), (std::vector<Chapter>{{"One", 0}, {"Two", 4000}}));
#ifdef ZEL_TOOL_PATH
        const test::CommandResult info =
            test::runCommand(std::string(ZEL_TOOL_PATH) + " info --json " + test::shellQuote(path));
        ASSERT_EQ(info.exitStatus, 0) << info.output;
        // Compared in the stream's own units, so no rounding hides a difference; a missing
        // duration gives null and fails.
        EXPECT_EQ(json::parse(info.output).at(0).at("tracks").at(0).value("duration", json()), lengthUnits);
#endif
    }
}

// A new cover takes the place of the first one, which players show; the
// others keep their order. Through the export and through the tool.
TEST_F(EditorInterop, NewCoverBecomesTheFirstOfSeveral) {
    const std::string cover = std::string(ZEL_TEST_DATA_DIR) + "/cover.jpg";
    const test::Bytes oldJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 'o', 'l', 'd'};
    const test::Bytes oldPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 's', 'e', 'c', 'o', 'n', 'd'};
    test::FileSpec spec;
    spec.items = {test::coverItem({{13, oldJpeg}, {14, oldPng}})};
    // Describes each cover by format and byte size, as in "jpeg 7", which is enough to tell the
    // images apart and to check their order.
    const auto coversOf = [](const std::string& path) {
        std::vector<std::string> covers;
        for (const json& image : test::mutagenDump(path).at("tags").value("covr", json::array()))
            covers.push_back(image.value("format", "") + " " + std::to_string(image.value("size", 0)));
        return covers;
    };
    const std::vector<std::string> expected = {"jpeg " + std::to_string(test::readFile(cover).size()),
                                               "png " + std::to_string(oldPng.size())};

    const std::string path = dir.file("covers.m4a");
    test::writeFile(path, test::buildFile(spec));
    // Confirms the starting order, so the later comparison really shows the first cover replaced
    // and the second kept.
    ASSERT_EQ(coversOf(path), (std::vector<std::string>{"jpeg 7", "png 14"}));
    ASSERT_EQ(gApi.createMp4MetadataEditor(path.c_str()), 1);
    ASSERT_EQ(gApi.addArtCoverToMp4(cover.c_str()), 1);
    ASSERT_EQ(gApi.saveMp4Metadata(), 1);
    ASSERT_EQ(gApi.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(coversOf(path), expected);
#ifdef ZEL_TOOL_PATH
    // The file is rebuilt with both old covers; without this the export's result would already
    // match and the tool's run would prove nothing.
    test::writeFile(path, test::buildFile(spec));
    const test::CommandResult tagged = test::runCommand(
        std::string(ZEL_TOOL_PATH) + " tag " + test::shellQuote(path) + " cover=" + test::shellQuote(cover));
    EXPECT_EQ(tagged.exitStatus, 0) << tagged.output;
    EXPECT_EQ(coversOf(path), expected);
#endif
}

}  // namespace
}  // namespace zel
