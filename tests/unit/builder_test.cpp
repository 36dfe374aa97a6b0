// The test builder writes what it claims: exact box bytes, the layouts asked
// for, and chunk offsets that an independent reader (ffprobe) follows to the
// samples the builder wrote.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

// One box as topLevel reads it from the raw bytes. The tests compare these offsets and sizes with
// what the builder reports, and topLevelTypes reduces the same scan to a string such as "ftyp mdat
// moov".
struct FoundBox {
    uint64_t offset;
    uint64_t headerSize;
    uint64_t sizeField;  // as written: 0 for "to the end"
    uint64_t size;       // what it spans
};

// Top-level boxes of a file, scanned here so the check does not trust the builder's own bookkeeping.
std::vector<std::pair<std::string, FoundBox>> topLevel(const Bytes& file) {
    std::vector<std::pair<std::string, FoundBox>> boxes;
    uint64_t offset = 0;
    while (file.size() - offset >= 8) {
        FoundBox box{offset, 8, readBe32(&file[offset]), 0};
        // A 32-bit size of 1 means the real size is in the 8 bytes after the type. It replaces
        // sizeField, so a 64-bit size of 0 also counts as open-ended below.
        if (box.sizeField == 1) {
            box.headerSize = 16;
            box.sizeField = readBe64(&file[offset + 8]);
        }
        box.size = box.sizeField == 0 ? file.size() - offset : box.sizeField;
        boxes.push_back({std::string(file.begin() + offset + 4, file.begin() + offset + 8), box});
        // A size smaller than the header, such as 4, would step back into the same header. The box
        // is already in the list, so it still shows up in the type string.
        if (box.size < box.headerSize)
            break;
        offset += box.size;
    }
    return boxes;
}

std::string topLevelTypes(const Bytes& file) {
    std::string types;
    for (const auto& [type, box] : topLevel(file)) types += (types.empty() ? "" : " ") + type;
    return types;
}

// Compares serialize with bytes written out by hand. The plain box is 8 header bytes plus 2 of
// body, 10; with a 64-bit header it is 16 + 2 = 18. The nested one is 8, plus 4 for version and
// flags, plus a 9-byte child, 21.
TEST(BoxSerializationTest, WritesHeadersAndClaimedSizesExactly) {
    struct Case {
        const char* name;
        BoxSpec box;
        Bytes expected;
    };
    BoxSpec large = leaf("abcd", {1, 2});
    large.largeHeader = true;
    BoxSpec toEnd = leaf("mdat", {9});
    // The claimed size replaces the computed one in the header and leaves the body alone, so the 9
    // is still written.
    toEnd.claimedSize = 0;
    BoxSpec lyingLarge = leaf("moov");
    lyingLarge.largeHeader = true;
    // One more than 32 bits can hold, so the upper half of the 64-bit field has to be written as
    // 1. The box itself is just its 16-byte header.
    lyingLarge.claimedSize = 0x100000000ull;
    const Case cases[] = {
        {"plain", leaf("abcd", {1, 2}), {0, 0, 0, 10, 'a', 'b', 'c', 'd', 1, 2}},
        {"64-bit", large, {0, 0, 0, 1, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 18, 1, 2}},
        {"size 0", toEnd, {0, 0, 0, 0, 'm', 'd', 'a', 't', 9}},
        {"claimed 64-bit", lyingLarge, {0, 0, 0, 1, 'm', 'o', 'o', 'v', 0, 0, 0, 1, 0, 0, 0, 0}},
        {"nested: body before children",
         fullContainer("\xA9nam", 0, 1, {leaf("data", {7})}),
         {0, 0, 0, 21, 0xA9, 'n', 'a', 'm', 0, 0, 0, 1, 0, 0, 0, 9, 'd', 'a', 't', 'a', 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(serialize(c.box), c.expected) << c.name;
}

TEST(BoxSerializationTest, RejectsMalformedSpecsInsteadOfWritingThem) {
    // A box type takes exactly four bytes, so three characters must throw.
    EXPECT_THROW(serialize(leaf("abc")), std::invalid_argument);
    // A box cannot be smaller than its 8-byte header. 7 must throw, while 8 gives a header with no
    // body.
    EXPECT_THROW(freeBox(7), std::invalid_argument);
    EXPECT_EQ(serialize(freeBox(8)).size(), 8u);
}

TEST(FileLayoutTest, PlacesTopLevelBoxesAsAsked) {
    struct Case {
        const char* name;
        // Changes a fresh default FileSpec, so a case states just what differs from "ftyp mdat
        // moov".
        std::function<void(FileSpec&)> adjust;
        std::string expectedTypes;
    };
    const Case cases[] = {
        {"moov at the end", [](FileSpec&) {}, "ftyp mdat moov"},
        {"moov first", [](FileSpec& s) { s.moovFirst = true; }, "ftyp moov mdat"},
        {"padding", [](FileSpec& s) { s.freeBetweenMoovAndMdat = 100, s.freeAtEnd = 50; },
         "ftyp mdat free moov free"},
        {"several mdat",
         [](FileSpec& s) {
             s.mdatCount = 2;
             // The empty mdat comes on top of mdatCount, which is why three are expected for a
             // count of 2.
             s.emptyMdat = true;
             s.tracks.push_back(TrackSpec{});
             s.tracks.back().id = 2;
             // Counted from 0, so this puts the second track in the second media mdat.
             s.tracks.back().mdatIndex = 1;
         },
         "ftyp mdat mdat mdat moov"},
        {"uuid", [](FileSpec& s) { s.extraTopLevel = {leaf("uuid", Bytes(16, 0xAB))}; },
         "ftyp uuid mdat moov"},
        {"fragments",
         [](FileSpec& s) {
             s.tracks.push_back(TrackSpec{});
             s.tracks.back().id = 2;
             s.fragmented = true;
         },
         "ftyp moov moof mdat moof mdat"},
        {"chapter samples in their own mdat",
         [](FileSpec& s) {
             s.qtChapters = {{"a", 500}};
         },
         "ftyp mdat mdat moov"},
        {"chapter samples in the media mdat",
         [](FileSpec& s) {
             s.qtChapters = {{"a", 500}};
             // With this flag the titles share the existing mdat, so the box order is the same as
             // without chapters.
             s.chapterSamplesInMediaMdat = true;
         },
         "ftyp mdat moov"},
    };
    for (const Case& c : cases) {
        FileSpec spec;
        c.adjust(spec);
        EXPECT_EQ(topLevelTypes(buildFile(spec)), c.expectedTypes) << c.name;
    }
}

TEST(FileLayoutTest, LargeHeadersAndOpenEndedLastMdat) {
    FileSpec spec;
    spec.largeHeaders = true;
    // An mdat that runs to the end of the file must come last, so moov is expected ahead of it
    // although moovFirst is not set.
    spec.lastMdatSizeZero = true;
    spec.items = {textItem("\xA9nam", "x")};
    const BuiltFile built = buildLaidOut(spec);
    const auto boxes = topLevel(built.bytes);
    // Has to stop the test on a mismatch, because the checks below index boxes 1 and 2.
    ASSERT_EQ(topLevelTypes(built.bytes), "ftyp moov mdat");
    EXPECT_EQ(boxes[1].second.headerSize, 16u);
    EXPECT_EQ(boxes[1].second.offset, built.moovOffset);
    EXPECT_EQ(boxes[1].second.size, built.moovSize);
    EXPECT_EQ(boxes[2].second.headerSize, 16u);
    // The 32-bit field holds 1 and the 64-bit one 0: a large header and an open end at once.
    EXPECT_EQ(boxes[2].second.sizeField, 0u);
    EXPECT_EQ(boxes[2].second.offset + boxes[2].second.size, built.bytes.size());

    // udta and meta inside moov also carry 64-bit headers: size field 1 right after the type.
    const Bytes moov(built.bytes.begin() + built.moovOffset,
                     built.bytes.begin() + built.moovOffset + built.moovSize);
    for (const char* type : {"udta", "meta"}) {
        // Finds the type by its letters in the raw moov bytes; the four bytes before a type are
        // its 32-bit size. The title "x" cannot be mistaken for either name.
        const auto at = std::search(moov.begin(), moov.end(), type, type + 4);
        ASSERT_NE(at, moov.end()) << type;
        EXPECT_EQ(readBe32(&*(at - 4)), 1u) << type;
    }
}

TEST(FileLayoutTest, TruncationCutsWhereAsked) {
    FileSpec spec;
    // With moov ahead of mdat, cutting after moov drops the media, and the file must end on moov's
    // last byte.
    spec.moovFirst = true;
    spec.truncateAfterMoov = true;
    const BuiltFile cut = buildLaidOut(spec);
    EXPECT_EQ(cut.bytes.size(), cut.moovOffset + cut.moovSize);

    FileSpec shortened;
    shortened.truncateBytes = 10;
    EXPECT_EQ(buildFile(shortened).size() + 10, buildFile(FileSpec{}).size());
}

TEST(LiveMoovTest, FindsTheFirstMoovAndRejectsOneCutShort) {
    TempDir dir;
    FileSpec spec;
    spec.items = {textItem("\xA9nam", "live")};
    const BuiltFile built = buildLaidOut(spec);
    // Gets a second moov appended from another file. The titles differ, so returning the wrong
    // moov fails the comparison.
    Bytes withDeadCopy = built.bytes;
    FileSpec other;
    other.items = {textItem("\xA9nam", "dead")};
    const BuiltFile otherBuilt = buildLaidOut(other);
    withDeadCopy.insert(withDeadCopy.end(), otherBuilt.bytes.begin() + otherBuilt.moovOffset,
                        otherBuilt.bytes.begin() + otherBuilt.moovOffset + otherBuilt.moovSize);
    writeFile(dir.file("two.m4a"), withDeadCopy);
    const Bytes expected(built.bytes.begin() + built.moovOffset,
                         built.bytes.begin() + built.moovOffset + built.moovSize);
    EXPECT_EQ(liveMoovBytes(dir.file("two.m4a")), expected);

    Bytes cutShort = built.bytes;
    // moov is last in the default layout, so losing one byte leaves its size pointing past the end
    // of the file. The result must then be empty, as it is for a file that does not exist.
    cutShort.resize(cutShort.size() - 1);
    writeFile(dir.file("cut.m4a"), cutShort);
    EXPECT_TRUE(liveMoovBytes(dir.file("cut.m4a")).empty());
    EXPECT_TRUE(liveMoovBytes(dir.file("missing.m4a")).empty());
}

TrackSpec videoTrack(uint32_t id) {
    TrackSpec track;
    track.handler = "vide";
    track.id = id;
    track.timeScale = 25;
    track.duration = 75;
    // Equal to the duration, so a picture lasts one tick of the 25 per second.
    track.sampleCount = 75;
    track.sampleSize = 64 * 64 * 4;  // one uncompressed 32-bit picture
    // 75 is not a multiple of 10, so the chunks cannot all be the same length and the sample
    // tables must describe a shorter one.
    track.samplesPerChunk = 10;
    return track;
}

// Every packet ffprobe finds must sit where the builder put that track's sample, with its size.
// (ffprobe shows no packets for a chapter track; it reads it as chapters.)
void expectPacketsAtBuilderOffsets(const std::string& path, const BuiltFile& built,
                                   const std::vector<TrackSpec>& tracks) {
    // Adds the packet list to the sections ffprobeJson asks for anyway.
    const nlohmann::json probe = ffprobeJson(path, "-show_packets");
    // The probe is null when ffprobe fails. A failed ASSERT leaves this helper but not the test
    // that called it.
    ASSERT_TRUE(probe.is_object());
    std::map<size_t, std::vector<std::pair<uint64_t, uint64_t>>> packets;
    // ffprobe prints pos and size as JSON strings, hence the conversion. Packets are grouped by
    // stream and keep the order in which they were listed.
    for (const auto& packet : probe["packets"])
        packets[packet["stream_index"].get<size_t>()].push_back(
            {std::stoull(packet["pos"].get<std::string>()), std::stoull(packet["size"].get<std::string>())});
    ASSERT_EQ(packets.size(), tracks.size());
    // At least, not equal: the builder may hold more offsets than there are media tracks, while
    // the packet count above must match exactly.
    ASSERT_GE(built.trackDataOffsets.size(), tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        uint64_t position = built.trackDataOffsets[i];
        // A track's samples are expected back to back from its first offset, across chunk borders
        // too. With 16384-byte pictures, the second one starts at the first offset plus 16384.
        for (const Bytes& sample : trackSamples(tracks[i])) {
            expected.push_back({position, sample.size()});
            position += sample.size();
        }
        // Compares in order, and relies on stream i being tracks[i].
        EXPECT_EQ(packets[i], expected) << "track " << i;
    }
}

TEST(BuilderInteropTest, FfprobeFindsEverySampleWhereTheChunkOffsetsPoint) {
    struct Case {
        const char* name;
        std::function<void(FileSpec&)> adjust;
    };
    const Case cases[] = {
        {"moov at the end", [](FileSpec&) {}},
        {"moov first with padding",
         [](FileSpec& s) {
             s.moovFirst = true;
             s.freeBetweenMoovAndMdat = 64;
             s.freeAtEnd = 32;
         }},
        {"64-bit headers and co64",
         [](FileSpec& s) {
             s.largeHeaders = true;
             s.co64 = true;
         }},
        {"video and audio in separate mdat, one empty mdat",
         [](FileSpec& s) {
             s.tracks.push_back(videoTrack(2));
             s.mdatCount = 2;
             s.tracks.back().mdatIndex = 1;
             s.emptyMdat = true;
         }},
        {"last mdat open-ended", [](FileSpec& s) { s.lastMdatSizeZero = true; }},
        {"fragmented", [](FileSpec& s) { s.fragmented = true; }},
        {"chapter track in its own mdat",
         [](FileSpec& s) {
             s.tracks.push_back(videoTrack(2));
             s.qtChapters = {{"One", 1000}, {"Two", 2000}};
         }},
        {"chapter samples inside the media mdat",
         [](FileSpec& s) {
             // The zero-length chapter checks that an empty span survives: it must start and end
             // at 1000.
             s.qtChapters = {{"One", 1000}, {"Two", 0}, {"Three", 2000}};
             s.chapterSamplesInMediaMdat = true;
             s.moovFirst = true;
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Names the layout in failures reported from inside the helper as well.
        SCOPED_TRACE(c.name);
        FileSpec spec;
        // Set before the case's own changes, so that the tag checks at the end of the loop hold
        // for each layout.
        spec.items = {textItem("\xA9nam", "Builder title"), trackItem(2, 7)};
        c.adjust(spec);
        const BuiltFile built = buildLaidOut(spec);
        const std::string path = dir.file("layout.mp4");
        writeFile(path, built.bytes);

        // Covers the exit status too, since ffprobeErrors adds a note when ffprobe fails.
        EXPECT_EQ(ffprobeErrors(path), "");
        // The default samples decode without a single error (AAC silence, raw pictures).
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i " + shellQuote(path) + " -f null - 2>&1").output,
                  "");
        expectPacketsAtBuilderOffsets(path, built, spec.tracks);
        // ffprobe turns the chapter track into chapters, reading the titles at its chunk offsets.
        const nlohmann::json chapters = ffprobeJson(path)["chapters"];
        // Layouts without chapters expect an empty list. The loop below uses one index for both
        // lists, so their lengths must agree first.
        ASSERT_EQ(chapters.size(), spec.qtChapters.size());
        uint64_t startMs = 0;
        for (size_t i = 0; i < chapters.size(); ++i) {
            EXPECT_EQ(chapters[i]["tags"]["title"], spec.qtChapters[i].title);
            // ffprobe counts start and end in the chapter's time base, so comparing with
            // milliseconds works only while that is 1/1000. For 1000, 0 and 2000 the spans are
            // 0-1000, 1000-1000 and 1000-3000.
            EXPECT_EQ(chapters[i]["start"], startMs);
            startMs += spec.qtChapters[i].durationMs;
            EXPECT_EQ(chapters[i]["end"], startMs);
        }

        const nlohmann::json tags = mutagenDump(path);
        // Stops here when mutagen rejects the file or the script fails, because indexing a const
        // object needs the key to exist. The dump puts the error message in the output.
        ASSERT_TRUE(tags.contains("tags")) << tags.dump();
        EXPECT_EQ(tags["tags"][mutagenKey("\xA9nam")], nlohmann::json({"Builder title"}));
        // The tag is a list of values, and its single value is itself a pair, hence two levels of
        // brackets.
        EXPECT_EQ(tags["tags"]["trkn"], nlohmann::json::parse("[[2, 7]]"));
    }
}

}  // namespace
}  // namespace zel::test
