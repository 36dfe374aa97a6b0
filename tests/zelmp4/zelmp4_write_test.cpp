// Edits saved through libzelmp4, checked with readers nobody here wrote
// (mutagen, ffprobe) and with the media packets before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/peers.h"
#include "zelmp4/public_api.h"

namespace zel::test {
namespace {

using nlohmann::json;

// googletest builds a new fixture object for each test, so a test edits files in a TempDir of its
// own and no save made by one test is seen by another.
class PublicWrite : public ::testing::Test {
protected:
    // The tests open the returned path for editing, so what they change is the copy and not the
    // shared data file.
    std::string copy(const char* name) { return copyOfData(dir, name); }
    TempDir dir;
};

// Splits the pairs into the two parallel arrays the C call takes: index i of both belongs to the
// same chapter. The titles are borrowed pointers, so the strings in `list` must live until the
// call returns; string literals do. Starts are in milliseconds: 1500 is later read by ffprobe as
// "1.500000".
int setChapters(zelmp4_file* file, int kinds, const std::vector<std::pair<uint64_t, const char*>>& list) {
    std::vector<const char*> titles;
    std::vector<uint64_t> starts;
    for (const auto& [start, title] : list) {
        starts.push_back(start);
        titles.push_back(title);
    }
    return zelmp4_set_chapters(file, kinds, titles.data(), starts.data(), list.size());
}

// The media's length as ffprobe presents it, in milliseconds.
uint64_t mediaEndMs(const std::string& path) {
    const json probe = ffprobeJson(path);
    // The duration is text in seconds, and adding 0.5 before the cast rounds to the nearest
    // millisecond: "3.0186" gives 3018.6 + 0.5 = 3019.1, so 3019. Without a "format" object the
    // result is 0.
    return probe.contains("format")
               ? uint64_t(std::stod(probe["format"]["duration"].get<std::string>()) * 1000 + 0.5)
               : 0;
}

// Returns the formats in the order mutagen lists the covers, and an empty list when there are
// none, so that a missing cover shows up as a plain mismatch in the caller.
std::vector<std::string> mutagenCoverFormats(const std::string& path) {
    std::vector<std::string> formats;
    const json dump = mutagenDump(path);
    // Reading a missing key with [] from a const json is undefined, so both levels are checked
    // first.
    if (dump.contains("tags") && dump["tags"].contains("covr")) {
        for (const json& cover : dump["tags"]["covr"]) formats.push_back(cover["format"]);
    }
    return formats;
}

// The edits are all queued on one handle and written by a single save, so this also checks that
// they don't disturb one another.
TEST_F(PublicWrite, OneSaveAppliesEveryKindOfEditAsMutagenAndFfprobeReadThem) {
    const std::string path = copy("aac_moov_end.m4a");
    // Taken before the file is opened for editing; the same hash after the save shows that the
    // audio itself was not touched.
    const std::string mediaBefore = streamHash(path, "-map 0:a");
    const Bytes png = readFile(dataPath("cover.png"));
    const Handle file = open(path, ZELMP4_EDIT);
    const char* artists[] = {"First", "Second"};
    // No terminating zero: the length goes to the call separately, and the text read back must be
    // exactly these five bytes.
    const uint8_t lyricsBytes[] = {'l', 'a', ' ', 'l', 'a'};
    EXPECT_EQ(zelmp4_set_text(file.get(), "©nam", "H\xC3\xA9llo"), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_text(file.get(), "©ART", "Someone"), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_pair(file.get(), "trkn", 5, 9), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_integer(file.get(), "tmpo", 128), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_bool(file.get(), "cpil", 1), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_genre(file.get(), "Ambient"), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_texts(file.get(), "----:com.apple.iTunes:ARTISTS", artists, 2), ZELMP4_OK);
    const uint8_t one[] = {1};
    // Two values of different types under one key. They are checked through the library's own item
    // list further down, where type and size of each can be seen.
    const zelmp4_value mixed[] = {{ZELMP4_TYPE_UTF8, 0, reinterpret_cast<const uint8_t*>("ab"), 2},
                                  {ZELMP4_TYPE_INTEGER, 0, one, 1}};
    EXPECT_EQ(zelmp4_set_values(file.get(), "----:com.example:MIXED", mixed, 2), ZELMP4_OK);
    EXPECT_EQ(zelmp4_set_data(file.get(), "©lyr", ZELMP4_TYPE_UTF8, lyricsBytes, sizeof lyricsBytes),
              ZELMP4_OK);
    // The last argument gives no image type (0), yet mutagen must report "png" below.
    EXPECT_EQ(zelmp4_set_cover(file.get(), png.data(), png.size(), 0), ZELMP4_OK);
    EXPECT_EQ(setChapters(file.get(), ZELMP4_CHAPTERS_ANY, {{0, "One"}, {1500, "Two"}}), ZELMP4_OK);
    EXPECT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);

    const json dump = mutagenDump(path);
    // This must stop the test: `dump` is const, and indexing "tags" when it is absent would be
    // undefined.
    ASSERT_TRUE(dump.contains("tags")) << dump.dump();
    const json& tags = dump["tags"];
    EXPECT_EQ(tags["©nam"], json::array({"H\xC3\xA9llo"}));
    EXPECT_EQ(tags["©ART"], json::array({"Someone"}));
    EXPECT_EQ(tags["trkn"], json::parse("[[5, 9]]"));
    EXPECT_EQ(tags["tmpo"], json::array({128}));
    EXPECT_EQ(tags["cpil"], json::array({true}));
    EXPECT_EQ(tags["©gen"], json::array({"Ambient"}));
    EXPECT_EQ(tags["----:com.apple.iTunes:ARTISTS"], json::array({"First", "Second"}));
    EXPECT_EQ(tags["©lyr"], json::array({"la la"}));
    EXPECT_EQ(mutagenCoverFormats(path), std::vector<std::string>{"png"});
    EXPECT_EQ(dump["chapters"],
              json::parse(R"([{"title": "One", "start_ms": 0}, {"title": "Two", "start_ms": 1500}])"));

    const json probe = ffprobeJson(path);
    // Also an ASSERT because the checks after it index chapter 1.
    ASSERT_EQ(probe["chapters"].size(), 2u) << probe.dump();
    EXPECT_EQ(probe["chapters"][1]["tags"]["title"], "Two");
    EXPECT_EQ(probe["chapters"][1]["start_time"], "1.500000");
    EXPECT_EQ(probe["format"]["tags"]["title"], "H\xC3\xA9llo");
    EXPECT_EQ(streamHash(path, "-map 0:a"), mediaBefore);

    // The handle shows the saved file, with nothing left to save.
    size_t pending = 1;
    // `pending` starts at 1, so a call that returned OK without writing to it would still fail the
    // next check.
    EXPECT_EQ(zelmp4_pending(file.get(), &pending), ZELMP4_OK);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(textOf(file.get(), "©nam"), "H\xC3\xA9llo");
    const std::vector<std::string> keys = itemKeys(file.get());
    // The item is looked up by its key, so the test does not depend on where the save placed it.
    // The distance from begin() is the index zelmp4_item_get takes, valid only once the end has
    // been ruled out.
    const auto mixedAt = std::find(keys.begin(), keys.end(), "----:com.example:MIXED");
    ASSERT_NE(mixedAt, keys.end());
    zelmp4_item* item = nullptr;
    ASSERT_EQ(zelmp4_item_get(file.get(), size_t(mixedAt - keys.begin()), &item), ZELMP4_OK);
    ASSERT_EQ(item->value_count, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item->values[0].data), item->values[0].data_size),
              "ab");
    EXPECT_EQ(item->values[1].type, uint32_t(ZELMP4_TYPE_INTEGER));
    EXPECT_EQ(item->values[1].data_size, 1u);
    // Releases the item once its values have been read; `item` must not be used after this.
    zelmp4_buffer_free(item);
    // The last chapter ends where ffprobe ends the media.
    const uint64_t endMs = mediaEndMs(path);
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_QT).second,
              (std::vector<Chapter>{{"One", 0, 1500}, {"Two", 1500, endMs - 1500}}));
}

// The steps share one file, each starting from what the one before it saved, so their order
// matters and a failed step has to stop the test.
TEST_F(PublicWrite, ASetCoverTakesTheFirstPlaceAndRemovalsMoveTheRestUp) {
    const std::string path = copy("tagged_cover.m4a");  // one JPEG cover
    const Bytes png = readFile(dataPath("cover.png"));
    const Bytes jpeg = readFile(dataPath("cover.jpg"));
    struct Step {
        const char* edit;
        std::vector<std::string> formats;
    };
    // From [jpeg], "set png" replaces place 0 and "add jpeg" appends: [png, jpeg]. "set jpeg"
    // again changes only place 0, "add png" appends a third, and "remove 0" moves the other two
    // up. "remove 7" names a place that does not exist: it succeeds and changes nothing.
    const Step steps[] = {
        {"set png", {"png"}},           {"add jpeg", {"png", "jpeg"}},
        {"set jpeg", {"jpeg", "jpeg"}}, {"add png", {"jpeg", "jpeg", "png"}},
        {"remove 0", {"jpeg", "png"}},  {"remove 7", {"jpeg", "png"}},
    };
    for (const Step& step : steps) {
        // A new handle for each step makes it work from the file on disk, not from state left in
        // an earlier handle.
        const Handle file = open(path, ZELMP4_EDIT);
        const std::string edit = step.edit;
        // A "remove" step picks the JPEG here too, but does not use it.
        const Bytes& image = edit.find("png") != std::string::npos ? png : jpeg;
        if (edit.rfind("set", 0) == 0) {
            ASSERT_EQ(zelmp4_set_cover(file.get(), image.data(), image.size(), 0), ZELMP4_OK);
        } else if (edit.rfind("add", 0) == 0) {
            ASSERT_EQ(zelmp4_add_cover(file.get(), image.data(), image.size(), 0), ZELMP4_OK);
        } else {
            // "remove " is 7 characters long, so the rest is the index: "remove 0" gives 0.
            ASSERT_EQ(zelmp4_remove_cover(file.get(), std::stoul(edit.substr(7))), ZELMP4_OK);
        }
        ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK) << step.edit;
        EXPECT_EQ(mutagenCoverFormats(path), step.formats) << step.edit;
    }
}

// Copies the image into a vector and releases the library's buffer, so callers own nothing extra.
// A cover that can't be read comes back empty, which is why the first use is checked with
// ASSERT_FALSE.
Bytes coverBytes(zelmp4_file* file, size_t index) {
    void* data = nullptr;
    size_t size = 0;
    if (zelmp4_cover_get(file, index, &data, &size, nullptr) != ZELMP4_OK)
        return {};
    const Bytes bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    zelmp4_buffer_free(data);
    return bytes;
}

// The images a cover edit keeps are taken over, not copied: each must stay
// whole. An edit that ends where the file stands writes nothing, one that
// changes a single byte of an image is written: for a small item list
// (compared as bytes) and one of over a megabyte (compared by digest).
TEST_F(PublicWrite, ImagesACoverEditKeepsStayWholeAndOnlyAChangeIsWritten) {
    Bytes big = readFile(dataPath("cover.jpg"));
    while (big.size() < (3u << 19)) big.insert(big.end(), big.begin() + 2, big.begin() + 2 + 4096);
    for (const Bytes& image : {readFile(dataPath("cover.png")), big}) {
        SCOPED_TRACE(image.size());
        const std::string path = copy("tagged_cover.m4a");
        const Handle file = open(path, ZELMP4_EDIT);
        const Bytes first = coverBytes(file.get(), 0);
        ASSERT_FALSE(first.empty());
        // The list grows from [first] to [first, image, image], and removing place 1 leaves
        // [first, image]. The image now at place 1 was the one at place 2, so the check covers an
        // image that moved as well as one that stayed.
        ASSERT_EQ(zelmp4_add_cover(file.get(), image.data(), image.size(), 0), ZELMP4_OK);
        ASSERT_EQ(zelmp4_add_cover(file.get(), image.data(), image.size(), 0), ZELMP4_OK);
        ASSERT_EQ(zelmp4_remove_cover(file.get(), 1), ZELMP4_OK);
        ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
        EXPECT_EQ(coverBytes(file.get(), 0), first);
        EXPECT_EQ(coverBytes(file.get(), 1), image);
        EXPECT_EQ(mutagenCoverFormats(path).size(), 2u);

        const Bytes saved = readFile(path);
        // Puts the same bytes back in the first place. The edit is queued, but the outcome equals
        // the saved file, which must stay the same byte for byte.
        ASSERT_EQ(zelmp4_set_cover(file.get(), first.data(), first.size(), ZELMP4_TYPE_JPEG), ZELMP4_OK);
        ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
        EXPECT_EQ(readFile(path), saved);
        Bytes changed = image;
        // Flips the lowest bit of the middle byte. The size stays the same, so only a comparison
        // of the content can tell the two images apart.
        changed[changed.size() / 2] ^= 1;
        // [first, image] becomes [first, image, changed], then [first, changed]: same count and
        // sizes as in the saved file, one bit different.
        ASSERT_EQ(zelmp4_add_cover(file.get(), changed.data(), changed.size(), 0), ZELMP4_OK);
        ASSERT_EQ(zelmp4_remove_cover(file.get(), 1), ZELMP4_OK);
        ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
        EXPECT_NE(readFile(path), saved);
        EXPECT_EQ(coverBytes(file.get(), 1), changed);
    }
}

TEST_F(PublicWrite, ASetItemKeepsItsPlaceAndRemovalsTakeOnlyTheirItems) {
    const std::string path = copy("tagged_cover.m4a");
    const Handle file = open(path, ZELMP4_EDIT);
    const std::vector<std::string> before = itemKeys(file.get());
    EXPECT_EQ(zelmp4_set_text(file.get(), "©alb", "New Album"), ZELMP4_OK);
    EXPECT_EQ(zelmp4_remove(file.get(), "©gen"), ZELMP4_OK);
    // Removing a key the file does not have succeeds and must not take another item with it.
    EXPECT_EQ(zelmp4_remove(file.get(), "----:com.example:absent"), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    // The expected list is the old one less a single key. Comparing it in order shows that the
    // album kept its place when its text changed, and that the absent key took nothing.
    std::vector<std::string> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), "©gen"));
    EXPECT_EQ(itemKeys(file.get()), expected);
    EXPECT_EQ(textOf(file.get(), "©alb"), "New Album");
    EXPECT_EQ(textOf(file.get(), "©nam"), "Old Title");

    // Runs on the same handle after a save, so the handle must go on working from the file it has
    // just written.
    EXPECT_EQ(zelmp4_remove_all(file.get()), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    EXPECT_TRUE(itemKeys(file.get()).empty());
    // mutagen still finds a tag container here, only with nothing in it: an empty object.
    EXPECT_EQ(mutagenDump(path)["tags"], json::object());
}

// A phone's QuickTime keyed list holds the title too, and ffprobe shows it
// from there: a new title reaches it, a key of another field stays.
TEST_F(PublicWrite, ANewTitleReachesTheKeyedListPlayersReadToo) {
    FileSpec spec;
    // The item's name is given as the four raw bytes of a box type, so the sign is the single byte
    // 0xA9 (octal 251). The public call below takes the key as UTF-8, where the same sign is the
    // two bytes C2 A9.
    spec.items = {textItem("\251nam", "Old")};
    spec.extraMoovChildren = {
        androidMeta({{"com.apple.quicktime.title", "Old"}, {"com.apple.quicktime.make", "Phone"}})};
    const std::string path = dir.file("phone.m4a");
    writeFile(path, buildFile(spec));
    const Handle file = open(path, ZELMP4_EDIT);
    ASSERT_EQ(zelmp4_set_text(file.get(), "\xC2\xA9nam", "New"), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    const json tags = ffprobeJson(path)["format"]["tags"];
    // ffprobe shows the two titles under different names, so both lists are checked: if either
    // still held "Old", one of these lines would fail.
    EXPECT_EQ(tags["title"], "New") << tags;
    EXPECT_EQ(tags["com.apple.quicktime.title"], "New") << tags;
    EXPECT_EQ(tags["com.apple.quicktime.make"], "Phone") << tags;
}

// A `covr` may end with a `name` child beside its images; a new first
// cover keeps it, as every other byte not changed.
TEST_F(PublicWrite, ANewCoverKeepsTheNameBesideTheImages) {
    FileSpec spec;
    // The JPEG is only its first four bytes; its type is given explicitly, so nothing more is
    // needed.
    spec.items = {coverItem({{ZELMP4_TYPE_JPEG, {0xFF, 0xD8, 0xFF, 0xE0}}}, "Front cover")};
    const std::string path = dir.file("named.m4a");
    writeFile(path, buildFile(spec));
    const Handle file = open(path, ZELMP4_EDIT);
    // The eight-byte PNG signature and four zeros. No type is passed to the call, so these bytes
    // are all that can lead to ZELMP4_TYPE_PNG below.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    ASSERT_EQ(zelmp4_set_cover(file.get(), png, sizeof png, 0), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    const std::vector<Cover> covers = coversOf(file.get());
    // The `name` must not be counted as a cover, and the new image replaces the old one instead of
    // joining it.
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].format, ZELMP4_TYPE_PNG);
    // The raw file is searched because the cover list shows only images. Building the string from
    // iterators keeps the zero bytes, which would otherwise cut it short.
    const Bytes bytes = readFile(path);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Front cover"), std::string::npos);
}

// Whether a save wrote, apart from the open after it.
TEST_F(PublicWrite, TheLastSaveTellsWhetherItWrote) {
    const std::string path = copy("tagged_cover.m4a");
    const Handle file = open(path, ZELMP4_EDIT);
    auto report = sized<zelmp4_save_report>();
    // Before the first save there is nothing to report, which is told apart from a wrong call
    // (ZELMP4_MISUSE, at the end).
    EXPECT_EQ(zelmp4_last_save(file.get(), &report), ZELMP4_NOT_FOUND);
    const struct {
        const char* title;
        uint8_t written;
    } saves[] = {{"Another", 1}, {"Another", 0}};
    // The second round sets the title the first one saved: the save succeeds all the same, but
    // writes nothing.
    for (const auto& save : saves) {
        ASSERT_EQ(zelmp4_set_text(file.get(), "\xC2\xA9nam", save.title), ZELMP4_OK);
        ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
        // Starts from a fresh report, so `written` from the round before can't pass for this
        // one's.
        report = sized<zelmp4_save_report>();
        ASSERT_EQ(zelmp4_last_save(file.get(), &report), ZELMP4_OK);
        EXPECT_EQ(report.status, ZELMP4_OK);
        EXPECT_EQ(report.written, save.written) << save.title;
        EXPECT_EQ(report.fallback, ZELMP4_FALLBACK_NONE);
    }
    EXPECT_EQ(zelmp4_last_save(file.get(), nullptr), ZELMP4_MISUSE);
    EXPECT_EQ(zelmp4_last_save(nullptr, &report), ZELMP4_MISUSE);
}

TEST_F(PublicWrite, ChapterFormsAreWrittenAndRemovedAsChosen) {
    const std::string path = copy("aac_moov_end.m4a");  // 3 s of audio
    const Handle file = open(path, ZELMP4_EDIT);
    // Past the end of the media: a list no player reaches, refused.
    EXPECT_EQ(setChapters(file.get(), ZELMP4_CHAPTERS_ANY, {{4000, "Late"}}), ZELMP4_INVALID);
    // Unlike the list above, this one has chapters within the 3 s, so it is accepted. The start at
    // 5000 is dropped, and two of the three are left in the file.
    ASSERT_EQ(setChapters(file.get(), ZELMP4_CHAPTERS_NERO, {{0, "A"}, {1000, "B"}, {5000, "Never"}}),
              ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    // Only the chosen form was written, so the QuickTime list stays empty.
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_QT).second.size(), 0u);
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_NERO).second.size(), 2u);
    EXPECT_EQ(mutagenDump(path)["chapters"].size(), 2u);

    ASSERT_EQ(setChapters(file.get(), ZELMP4_CHAPTERS_QT, {{0, "Q"}}), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    // Both forms are in the file now. Asked for any, the library answers with the QuickTime one
    // and names it in the first member of the pair.
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_ANY),
              std::make_pair(int(ZELMP4_CHAPTERS_QT), std::vector<Chapter>{{"Q", 0, mediaEndMs(path)}}));
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_NERO).second.size(), 2u);  // left as it was

    ASSERT_EQ(zelmp4_remove_chapters(file.get(), ZELMP4_CHAPTERS_ANY), ZELMP4_OK);
    ASSERT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    // A form of 0 means that no list was found, so the removal took both.
    EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_ANY).first, 0);
    EXPECT_TRUE(ffprobeJson(path)["chapters"].empty());
}

TEST_F(PublicWrite, APreviewWritesNothingAndKeepsTheQueue) {
    const std::string tagged = copy("tagged_cover.m4a");
    const std::string faststart = copy("aac_faststart.m4a");
    // Far more than the padding the file can be expected to absorb, so the `moov` can't grow where
    // it stands.
    const Bytes bigCover(200000, 0x5A);
    FileSpec spec;  // `moov` first with room behind it
    spec.moovFirst = true;
    // A changed title needs only a few of these 4000 bytes, which lets the save stay in place.
    spec.freeBetweenMoovAndMdat = 4000;
    const std::string padded = dir.file("padded.m4a");
    writeFile(padded, buildFile(spec));
    struct Case {
        // A reference: the paths are declared before the cases and outlive them.
        const std::string& path;
        std::function<void(zelmp4_file*)> edit;
        int placement;
    };
    // The first two cases come to the same result by different ways: nothing queued, and an edit
    // that sets the title the file already has.
    const Case cases[] = {
        {tagged, [](zelmp4_file*) {}, ZELMP4_SAVE_UNCHANGED},
        {tagged, [](zelmp4_file* f) { zelmp4_set_text(f, "©nam", "Old Title"); }, ZELMP4_SAVE_UNCHANGED},
        // Its `moov` is the file's last box: a new one goes at the end.
        {tagged, [](zelmp4_file* f) { zelmp4_set_text(f, "©nam", "New"); }, ZELMP4_SAVE_AT_END},
        {padded, [](zelmp4_file* f) { zelmp4_set_text(f, "©nam", "New"); }, ZELMP4_SAVE_IN_PLACE},
        {faststart, [&](zelmp4_file* f) { zelmp4_set_cover(f, bigCover.data(), bigCover.size(), 0); },
         ZELMP4_SAVE_REWRITE},
    };
    for (const Case& c : cases) {
        const Bytes before = readFile(c.path);
        // As a preview leaves the file alone, three cases can open the same `tagged` file and
        // still start from the same bytes.
        const Handle file = open(c.path, ZELMP4_EDIT);
        c.edit(file.get());
        // The queue is counted before the preview and compared afterwards, since a preview that
        // used it up would make a later save lose the edits.
        size_t queued = 0;
        zelmp4_pending(file.get(), &queued);
        int placement = -1;
        EXPECT_EQ(zelmp4_preview_save(file.get(), &placement), ZELMP4_OK);
        EXPECT_EQ(placement, c.placement) << c.path;
        EXPECT_EQ(readFile(c.path), before);
        // Starts at a number no case queues, so a value left unwritten can't match.
        size_t after = 99;
        EXPECT_EQ(zelmp4_pending(file.get(), &after), ZELMP4_OK);
        EXPECT_EQ(after, queued);
    }
}

// What the progress callback saw: how often it ran, and the numbers of its latest call.
struct ProgressSeen {
    int calls = 0;
    uint64_t copied = 0;
    uint64_t total = 0;
};

// `context` is the pointer set as progress_context, so it has to point to a ProgressSeen that
// lives as long as the save runs.
void noteProgress(uint64_t copied, uint64_t total, void* context) {
    auto* seen = static_cast<ProgressSeen*>(context);
    ++seen->calls;
    seen->copied = copied;
    seen->total = total;
}

TEST_F(PublicWrite, ARewriteReportsItsProgressAndKeepsTheMoovFirst) {
    const std::string path = copy("aac_faststart.m4a");
    const std::string mediaBefore = streamHash(path);
    const Bytes bigCover(200000, 0x5A);
    const Handle file = open(path, ZELMP4_EDIT);
    ASSERT_EQ(zelmp4_set_cover(file.get(), bigCover.data(), bigCover.size(), 0), ZELMP4_OK);
    ProgressSeen seen;
    auto options = sized<zelmp4_save_options>();
    options.progress = noteProgress;
    options.progress_context = &seen;
    ASSERT_EQ(zelmp4_save(file.get(), &options), ZELMP4_OK);
    EXPECT_GE(seen.calls, 1);
    EXPECT_GT(seen.total, 0u);
    // Since the values are overwritten on each call, this checks the last one: progress must end
    // at the full total.
    EXPECT_EQ(seen.copied, seen.total);
    EXPECT_EQ(lastFailure(file.get()).fallback, ZELMP4_FALLBACK_NONE);
    auto layout = sized<zelmp4_layout>();
    ASSERT_EQ(zelmp4_layout_get(file.get(), &layout), ZELMP4_OK);
    EXPECT_EQ(layout.moov_first, 1);
    EXPECT_GT(layout.room, 0u);  // padding for the next edits
    EXPECT_EQ(streamHash(path), mediaBefore);
    // Stops the test before place 0 is read from an empty list.
    ASSERT_EQ(coversOf(file.get()).size(), 1u);
    // The cover is 200000 bytes of 0x5A, which no image format starts with; it must come back
    // unchanged all the same.
    EXPECT_EQ(coversOf(file.get())[0].bytes, bigCover);
}

}  // namespace
}  // namespace zel::test
