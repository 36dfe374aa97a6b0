// What libzelmp4 reads from files that ffmpeg and mutagen made: items in
// file order with typed values, covers, tracks, both chapter forms, and
// layout facts.
#include <gtest/gtest.h>

#include <set>

#include "support/peers.h"
#include "zelmp4/public_api.h"

namespace zel::test {
namespace {

// Opens ready-made media files and files built from a FileSpec, and compares what the getters
// return with outside tools or with values known from the bytes written. Each test opens a handle
// for reading, asks for counts or single entries, and passes strings and items it receives to
// zelmp4_buffer_free. Track and layout structs come from sized, or carry a size set by hand,
// before a call fills them. Built files serve for value layouts and free room, where exact bytes
// matter, while mutagen and ffprobe vouch for the ready-made ones.
TEST(PublicRead, ItemsOfATaggedFileInFileOrderAsMutagenListsThem) {
    const Handle file = open(dataPath("tagged_cover.m4a"), ZELMP4_READ);
    // The order mutagen lists them in; its dump (a JSON object) only names them.
    const std::vector<std::string> inFileOrder = {"©nam", "©ART", "©alb", "©gen", "trkn",
                                                  "disk", "©day", "covr", "©cmt"};
    EXPECT_EQ(itemKeys(file.get()), inFileOrder);
    const nlohmann::json dump = mutagenDump(dataPath("tagged_cover.m4a"));
    // Needed before the lookup below: operator[] on a const JSON object is undefined for a key
    // that is not there.
    ASSERT_TRUE(dump.contains("tags")) << dump.dump();
    std::set<std::string> mutagenKeys;
    for (const auto& entry : dump["tags"].items()) mutagenKeys.insert(entry.key());
    EXPECT_EQ(mutagenKeys, std::set<std::string>(inFileOrder.begin(), inFileOrder.end()));

    EXPECT_EQ(textOf(file.get(), "©nam"), "Old Title");
    // The literal is split because a hex escape takes every hex digit that follows: in "\xA9ART"
    // the A would join the escape.
    EXPECT_EQ(textOf(file.get(),
                     "\xA9"
                     "ART"),
              "Old Artist");  // the raw code byte works too
    uint32_t number = 0, total = 0;
    EXPECT_EQ(zelmp4_get_pair(file.get(), "trkn", &number, &total), ZELMP4_OK);
    EXPECT_EQ(std::make_pair(number, total), std::make_pair(3u, 12u));
    EXPECT_EQ(zelmp4_get_pair(file.get(), "disk", &number, &total), ZELMP4_OK);
    EXPECT_EQ(std::make_pair(number, total), std::make_pair(1u, 2u));
    char* genre = nullptr;
    EXPECT_EQ(zelmp4_get_genre(file.get(), &genre), ZELMP4_OK);
    EXPECT_STREQ(genre, "Jazz");
    zelmp4_buffer_free(genre);

    const std::vector<Cover> covers = coversOf(file.get());
    // Stops here if there is no cover, since the checks below index the first one.
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].bytes, readFile(dataPath("cover.jpg")));
    EXPECT_EQ(covers[0].format, ZELMP4_TYPE_JPEG);
}

TEST(PublicRead, AbsentItemsAndValuesOfAnotherKindAreToldApart) {
    const Handle file = open(dataPath("tagged_cover.m4a"), ZELMP4_READ);
    int64_t integer = 0;
    // Neither item kind nor key is at fault here: the file just has no such item. The next call
    // names an item that exists but holds text, which gives a different status.
    EXPECT_EQ(zelmp4_get_integer(file.get(), "tmpo", &integer), ZELMP4_NOT_FOUND);
    EXPECT_EQ(zelmp4_get_integer(file.get(), "©nam", &integer), ZELMP4_INVALID);  // text, not a number
    EXPECT_EQ(textOf(file.get(), "----:com.apple.iTunes:MOOD"), "<status 5>");
    zelmp4_item* item = nullptr;
    // The file has nine items, so 99 is well past the end. The pointer stays null, and there is
    // nothing to free.
    EXPECT_EQ(zelmp4_item_get(file.get(), 99, &item), ZELMP4_NOT_FOUND);
    EXPECT_EQ(item, nullptr);
}

TEST(PublicRead, TypedGettersDecodeEachLayoutAndRefuseWhatDoesNotHoldIt) {
    TempDir dir;
    FileSpec spec;
    // One item for each value layout. Their order matters, because the index checks at the end of
    // the test count positions in this list.
    spec.items = {
        dataItem("\xA9nam", 2, {0x00, 'H', 0x00, 'i', 0xD8, 0x3D, 0xDE, 0x00}),  // UTF-16 "Hi" and U+1F600
        dataItem("\xA9"
                 "ART",
                 1, {0xC3, 0x28}),     // not UTF-8
        dataItem("rtng", 21, {0xFF}),  // type 21 is signed
        dataItem("plID", 21, {0, 0, 0, 1, 0, 0, 0, 2}),
        dataItem("tmpo", 21, {0, 0, 0}),    // no integer width
        dataItem("gnre", 0, {0, 18}),       // ID3v1 17 + 1: Rock
        dataItem("trkn", 0, {0, 0, 0, 7}),  // too short for a pair
        freeformItem("com.apple.iTunes", "MOOD", "calm"),
        emptyItem("\xA9too"),
    };
    const std::string path = dir.file("typed.m4a");
    writeFile(path, buildFile(spec));
    const Handle file = open(path, ZELMP4_READ);
    // The surrogate pair D83D DE00 joins into one character: 0x3D shifted left by 10 is 0xF400,
    // plus 0x200 from the low half and 0x10000 gives U+1F600, which takes four bytes in UTF-8.
    EXPECT_EQ(textOf(file.get(), "©nam"), "Hi\xF0\x9F\x98\x80");
    EXPECT_EQ(textOf(file.get(), "©ART"), "<status " + std::to_string(ZELMP4_INVALID) + ">");
    EXPECT_EQ(textOf(file.get(), "----:com.apple.iTunes:MOOD"), "calm");
    EXPECT_EQ(textOf(file.get(), "©too"), "<status " + std::to_string(ZELMP4_NOT_FOUND) + ">");
    struct Integer {
        const char* key;
        int status;
        int64_t value;
    };
    // The eight bytes of plID are read big-endian as 4294967296 + 2. An item of type 0 still gives
    // an integer, as gnre shows, while three bytes are refused.
    for (const Integer& c :
         {Integer{"rtng", ZELMP4_OK, -1}, Integer{"plID", ZELMP4_OK, (int64_t(1) << 32) + 2},
          Integer{"tmpo", ZELMP4_INVALID, 0}, Integer{"gnre", ZELMP4_OK, 18}}) {
        // Starts at 99 so that the refused tmpo, which expects 0, proves that a failed call clears
        // the output.
        int64_t value = 99;
        EXPECT_EQ(zelmp4_get_integer(file.get(), c.key, &value), c.status) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    uint32_t number = 0, total = 0;
    // Four bytes reach only as far as the number 7; the total would come after them.
    EXPECT_EQ(zelmp4_get_pair(file.get(), "trkn", &number, &total), ZELMP4_INVALID);
    char* genre = nullptr;
    // This file has no text genre, so the name comes from the number 18 in gnre.
    ASSERT_EQ(zelmp4_get_genre(file.get(), &genre), ZELMP4_OK);
    EXPECT_STREQ(genre, "Rock");
    zelmp4_buffer_free(genre);
    // Every item is listed, the empty one with no value.
    EXPECT_EQ(itemKeys(file.get()), (std::vector<std::string>{"©nam", "©ART", "rtng", "plID", "tmpo", "gnre",
                                                              "trkn", "----:com.apple.iTunes:MOOD", "©too"}));
    // The body of each: one data box of 16 + 8 bytes; the freeform item's
    // mean and name too; nothing in the empty one.
    const struct {
        size_t index;
        // Counts what lies inside the item's box and leaves out the item's own header, hence 0 for
        // the empty one.
        uint64_t bodySize;
    } bodies[] = {{0, 16 + 8}, {2, 16 + 1}, {7, (12 + 16) + (12 + 4) + (16 + 4)}, {8, 0}};
    // For index 7 the mean box takes 12 + 16 letters, the name box 12 + 4 and the data box 16 + 4,
    // so 28 + 16 + 20 = 64. Index 0 holds eight bytes of UTF-16, which makes 24.
    for (const auto& body : bodies) {
        zelmp4_item* item = nullptr;
        ASSERT_EQ(zelmp4_item_get(file.get(), body.index, &item), ZELMP4_OK);
        EXPECT_EQ(item->body_size, body.bodySize) << item->key;
        // Freed last, because the message above still reads the item's key.
        zelmp4_buffer_free(item);
    }
}

TEST(PublicRead, TracksOfAMovieWithAChapterTrack) {
    const Handle file = open(dataPath("chapters_ffmpeg.mp4"), ZELMP4_READ);
    size_t count = 0;
    ASSERT_EQ(zelmp4_track_count(file.get(), &count), ZELMP4_OK);
    // The loop indexes kinds, which has three entries, by this count, so another count must end
    // the test.
    ASSERT_EQ(count, 3u);
    // What ffprobe shows of the same streams.
    const nlohmann::json streams = ffprobeJson(dataPath("chapters_ffmpeg.mp4"))["streams"];
    const int kinds[] = {ZELMP4_TRACK_VIDEO, ZELMP4_TRACK_AUDIO, ZELMP4_TRACK_TEXT};
    for (size_t i = 0; i < count; ++i) {
        auto track = sized<zelmp4_track>();
        ASSERT_EQ(zelmp4_track_get(file.get(), i, &track), ZELMP4_OK);
        const std::string timeBase = streams[i]["time_base"];
        EXPECT_EQ(track.id, i + 1);
        EXPECT_EQ(track.kind, kinds[i]);
        // ffprobe gives the time base as a fraction of a second per tick, so a scale of 1000 reads
        // "1/1000".
        EXPECT_EQ(timeBase, "1/" + std::to_string(track.time_scale));
        // ffprobe takes the audio's encoder delay off its length; the media keeps it.
        if (track.kind != ZELMP4_TRACK_AUDIO) {
            EXPECT_EQ(track.media_duration, streams[i]["duration_ts"].get<uint64_t>());
        }
        // Only the third track, the text one, holds chapters, and it is the one that is not
        // enabled.
        EXPECT_EQ(track.chapter_track, i == 2);
        EXPECT_EQ(track.enabled, i != 2);
        // Every track lasts the 3 s of the movie.
        ASSERT_GT(track.movie_time_scale, 0u);
        // The presented duration counts in the movie's time scale and not the track's own: at 1000
        // ticks a second, 3000 is 3.0. The tolerance allows 2.95 to 3.05 s, as streams need not
        // end exactly together.
        EXPECT_NEAR(double(track.presented_duration) / track.movie_time_scale, 3.0, 0.05) << i;
    }
    auto track = sized<zelmp4_track>();
    // Indexes run from 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(zelmp4_track_get(file.get(), 3, &track), ZELMP4_NOT_FOUND);
}

TEST(PublicRead, ChaptersOfEachFormWithStartsAndDurations) {
    // Title, start and duration in milliseconds. A chapter lasts until the next one starts, 2200 -
    // 1000 = 1200, and the last runs to the end at 3000, which leaves 800.
    const std::vector<Chapter> expected = {
        {"Intro", 0, 1000}, {"Middle part", 1000, 1200}, {"The end", 2200, 800}};
    for (const char* name : {"chapters_ffmpeg.m4a", "chapters_ffmpeg.mp4"}) {
        const Handle file = open(dataPath(name), ZELMP4_READ);
        // Both files hold both forms, and asking for any of them gives the QuickTime one along
        // with its kind.
        EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_ANY),
                  std::make_pair(int(ZELMP4_CHAPTERS_QT), expected))
            << name;
        EXPECT_EQ(chaptersOf(file.get(), ZELMP4_CHAPTERS_QT).second, expected) << name;
        // Asked for by name, the other form is found in the same file. Only the last title and
        // start are compared here, not the durations.
        const auto [found, nero] = chaptersOf(file.get(), ZELMP4_CHAPTERS_NERO);
        EXPECT_EQ(found, ZELMP4_CHAPTERS_NERO);
        ASSERT_EQ(nero.size(), 3u) << name;
        EXPECT_EQ(nero[2].title, "The end");
        EXPECT_EQ(nero[2].startMs, 2200u);
    }
    const Handle plain = open(dataPath("aac_faststart.m4a"), ZELMP4_READ);
    // A file without chapters gives the form 0 and an empty list.
    EXPECT_EQ(chaptersOf(plain.get(), ZELMP4_CHAPTERS_ANY), std::make_pair(0, std::vector<Chapter>{}));
}

TEST(PublicRead, LayoutTellsWhereTheMoovLies) {
    struct Case {
        const char* file;
        bool moovFirst;
    };
    // The pair differs in where the moov lies, so a moov_first stuck at either value fails for one
    // of them.
    for (const Case& c : {Case{"aac_faststart.m4a", true}, Case{"aac_moov_end.m4a", false}}) {
        const Handle file = open(dataPath(c.file), ZELMP4_READ);
        auto layout = sized<zelmp4_layout>();
        ASSERT_EQ(zelmp4_layout_get(file.get(), &layout), ZELMP4_OK);
        EXPECT_EQ(layout.moov_first, c.moovFirst) << c.file;
        EXPECT_EQ(layout.fragmented, 0) << c.file;
        // Measured against the bytes really on disk, so the expectation needs no fixed number.
        EXPECT_EQ(layout.file_size, readFile(dataPath(c.file)).size());
        const Bytes moov = liveMoovBytes(dataPath(c.file));
        EXPECT_EQ(layout.moov_size, moov.size());
    }
}

TEST(PublicRead, FragmentedFileAndRoomAroundTheMoov) {
    TempDir dir;
    const std::string path = dir.file("fragmented.mp4");
    // Copies the audio without encoding it again. The empty_moov flag makes ffmpeg write a moov
    // without samples at the start and put the media in fragments after it, which is why both
    // flags are expected to be 1 below.
    ASSERT_EQ(runCommand("ffmpeg -v error -i " + shellQuote(dataPath("aac_faststart.m4a")) +
                         " -c copy -movflags +frag_keyframe+empty_moov " + shellQuote(path))
                  .exitStatus,
              0);
    const Handle file = open(path, ZELMP4_READ);
    auto layout = sized<zelmp4_layout>();
    ASSERT_EQ(zelmp4_layout_get(file.get(), &layout), ZELMP4_OK);
    EXPECT_EQ(layout.fragmented, 1);
    EXPECT_EQ(layout.moov_first, 1);

    // A `free` box of 1000 bytes after the `moov` is its room.
    FileSpec spec;
    // The moov has to come first for the free box to lie between it and the mdat.
    spec.moovFirst = true;
    spec.freeBetweenMoovAndMdat = 1000;
    const std::string padded = dir.file("padded.m4a");
    writeFile(padded, buildFile(spec));
    const Handle withRoom = open(padded, ZELMP4_READ);
    ASSERT_EQ(zelmp4_layout_get(withRoom.get(), &layout), ZELMP4_OK);
    EXPECT_EQ(layout.room, 1000u);
}

TEST(PublicRead, AnOlderCallersShorterStructGetsTheFieldsItKnows) {
    const Handle file = open(dataPath("aac_faststart.m4a"), ZELMP4_READ);
    // A struct of a header that knew only size and id.
    struct {
        // With a size of 8 the struct ends after id, so guard at offset 8 is the first thing a
        // longer write would hit. The cast works only as long as size and id are the first two
        // 32-bit fields of zelmp4_track.
        uint32_t size;
        uint32_t id;
        uint32_t guard;
    } older{8, 0, 0xDEADBEEF};
    ASSERT_EQ(zelmp4_track_get(file.get(), 0, reinterpret_cast<zelmp4_track*>(&older)), ZELMP4_OK);
    // The call leaves the caller's size as it was and does not raise it to the full struct's.
    EXPECT_EQ(older.size, 8u);
    EXPECT_EQ(older.id, 1u);
    EXPECT_EQ(older.guard, 0xDEADBEEF);
}

}  // namespace
}  // namespace zel::test
