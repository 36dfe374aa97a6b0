// Reading chapters: the QuickTime chapter track first, the Nero list as the
// fallback, and tables that lie giving a clean result.
#include <functional>

#include "chapters/nelMp4ChapterGetter.h"
#include "chapters_model.h"
#include "mp4/boxes/big_endian.h"
#include "support/fault_io.h"

namespace zel::test {
namespace {

using mp4::Box;
using mp4::fourCc;

// Fixture for reading tests. Files are opened through MP4Read, or built as a model when a test has
// to alter parsed tables before reading. TearDown closes the collected handles before dir_ and the
// other members are destroyed; a model belongs to the test that asked for it.
class ChapterReading : public ::testing::Test {
protected:
    // Writes the file and opens it with MP4Read.
    MP4FileHandle open(const FileSpec& spec) {
        std::string path = dir_.file("read-" + std::to_string(++files_) + ".m4a");
        writeFile(path, buildFile(spec));
        MP4FileHandle handle = MP4Read(path.c_str());
        EXPECT_NE(handle, nullptr);
        handles_.push_back(handle);
        return handle;
    }
    // The same file as a model whose tables a test may falsify.
    std::unique_ptr<mp4::Mp4File> model(const FileSpec& spec) {
        return modelOfFile(dir_.file("model-" + std::to_string(++files_) + ".m4a"), buildFile(spec));
    }
    void TearDown() override {
        for (MP4FileHandle handle : handles_) MP4Close(handle, 0);
    }

    TempDir dir_;
    int files_ = 0;
    std::vector<MP4FileHandle> handles_;
};

// Two lists that differ in titles and count, so a result shows which of them was read. The track's
// durations add up to 1000 + 1500 + 500 = 3000 ms, the length of the movie.
FileSpec audioWithBothKinds() {
    FileSpec spec;
    spec.qtChapters = {{"Intro", 1000}, {"Middle", 1500}, {"End", 500}};
    spec.neroChapters = {{0, "Nero one"}, {20000000, "Nero two"}};  // starts 0 s and 2 s
    return spec;
}

const std::vector<Chapter> kQtOfBothKinds = {{"Intro", 1000}, {"Middle", 1500}, {"End", 500}};
// Nero entries store starts alone: the first lasts until the second starts at 2000 ms, and the
// last until the movie ends at 3000 ms, which leaves it 1000 ms.
const std::vector<Chapter> kNeroOfBothKinds = {{"Nero one", 2000}, {"Nero two", 1000}};

// Any prefers the track and takes the Nero list only when there is no usable track, while a
// request for one kind gets that kind or none. Asking a Nero-only file for the track therefore
// gives None, not the Nero list.
TEST_F(ChapterReading, kindAskedForPicksTheList) {
    MP4FileHandle both = open(audioWithBothKinds());
    FileSpec neroOnly;
    neroOnly.neroChapters = {{0, "Only"}};
    MP4FileHandle nero = open(neroOnly);
    MP4FileHandle none = open(FileSpec{});

    struct Case {
        MP4FileHandle handle;
        MP4ChapterType asked;
        MP4ChapterType expectedKind;
        std::vector<Chapter> expected;
    } cases[] = {
        {both, MP4ChapterTypeAny, MP4ChapterTypeQt, kQtOfBothKinds},
        {both, MP4ChapterTypeQt, MP4ChapterTypeQt, kQtOfBothKinds},
        {both, MP4ChapterTypeNero, MP4ChapterTypeNero, kNeroOfBothKinds},
        {nero, MP4ChapterTypeAny, MP4ChapterTypeNero, {{"Only", 3000}}},
        {nero, MP4ChapterTypeQt, MP4ChapterTypeNone, {}},
        {none, MP4ChapterTypeAny, MP4ChapterTypeNone, {}},
        {both, MP4ChapterTypeNone, MP4ChapterTypeNone, {}},
    };
    for (const Case& c : cases) {
        ReadResult result = readChapters(c.handle, c.asked);
        EXPECT_EQ(result.kind, c.expectedKind) << "asked " << c.asked;
        EXPECT_EQ(result.chapters, c.expected) << "asked " << c.asked;
    }
}

// A read that fails anywhere in a parse, be it of the boxes, the chapter
// track's tables or its samples, fails the parse as an I/O error: never a
// shorter list, the Nero list in place of the track's, or no chapters.
TEST_F(ChapterReading, aFailedReadFailsTheParseAsAnInputOutputError) {
    const std::string path = dir_.file("faults.m4a");
    writeFile(path, buildFile(audioWithBothKinds()));
    uint64_t reads = 0;
    {
        // The first run injects no fault and only counts the reads. Its scope closes before the
        // loop so that just one ScopedFaultIo is in force at a time.
        ScopedFaultIo counting;
        nelMp4ChapterGetter getter;
        ASSERT_EQ(getter.parse(path.c_str()), 0);
        // Three chapters, not the Nero list's two, so the counted reads include those for the
        // track's samples.
        ASSERT_EQ(getter.count(), 3);
        reads = counting.readCount();
    }
    // Guards the loop below: with a count of 0 it would run no pass and the test would succeed
    // without trying a fault.
    ASSERT_GT(reads, 2u);
    for (uint64_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        ScopedFaultIo faults(FaultMode::failRead, n);
        nelMp4ChapterGetter getter;
        EXPECT_EQ(getter.parse(path.c_str()), -4);
        EXPECT_EQ(getter.count(), 0);
        EXPECT_EQ(ZelMp4LastReadStatus(), ZelMp4StatusIoError);
    }
}

// Combines 64-bit chunk offsets, large box headers and a moov ahead of the media. The file has a
// Nero list too, so a track that could not be read would show up as the wrong kind.
TEST_F(ChapterReading, chapterTrackWithCo64AndLargeHeadersIsRead) {
    FileSpec spec = audioWithBothKinds();
    spec.co64 = true;
    spec.largeHeaders = true;
    spec.moovFirst = true;
    ReadResult result = readChapters(open(spec));
    EXPECT_EQ(result.kind, MP4ChapterTypeQt);
    EXPECT_EQ(result.chapters, kQtOfBothKinds);
}

// Rewrites the chapter track's stsz as an stz2 with fields of different widths. There is no Nero
// list to fall back on, so a table the reader rejects gives None and no chapters.
TEST_F(ChapterReading, compactSampleSizesAreRead) {
    // Samples of 15, 14 and 15 bytes: small enough for 4-bit fields.
    FileSpec spec;
    // Each sample is a 2-byte length, the title and 12 more bytes: 2 + 1 + 12 = 15 for a
    // one-letter title and 14 for the empty one.
    spec.qtChapters = {{"a", 100}, {"", 200}, {"b", 300}};
    const std::vector<Chapter> expected = {{"a", 100}, {"", 200}, {"b", 300}};
    struct Case {
        uint8_t fieldBits;
        // Sizes are packed from the high bits down: 0xFE 0xF0 holds 15, 14, 15 and a spare half
        // byte, whereas 0xFE alone holds two sizes for three samples. The 12-bit case has the 5
        // bytes that three such fields would need, so the width is the only ground for rejecting
        // it.
        Bytes sizes;
        bool readable;
    } cases[] = {
        {4, {0xFE, 0xF0}, true},           {8, {15, 14, 15}, true},
        {16, {0, 15, 0, 14, 0, 15}, true}, {4, {0xFE}, false},  // the third size is missing
        {12, {0, 0, 0, 0, 0}, false},                           // not a field size
    };
    for (const Case& c : cases) {
        std::unique_ptr<mp4::Mp4File> file = model(spec);
        ASSERT_TRUE(file);
        Box& stsz = *trakWithId(file->moov, 2)
                         ->find({fourCc("mdia"), fourCc("minf"), fourCc("stbl"), fourCc("stsz")});
        // With the type changed no stsz is left in stbl, so the sizes can come only from the
        // compact table.
        stsz.type = fourCc("stz2");
        stsz.payload = {0, 0, 0, 0, 0, 0, 0, c.fieldBits, 0, 0, 0, 3};
        stsz.payload.insert(stsz.payload.end(), c.sizes.begin(), c.sizes.end());
        // The movie resolves the sample places when it is read.
        mp4::rereadMovie(file->movie, file->moov);
        ReadResult result = readChapters(file.get());
        EXPECT_EQ(result.kind, c.readable ? MP4ChapterTypeQt : MP4ChapterTypeNone) << int(c.fieldBits);
        EXPECT_EQ(result.chapters, c.readable ? expected : std::vector<Chapter>{}) << int(c.fieldBits);
    }
}

// Several samples share a start here: A and B at 0 ms, C, D and E at 1000 ms. Titles must
// therefore be matched by sample number and not by time, and F, which starts at the very end, must
// not be dropped.
TEST_F(ChapterReading, zeroLengthChaptersKeepTheirOwnTitles) {
    FileSpec spec;
    spec.qtChapters = {{"A", 0}, {"B", 1000}, {"C", 0}, {"D", 0}, {"E", 2000}, {"F", 0}};
    ReadResult result = readChapters(open(spec));
    EXPECT_EQ(result.kind, MP4ChapterTypeQt);
    EXPECT_EQ(result.chapters,
              (std::vector<Chapter>{{"A", 0}, {"B", 1000}, {"C", 0}, {"D", 0}, {"E", 2000}, {"F", 0}}));
}

TEST_F(ChapterReading, durationsComeFromCumulativeTimesAndAddUpToTheTrack) {
    // Time scale 600: each chapter of 200 units is 333.3 ms; rounding each
    // one alone would lose a millisecond per chapter.
    FileSpec spec;
    // Chapters end at 200, 400, 600 and 607 units, which rounded down are 333, 666, 1000 and 1011
    // ms. The differences are 333, 333, 334 and 11, and their sum is the track's own length in
    // milliseconds.
    TrackSpec text = qtChapterTrack(2, {{"a", 200}, {"b", 200}, {"c", 200}, {"d", 7}});
    text.timeScale = 600;
    spec.tracks[0].extraTrakChildren = {trefChap({2})};
    spec.tracks.push_back(text);
    ReadResult result = readChapters(open(spec));
    EXPECT_EQ(result.kind, MP4ChapterTypeQt);
    EXPECT_EQ(result.chapters, (std::vector<Chapter>{{"a", 333}, {"b", 333}, {"c", 334}, {"d", 11}}));
}

// A leading byte order mark selects UTF-16 in either byte order and the title is converted to
// UTF-8; other titles pass through unchanged, even when they are not valid UTF-8.
TEST_F(ChapterReading, titlesAreDecodedFromUtf16AndOtherwiseKeptAsBytes) {
    struct Case {
        // Titles with zero bytes are built with an explicit length, as a plain literal would end
        // at the first NUL. Literals are split before an A because it would otherwise be read as
        // another digit of the hex escape. The little-endian pair is D83D DE00, which makes
        // U+1F600; a lone D800 becomes U+FFFD and the character after it is kept.
        std::string stored;
        std::string expected;
    } cases[] = {
        {std::string("\xFE\xFF\x00H\x00i", 6), "Hi"},
        {std::string("\xFF\xFE=\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},         // surrogate pair, LE
        {std::string("\xFE\xFF\x00\xE9\x20\xAC", 6), "\xC3\xA9\xE2\x82\xAC"},  // BMP characters
        {std::string("\xFE\xFF\xD8\x00\x00"
                     "A",
                     6),
         "\xEF\xBF\xBD"
         "A"},  // unpaired surrogate
        {std::string("\xFE\xFF\x00"
                     "A\x00",
                     5),
         "A"},                       // odd last byte
        {"\xE9t\xE9", "\xE9t\xE9"},  // Latin-1 stays
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"", ""},
    };
    FileSpec spec;
    for (const Case& c : cases) spec.qtChapters.push_back({c.stored, 100});
    ReadResult result = readChapters(open(spec));
    ASSERT_EQ(result.chapters.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(result.chapters[i].title, cases[i].expected) << i;
}

// A title field has 1024 bytes and one of them is the closing NUL, which leaves 1023 for text.
TEST_F(ChapterReading, longTitlesStopAt1023BytesOnACharacterBoundary) {
    std::string exact(1023, 'x');
    std::string straddling = std::string(1022, 'a') + "\xC3\xA9";  // é would end at byte 1024
    // The limit counts bytes after conversion: these 1402 stored bytes become 2100 in UTF-8, and
    // 341 whole characters fit.
    std::string utf16Long = "\xFE\xFF";
    for (int i = 0; i < 700; ++i) utf16Long += std::string("\x20\xAC", 2);  // 700 euro signs, 3 bytes each
    FileSpec spec;
    spec.qtChapters = {{exact, 1}, {exact + "yz", 1}, {straddling, 1}, {utf16Long, 1}};
    ReadResult result = readChapters(open(spec));
    ASSERT_EQ(result.chapters.size(), 4u);
    EXPECT_EQ(result.chapters[0].title, exact);
    EXPECT_EQ(result.chapters[1].title, exact);
    EXPECT_EQ(result.chapters[2].title, std::string(1022, 'a'));
    std::string euros;
    for (int i = 0; i < 341; ++i) euros += "\xE2\x82\xAC";  // 341 * 3 = 1023 bytes
    EXPECT_EQ(result.chapters[3].title, euros);
}

TEST_F(ChapterReading, chapterTrackIsFoundFromAMediaTrackWhateverItsCase) {
    FileSpec video;
    video.tracks = {TrackSpec{}};
    video.tracks[0].handler = "VIDE";
    video.tracks[0].timeScale = 600;
    video.tracks[0].duration = 1800;
    video.qtChapters = {{"Scene", 3000}};
    EXPECT_EQ(readChapters(open(video)).chapters, (std::vector<Chapter>{{"Scene", 3000}}));

    // Only the second audio track refers to the chapters (the first may be
    // disabled, and players take chapters from an enabled track).
    FileSpec second;
    second.tracks = {TrackSpec{}, TrackSpec{}};
    // The lowest flag bit marks a track as enabled, and 6 leaves it clear.
    second.tracks[0].tkhdFlags = 6;
    second.tracks[1].id = 2;
    second.qtChapters = {{"From the second", 3000}};
    second.chapterReferrers = {2};
    EXPECT_EQ(readChapters(open(second)).chapters, (std::vector<Chapter>{{"From the second", 3000}}));

    // A text track that only a text track refers to is no chapter track.
    FileSpec fromText = second;
    fromText.tracks[1].handler = "text";
    EXPECT_EQ(readChapters(open(fromText)).kind, MP4ChapterTypeNone);
}

// Each chapter ends where the next one starts, and its duration is counted from the end of the one
// before, beginning at 0. Titles stay in stored order. The last chapter ends at the movie's 3000
// ms, or has length 0 if the time already reached is later.
TEST_F(ChapterReading, neroDurationsAreStartDifferencesEndingAtTheMovieLength) {
    struct Case {
        const char* what;
        // Starts are in units of 100 ns, 10000 to the millisecond, and are rounded down first:
        // 9999, 10000 and 29999 become 0, 1 and 2 ms, so the durations are 1, 1 and 2998.
        std::vector<NeroChapter> stored;
        std::vector<Chapter> expected;
    } cases[] = {
        {"in order", {{0, "a"}, {15000000, "b"}}, {{"a", 1500}, {"b", 1500}}},
        // Durations count from 0: a late first chapter begins at 0.
        {"late first start", {{5000000, "a"}, {15000000, "b"}}, {{"a", 1500}, {"b", 1500}}},
        {"last starts after the end", {{0, "a"}, {50000000, "b"}}, {{"a", 5000}, {"b", 0}}},
        {"starts out of order", {{20000000, "a"}, {10000000, "b"}}, {{"a", 1000}, {"b", 2000}}},
        {"sub-millisecond starts",
         {{9999, "a"}, {10000, "b"}, {29999, "c"}},
         {{"a", 1}, {"b", 1}, {"c", 2998}}},
    };
    for (const Case& c : cases) {
        FileSpec spec;  // movie: 3 s
        spec.neroChapters = c.stored;
        ReadResult result = readChapters(open(spec));
        EXPECT_EQ(result.kind, MP4ChapterTypeNero) << c.what;
        EXPECT_EQ(result.chapters, c.expected) << c.what;
    }
}

TEST_F(ChapterReading, neroListOfVersion0IsRead) {
    FileSpec spec;
    spec.extraUdtaChildren = {chpl({{0, "zero"}, {10000000, "one"}}, 0)};
    ReadResult result = readChapters(open(spec));
    EXPECT_EQ(result.kind, MP4ChapterTypeNero);
    EXPECT_EQ(result.chapters, (std::vector<Chapter>{{"zero", 1000}, {"one", 2000}}));
}

TEST_F(ChapterReading, neroCountBeyondItsBytesGivesTheChaptersThatFit) {
    // One entry too many, and a count so large that it can't be used for an allocation or a loop
    // without a check against the bytes present.
    for (uint32_t claimed : {3u, 0xFFFFFFFFu}) {
        Bytes body = {1, 0, 0, 0, 0};
        appendBe32(body, claimed);
        for (const char* title : {"first", "second"}) {
            appendBe64(body, title[0] == 'f' ? 0 : 10000000);
            body.push_back(uint8_t(std::strlen(title)));
            appendString(body, title);
        }
        body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 0, 200, 'x'});  // a third whose title runs out
        FileSpec spec;
        spec.extraUdtaChildren = {leaf("chpl", body)};
        // The cut entry has start 0; if it counted, the second chapter would not last until 3000
        // ms.
        ReadResult result = readChapters(open(spec));
        EXPECT_EQ(result.chapters, (std::vector<Chapter>{{"first", 1000}, {"second", 2000}})) << claimed;
    }
}

// Each case falsifies one thing about the QuickTime track of a file that
// also has a Nero list; the reader must fall back to the Nero list.
TEST_F(ChapterReading, firstReferencedTextTrackIsTheChapterTrack) {
    std::unique_ptr<mp4::Mp4File> file = model(audioWithBothKinds());
    ASSERT_TRUE(file);
    // An unknown ID and the sound track itself come before the chapter track.
    mp4::PayloadBytes& ids = trakWithId(file->moov, 1)->find({fourCc("tref"), fourCc("chap")})->payload;
    ids.clear();
    // ID 99 has no track and ID 1 is sound, so the reader has to pass over both and go on to the
    // text track.
    for (uint32_t id : {99u, 1u, 2u}) {
        ids.resize(ids.size() + 4);
        mp4::writeU32(ids.data() + ids.size() - 4, id);
    }
    ReadResult result = readChapters(file.get());
    EXPECT_EQ(result.kind, MP4ChapterTypeQt);
    EXPECT_EQ(result.chapters, kQtOfBothKinds);
}

TEST_F(ChapterReading, unreadableChapterTrackFallsBackToTheNeroList) {
    auto stbl = [](Box& trak) -> Box& {
        return *trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    };
    auto table = [&](Box& trak, const char* type) -> mp4::PayloadBytes& {
        return stbl(trak).child(mp4::readU32(reinterpret_cast<const uint8_t*>(type)))->payload;
    };
    struct Case {
        const char* what;
        // Offsets are into the payload, after the box header. In stco, stts and stsc the count is
        // at 4 and the first entry at 8; stsz has a constant size at 4, its count at 8 and its
        // entries from 12, so 12 + 8 is the third sample's size.
        std::function<void(Box& moov, Box& chapterTrak)> falsify;
    } cases[] = {
        {"chunk offset past the end of the file",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stco").data() + 8, 0xFFFFFF00u); }},
        {"last sample runs past the end of the file",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stsz").data() + 12 + 8, 0x7FFFFFFFu); }},
        {"constant sample size past the end of the file",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stsz").data() + 4, 0x10000000u); }},
        {"more samples than stsz entries",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stsz").data() + 8, 4); }},
        {"stsz count in the billions",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stsz").data() + 8, 0xFFFFFFF0u); }},
        {"stts covers fewer samples", [&](Box&, Box& t) { mp4::writeU32(table(t, "stts").data() + 4, 2); }},
        {"stts count beyond its bytes", [&](Box&, Box& t) { mp4::writeU32(table(t, "stts").data() + 4, 9); }},
        {"stco count beyond its bytes", [&](Box&, Box& t) { mp4::writeU32(table(t, "stco").data() + 4, 5); }},
        {"stsc names a chunk that does not exist",
         [&](Box&, Box& t) { mp4::writeU32(table(t, "stsc").data() + 8, 2); }},
        {"stsc count beyond its bytes", [&](Box&, Box& t) { mp4::writeU32(table(t, "stsc").data() + 4, 3); }},
        {"stsc chunk 0", [&](Box&, Box& t) { mp4::writeU32(table(t, "stsc").data() + 8, 0); }},
        {"stco missing", [&](Box&, Box& t) { stbl(t).child(fourCc("stco"))->type = fourCc("xxxx"); }},
        {"time scale 0",
         [&](Box&, Box& t) {
             mp4::writeU32(t.find({fourCc("mdia"), fourCc("mdhd")})->payload.data() + 12, 0);
         }},
        {"no samples", [&](Box&, Box& t) { mp4::writeU32(table(t, "stsz").data() + 8, 0); }},
        {"referenced track is not text",
         [&](Box&, Box& t) {
             mp4::writeU32(t.find({fourCc("mdia"), fourCc("hdlr")})->payload.data() + 8, fourCc("soun"));
         }},
        {"reference to a missing track",
         [&](Box& moov, Box&) {
             // Overwrites the only reference; the text track remains but no track refers to it.
             mp4::writeU32(trakWithId(moov, 1)->find({fourCc("tref"), fourCc("chap")})->payload.data(), 99);
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<mp4::Mp4File> file = model(audioWithBothKinds());
        ASSERT_TRUE(file);
        c.falsify(file->moov, *trakWithId(file->moov, 2));
        file->movie = mp4::readMovie(file->moov);  // as an open of such a file reads it
        ReadResult result = readChapters(file.get());
        EXPECT_EQ(result.kind, MP4ChapterTypeNero) << c.what;
        EXPECT_EQ(result.chapters, kNeroOfBothKinds) << c.what;
        EXPECT_EQ(readChapters(file.get(), MP4ChapterTypeQt).kind, MP4ChapterTypeNone) << c.what;
    }
}

TEST_F(ChapterReading, titleNeverReadsBeyondItsSample) {
    // Each sample's length prefix claims more than the sample holds, and the
    // bytes after each one are not NUL, so a read past a sample shows.
    FileSpec spec;
    TrackSpec text = qtChapterTrack(2, {{"", 100}, {"", 100}, {"", 100}});
    // The prefixes claim 255, 257 and 256 bytes where the samples hold 3, 2 and 1, so each title
    // ends with its sample.
    text.samples = {{0, 0xFF, 'a', 'b', 'c'}, {0x01, 0x01, 'X', 'Y'}, {0x01, 0x00, 'Z'}};
    spec.tracks[0].extraTrakChildren = {trefChap({2})};
    spec.tracks.push_back(text);
    ReadResult result = readChapters(open(spec));
    EXPECT_EQ(result.kind, MP4ChapterTypeQt);
    EXPECT_EQ(result.chapters, (std::vector<Chapter>{{"abc", 100}, {"XY", 100}, {"Z", 100}}));
}

TEST_F(ChapterReading, samplesAreReadWhereverTheyLie) {
    // 120 samples of 1037 bytes, one chunk each, spread over more than one
    // read of the file; the chunk offsets are then reversed, so the last
    // sample's bytes hold the first chapter.
    std::vector<QtChapter> chapters;
    for (int i = 0; i < 120; ++i)
        chapters.push_back({std::to_string(i) + std::string(1020, 'a' + i % 26), 10});
    FileSpec spec;
    TrackSpec text = qtChapterTrack(2, chapters);
    text.samplesPerChunk = 1;
    spec.tracks[0].extraTrakChildren = {trefChap({2})};
    spec.tracks.push_back(text);
    std::unique_ptr<mp4::Mp4File> file = model(spec);
    ASSERT_TRUE(file);
    ReadResult inOrder = readChapters(file.get());
    ASSERT_EQ(inOrder.chapters.size(), 120u);
    for (size_t i = 0; i < 120; ++i) EXPECT_EQ(inOrder.chapters[i].title, chapters[i].title) << i;

    mp4::PayloadBytes& stco = trakWithId(file->moov, 2)
                                  ->find({fourCc("mdia"), fourCc("minf"), fourCc("stbl"), fourCc("stco")})
                                  ->payload;
    ASSERT_EQ(readBe32(stco.data() + 4), 120u);
    std::vector<uint32_t> offsets;
    // All offsets are copied out first; reversing in place from the table itself would read
    // entries already overwritten.
    for (size_t i = 0; i < 120; ++i) offsets.push_back(readBe32(stco.data() + 8 + 4 * i));
    // Only the offsets are reversed, not the sizes. The first sample keeps its 2 + 1021 + 12 =
    // 1035 bytes and now covers the last chapter, whose length prefix and title need 2 + 1023 =
    // 1025, so nothing is cut off.
    for (size_t i = 0; i < 120; ++i) mp4::writeU32(stco.data() + 8 + 4 * i, offsets[119 - i]);
    mp4::rereadMovie(file->movie, file->moov);
    ReadResult reversed = readChapters(file.get());
    ASSERT_EQ(reversed.chapters.size(), 120u);
    for (size_t i = 0; i < 120; ++i) EXPECT_EQ(reversed.chapters[i].title, chapters[119 - i].title) << i;
}

// The outputs start with non-zero values, so a failed call that left them alone would show. When
// one output pointer is null, the other output is still cleared.
TEST_F(ChapterReading, badArgumentsGiveNoneAndClearTheOutputs) {
    MP4FileHandle handle = open(audioWithBothKinds());
    MP4Chapter_t* list = reinterpret_cast<MP4Chapter_t*>(1);
    uint32_t count = 5;
    EXPECT_EQ(MP4GetChapters(nullptr, &list, &count, MP4ChapterTypeAny), MP4ChapterTypeNone);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_EQ(MP4GetChapters(handle, nullptr, &count, MP4ChapterTypeAny), MP4ChapterTypeNone);
    EXPECT_EQ(count, 0u);
    list = reinterpret_cast<MP4Chapter_t*>(1);
    EXPECT_EQ(MP4GetChapters(handle, &list, nullptr, MP4ChapterTypeAny), MP4ChapterTypeNone);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace zel::test
