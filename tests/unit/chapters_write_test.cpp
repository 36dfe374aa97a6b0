// Replacing chapters in the in-memory model: the new chapter track's boxes,
// the Nero list, what is removed and what stays.
#include <algorithm>

#include "chapters_model.h"
#include "mp4/boxes/big_endian.h"
#include "mp4/movie/movie.h"
#include "mp4/movie/track_reader.h"

namespace zel::test {
namespace {

using mp4::Box;
using mp4::fourCc;

// Spaces only group the digits and may stand between bytes, not inside one, as digits are taken
// two at a time.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The whole box with its header and children, so one comparison covers sizes, types, order and
// contents at once.
Bytes bytesOfBox(const Box& box) {
    Bytes out;
    box.appendTo(out);
    return out;
}

// In moov order; a trak without a readable tkhd shows as 0 and is not left out.
std::vector<uint32_t> trackIds(const Box& moov) {
    std::vector<uint32_t> ids;
    for (const Box& box : moov.children) {
        if (box.type == fourCc("trak"))
            ids.push_back(tkhdTrackId(box));
    }
    return ids;
}

std::vector<std::string> childTypes(const Box& box) {
    std::vector<std::string> types;
    for (const Box& child : box.children) types.push_back(mp4::fourCcText(child.type));
    return types;
}

// Fixture whose files are changed only in memory: tests look at the moov, at chapterSamples and at
// what the readers make of them, and no save is run.
class ChapterWriting : public ::testing::Test {
protected:
    std::unique_ptr<mp4::Mp4File> model(const FileSpec& spec) {
        auto file = modelOfFile(dir_.file("write-" + std::to_string(++files_) + ".m4a"), buildFile(spec));
        EXPECT_TRUE(file);
        return file;
    }
    TempDir dir_;
    int files_ = 0;
};

// ffmpeg's layout: audio and video both refer to the chapter track (ID 3),
// whose samples lie in the media mdat, beside a Nero list. The audio track
// also carries a reference of another type that must survive.
FileSpec ffmpegStyleFile() {
    FileSpec spec;
    spec.tracks = {TrackSpec{}, TrackSpec{}};
    spec.tracks[1].handler = "vide";
    spec.tracks[1].id = 2;
    spec.tracks[1].timeScale = 600;
    spec.tracks[1].duration = 1800;
    spec.tracks[0].extraTrakChildren = {container("tref", {leaf("sync", fromHex("00000002"))})};
    spec.qtChapters = {{"Old one", 1000}, {"Old two", 2000}};
    spec.chapterReferrers = {1, 2};
    spec.chapterSamplesInMediaMdat = true;
    // Starts at 0 s and 1 s in a 3 s movie give 1000 and 2000 ms, the same list as the track's;
    // the test on unchanged lists relies on this.
    spec.neroChapters = {{0, "Old one"}, {10000000, "Old two"}};
    return spec;
}

// Checks the new boxes byte by byte, then reads the chapters back. With a movie scale of 600 and
// chapters in milliseconds, a duration written in the wrong scale shows: 3500 ms are 2100 units in
// tkhd and mvhd but 3500 in mdhd.
TEST_F(ChapterWriting, newChapterTrackHasTheStandardLayout) {
    FileSpec spec;
    spec.movieTimeScale = 600;
    spec.neroChapters = {{0, "replaced"}};
    auto file = model(spec);
    const std::vector<Chapter> chapters = {{"A", 1000}, {"B", 0}, {"C\xC3\xA9", 2500}};
    EXPECT_EQ(writeChapters(file.get(), chapters), MP4ChapterTypeAny);
    EXPECT_TRUE(file->modified);

    // After the last trak, before udta.
    std::vector<std::string> order = childTypes(file->moov);
    ASSERT_EQ(order, (std::vector<std::string>{"mvhd", "trak", "trak", "udta"}));
    Box& trak = file->moov.children[2];
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(childTypes(trak), (std::vector<std::string>{"tkhd", "mdia"}));

    const Box& tkhd = *trak.child(fourCc("tkhd"));
    // The creation time comes from the clock, so it is read from the box and put into the expected
    // bytes. Using one value for both times, here and in mdhd, also checks that all four agree.
    uint32_t created = readBe32(tkhd.payload.data() + 4);
    EXPECT_GT(created, 3786825600u);  // after 2024-01-01, in seconds since 1904
    // Flags 0x0E leave the lowest bit clear, so the chapter track is not marked as enabled. Size
    // 0x5C is 92 bytes, a version 0 header.
    Bytes expectedTkhd = fromHex("0000005C 746B6864 0000000E");
    appendBe32(expectedTkhd, created);
    appendBe32(expectedTkhd, created);
    appendBytes(expectedTkhd,
                fromHex("00000002 00000000 00000834 00000000 00000000 0000 0000 0000 0000"
                        "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000"
                        "40000000 00000000 00000000"));  // duration 3500 ms at 600/s
    EXPECT_EQ(bytesOfBox(tkhd), expectedTkhd);

    const Box& mdia = *trak.child(fourCc("mdia"));
    EXPECT_EQ(childTypes(mdia), (std::vector<std::string>{"mdhd", "hdlr", "minf"}));
    Bytes expectedMdhd = fromHex("00000020 6D646864 00000000");
    appendBe32(expectedMdhd, created);
    appendBe32(expectedMdhd, created);
    // Time scale 0x3E8 is 1000 and duration 0xDAC is 3500, so a unit is one millisecond. 55C4
    // packs the letters und, 5 bits each.
    appendBytes(expectedMdhd, fromHex("000003E8 00000DAC 55C4 0000"));
    EXPECT_EQ(bytesOfBox(*mdia.child(fourCc("mdhd"))), expectedMdhd);
    EXPECT_EQ(bytesOfBox(*mdia.child(fourCc("hdlr"))),
              fromHex("00000021 68646C72 00000000 00000000 74657874 00000000 00000000 00000000 00"));

    const Box& minf = *mdia.child(fourCc("minf"));
    EXPECT_EQ(childTypes(minf), (std::vector<std::string>{"gmhd", "dinf", "stbl"}));
    EXPECT_EQ(bytesOfBox(*minf.child(fourCc("gmhd"))),
              fromHex("0000004C 676D6864"
                      "00000018 676D696E 00000000 0040 8000 8000 8000 0000 0000"
                      "0000002C 74657874 00010000 00000000 00000000 00000000 00010000 00000000 00000000"
                      "00000000 40000000"));
    // The url entry has flag 1 set and no location: the samples are in this same file.
    EXPECT_EQ(bytesOfBox(*minf.child(fourCc("dinf"))),
              fromHex("00000024 64696E66 0000001C 64726566 00000000 00000001 0000000C 75726C20 00000001"));

    const Box& stbl = *minf.child(fourCc("stbl"));
    EXPECT_EQ(childTypes(stbl), (std::vector<std::string>{"stsd", "stts", "stsz", "stsc", "stco"}));
    EXPECT_EQ(bytesOfBox(*stbl.child(fourCc("stsd"))),
              fromHex("0000004B 73747364 00000000 00000001"
                      "0000003B 74657874 000000000000 0001 00000001 00000001 000000000000"
                      "0000000000000000 0000000000000000 0000 0000 000000 000000000000"));
    // One entry for each chapter, with deltas 1000, 0 and 2500; the zero is stored, not skipped,
    // so that times and samples still pair up.
    EXPECT_EQ(bytesOfBox(*stbl.child(fourCc("stts"))),
              fromHex("00000028 73747473 00000000 00000003 00000001 000003E8 00000001 00000000"
                      "00000001 000009C4"));
    // A sample is a 2-byte length, the title and the 12-byte encd atom: 2 + 1 + 12 = 15 twice,
    // then 2 + 3 + 12 = 17. The constant size before the count is 0, so the entries apply.
    EXPECT_EQ(bytesOfBox(*stbl.child(fourCc("stsz"))),
              fromHex("00000020 7374737A 00000000 00000000 00000003 0000000F 0000000F 00000011"));
    // All three samples are in one chunk, so stco needs a single offset. It is 0 while the samples
    // wait in chapterSamples.
    EXPECT_EQ(bytesOfBox(*stbl.child(fourCc("stsc"))),
              fromHex("0000001C 73747363 00000000 00000001 00000001 00000003 00000001"));
    EXPECT_EQ(bytesOfBox(*stbl.child(fourCc("stco"))),
              fromHex("00000014 7374636F 00000000 00000001 00000000"));

    const std::string encd(
        "\x00\x00\x00\x0C"
        "encd\x00\x00\x01\x00",
        12);
    // Length prefixes are big-endian and count the bytes of the title, not its characters, so the
    // third one is 3.
    EXPECT_EQ(std::string(file->chapterSamples.begin(), file->chapterSamples.end()),
              std::string("\x00\x01"
                          "A",
                          3) +
                  std::string(encd, 0, 12) +
                  std::string("\x00\x01"
                              "B",
                              3) +
                  std::string(encd, 0, 12) +
                  std::string("\x00\x03"
                              "C\xC3\xA9",
                              5) +
                  std::string(encd, 0, 12));
    EXPECT_EQ(file->chapterTrackId, 2u);

    // The audio track refers to it; mvhd: next ID 3, duration raised from 1800 to 2100.
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000014 74726566 0000000C 63686170 00000002"));
    // In a version 0 mvhd the duration is at offset 16 and the next track ID in the last word, at
    // 96.
    const mp4::PayloadBytes& mvhd = file->moov.child(fourCc("mvhd"))->payload;
    EXPECT_EQ(readBe32(mvhd.data() + 16), 2100u);
    EXPECT_EQ(readBe32(mvhd.data() + 96), 3u);

    // One Nero list in place of the old one: starts in 100 ns units.
    const Box& udta = *file->moov.child(fourCc("udta"));
    EXPECT_EQ(std::count_if(udta.children.begin(), udta.children.end(),
                            [](const Box& b) { return b.type == fourCc("chpl"); }),
              1);
    // Starts are stored, not durations: 0, then 0x989680 = 10000000 for 1 s twice, since B has no
    // length and C starts at the same time.
    EXPECT_EQ(bytesOfBox(*udta.child(fourCc("chpl"))),
              fromHex("00000031 6368706C 01000000 00 00000003"
                      "0000000000000000 01 41  0000000000989680 01 42  0000000000989680 03 43C3A9"));

    // Read back from the samples waiting for the save.
    ReadResult back = readChapters(file.get());
    // The Nero list holds the new chapters too, so the kind is what shows that the track was read.
    EXPECT_EQ(back.kind, MP4ChapterTypeQt);
    EXPECT_EQ(back.chapters, chapters);
}

TEST_F(ChapterWriting, lengthsBeyond32BitsUse64BitHeaders) {
    // A movie of 5,000,000 s (mvhd version 1) given 11,294,967 s of chapters;
    // a single chapter is at most UINT32_MAX ms, one stts delta.
    FileSpec spec;
    // At 1000 units a second this is over UINT32_MAX, so the file starts out with a version 1
    // mvhd.
    spec.movieDuration = 5000000000ull;
    auto file = model(spec);
    ASSERT_EQ(file->moov.child(fourCc("mvhd"))->payload[0], 1);
    // The third duration doesn't fit the 32-bit stts delta and is lowered to 4294967295; wrapping
    // would give 705032704 instead.
    const std::vector<Chapter> chapters = {{"a", 3000000000ull}, {"b", 3000000000ull}, {"c", 5000000000ull}};
    EXPECT_EQ(writeChapters(file.get(), chapters), MP4ChapterTypeAny);
    const uint64_t total = 6000000000ull + 0xFFFFFFFFull;

    ASSERT_NE(trakWithId(file->moov, 2), nullptr);
    Box& trak = *trakWithId(file->moov, 2);
    const mp4::PayloadBytes& tkhd = trak.child(fourCc("tkhd"))->payload;
    // Version 1 is 12 bytes longer than version 0, because three fields grow from 4 to 8 bytes.
    // The duration moves to offset 28, after two 64-bit times, the track ID and a reserved word.
    ASSERT_EQ(tkhd.size(), 96u);
    EXPECT_EQ(readBe32(tkhd.data()), 0x0100000Eu);
    EXPECT_EQ(readBe64(tkhd.data() + 28), total);
    const mp4::PayloadBytes& mdhd = trak.find({fourCc("mdia"), fourCc("mdhd")})->payload;
    ASSERT_EQ(mdhd.size(), 36u);
    EXPECT_EQ(readBe32(mdhd.data() + 20), 1000u);
    EXPECT_EQ(readBe64(mdhd.data() + 24), total);
    const mp4::PayloadBytes& mvhd = file->moov.child(fourCc("mvhd"))->payload;
    EXPECT_EQ(readBe64(mvhd.data() + 24), total);
    EXPECT_EQ(readBe32(mvhd.data() + 108), 3u);

    EXPECT_EQ(readChapters(file.get()).chapters,
              (std::vector<Chapter>{{"a", 3000000000ull}, {"b", 3000000000ull}, {"c", 0xFFFFFFFFull}}));
}

TEST_F(ChapterWriting, aVersion0MovieHeaderWidensForChaptersBeyond32Bits) {
    // 3 s movie (mvhd version 0, time scale 1000) given 5,000,000 s of chapters.
    auto file = model(FileSpec{});
    const mp4::PayloadBytes before = file->moov.child(fourCc("mvhd"))->payload;
    ASSERT_EQ(before[0], 0);
    const std::vector<Chapter> chapters = {{"a", 3000000000ull}, {"b", 2000000000ull}};
    EXPECT_EQ(writeChapters(file.get(), chapters), MP4ChapterTypeAny);

    const mp4::PayloadBytes& mvhd = file->moov.child(fourCc("mvhd"))->payload;
    ASSERT_EQ(mvhd.size(), before.size() + 12);
    EXPECT_EQ(mvhd[0], 1);
    EXPECT_EQ(readBe64(mvhd.data() + 4), readBe32(before.data() + 4));   // creation time
    EXPECT_EQ(readBe64(mvhd.data() + 12), readBe32(before.data() + 8));  // modification time
    EXPECT_EQ(readBe32(mvhd.data() + 20), 1000u);
    EXPECT_EQ(readBe64(mvhd.data() + 24), 5000000000ull);
    // What follows the duration is unchanged: from offset 32 in version 1 and 20 in version 0, up
    // to the last 4 bytes. Those hold the next track ID, which the new track with ID 2 raises to
    // 3.
    EXPECT_EQ(Bytes(mvhd.begin() + 32, mvhd.end() - 4), Bytes(before.begin() + 20, before.end() - 4));
    EXPECT_EQ(readBe32(mvhd.data() + mvhd.size() - 4), 3u);
}

TEST_F(ChapterWriting, replacingRemovesTheOldTrackAndOnlyItsChapterReferences) {
    auto file = model(ffmpegStyleFile());
    ASSERT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2, 3}));
    const std::vector<Chapter> chapters = {{"New", 3000}};
    EXPECT_EQ(writeChapters(file.get(), chapters), MP4ChapterTypeAny);

    // The new track takes the old one's ID. Audio keeps its sync reference
    // beside the chapter reference; both enabled tracks refer to the track.
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2, 3}));
    // Both reference types share one tref of 8 + 12 + 12 = 32 bytes; the sync entry keeps its
    // place and the chap entry follows.
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000020 74726566 0000000C 73796E63 00000002 0000000C 63686170 00000003"));
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 2)->child(fourCc("tref"))),
              fromHex("00000014 74726566 0000000C 63686170 00000003"));
    EXPECT_EQ(readChapters(file.get()).chapters, chapters);
    EXPECT_EQ(readChapters(file.get(), MP4ChapterTypeNero).chapters, chapters);

    // A second call before the save replaces the first one's pending track.
    const std::vector<Chapter> again = {{"Again", 1000}, {"And", 2000}};
    EXPECT_EQ(writeChapters(file.get(), again), MP4ChapterTypeAny);
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(file->chapterTrackId, 3u);
    // Each sample has a 2-byte length and 12 bytes after the title, and the titles have 5 and 3
    // bytes: 36 in all. The first call's sample must not be among them.
    EXPECT_EQ(file->chapterSamples.size(), 2u * (2 + 12) + 5 + 3);
    EXPECT_EQ(readChapters(file.get()).chapters, again);

    // Removing them all leaves the save no samples to write.
    EXPECT_EQ(writeChapters(file.get(), {}), MP4ChapterTypeNone);
    EXPECT_TRUE(file->chapterSamples.empty());
    EXPECT_EQ(file->chapterTrackId, 0u);
}

// Track queries asked before and after a chapter write on the same handle.
TEST_F(ChapterWriting, trackQueriesFollowTheChapterTrack) {
    auto file = model(ffmpegStyleFile());
    // Lists tracks as the public calls see them, by index, then ID, then type. A null type becomes
    // a question mark, because a string can't be joined with a null pointer.
    auto queried = [&] {
        std::vector<std::string> tracks;
        const uint32_t count = MP4GetNumberOfTracks(file.get(), nullptr, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const MP4TrackId id = MP4FindTrackId(file.get(), uint16_t(i), nullptr, 0);
            const char* type = MP4GetTrackType(file.get(), id);
            tracks.push_back(std::to_string(id) + (type ? type : "?"));
        }
        return tracks;
    };
    EXPECT_EQ(queried(), (std::vector<std::string>{"1soun", "2vide", "3text"}));
    // Asked before the write on purpose: an answer kept from this call would show as stale below.
    EXPECT_EQ(MP4GetTrackDuration(file.get(), 3), 3000u);
    EXPECT_EQ(writeChapters(file.get(), {{"New", 2500}}), MP4ChapterTypeAny);
    EXPECT_EQ(queried(), (std::vector<std::string>{"1soun", "2vide", "3text"}));
    EXPECT_EQ(MP4GetTrackTimeScale(file.get(), 3), 1000u);
    EXPECT_EQ(MP4GetTrackDuration(file.get(), 3), 2500u);
    EXPECT_EQ(writeChapters(file.get(), {}), MP4ChapterTypeNone);
    EXPECT_EQ(queried(), (std::vector<std::string>{"1soun", "2vide"}));
}

TEST_F(ChapterWriting, emptyListRemovesBothKinds) {
    auto file = model(ffmpegStyleFile());
    EXPECT_EQ(writeChapters(file.get(), {}), MP4ChapterTypeNone);
    EXPECT_TRUE(file->modified);
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(file->moov.find({fourCc("udta"), fourCc("chpl")}), nullptr);
    // The tref is kept for its sync entry, without an empty chap beside it.
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000014 74726566 0000000C 73796E63 00000002"));
    EXPECT_EQ(readChapters(file.get()).kind, MP4ChapterTypeNone);

    // Nothing to remove: nothing changes, so the save has nothing to write.
    auto plain = model(FileSpec{});
    // The bytes are compared as well as the flag, so a change made without setting modified is
    // also noticed.
    Bytes before = bytesOfBox(plain->moov);
    EXPECT_EQ(writeChapters(plain.get(), {}), MP4ChapterTypeNone);
    EXPECT_FALSE(plain->modified);
    EXPECT_EQ(bytesOfBox(plain->moov), before);
}

TEST_F(ChapterWriting, referencesToTracksThatDoNotExistAreDropped) {
    FileSpec spec;
    // Neither ID has a track, and the audio track's own is 1, so the new track can take ID 2.
    spec.tracks[0].extraTrakChildren = {trefChap({7, 9})};
    auto file = model(spec);
    EXPECT_EQ(writeChapters(file.get(), {{"x", 10}}), MP4ChapterTypeAny);
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000014 74726566 0000000C 63686170 00000002"));
}

TEST_F(ChapterWriting, chapterReferencesToOtherKindsOfTrackStay) {
    // A video track of chapter pictures (ID 2, not enabled) beside the text track (ID 3).
    FileSpec spec;
    spec.tracks = {TrackSpec{}, TrackSpec{}};
    spec.tracks[1].handler = "vide";
    spec.tracks[1].id = 2;
    spec.tracks[1].tkhdFlags = 6;
    spec.tracks[0].extraTrakChildren = {trefChap({2})};
    spec.qtChapters = {{"old", 3000}};
    auto file = model(spec);
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000018 74726566 00000010 63686170 00000002 00000003"));
    EXPECT_EQ(writeChapters(file.get(), {{"new", 3000}}), MP4ChapterTypeAny);
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2, 3}));
    // The new track's reference is put first and the pictures' stays after it, so the order
    // changes from 2, 3 to 3, 2.
    EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, 1)->child(fourCc("tref"))),
              fromHex("00000018 74726566 00000010 63686170 00000003 00000002"));
    // The picture track is not enabled and is chapter data itself, so it gets no reference to the
    // new track.
    EXPECT_EQ(trakWithId(file->moov, 2)->child(fourCc("tref")), nullptr);
    EXPECT_EQ(readChapters(file.get()).chapters, (std::vector<Chapter>{{"new", 3000}}));
}

TEST_F(ChapterWriting, aTrackListedOnlyByTheReplacedChapterTrackRefersToTheNewOne) {
    // Audio (ID 1) and video (ID 2), both enabled; the old chapter track
    // (ID 3) lists the video in a `tref/chap` of its own. With the old track
    // gone nothing makes the video chapter data, so both refer to the new one.
    FileSpec spec;
    spec.tracks = {TrackSpec{}, TrackSpec{}};
    spec.tracks[1].handler = "vide";
    spec.tracks[1].id = 2;
    spec.tracks[0].extraTrakChildren = {trefChap({3})};
    TrackSpec oldChapters = qtChapterTrack(3, {{"old", 3000}});
    // This reference goes away with its track, so it must not count when the referrers of the new
    // track are chosen.
    oldChapters.extraTrakChildren = {trefChap({2})};
    spec.tracks.push_back(oldChapters);
    auto file = model(spec);
    EXPECT_EQ(writeChapters(file.get(), {{"new", 3000}}), MP4ChapterTypeAny);
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1, 2, 3}));
    // Exactly one ID each: the reference to the new track, with no entry doubled for the audio,
    // which already had ID 3.
    for (uint32_t referrer : {1u, 2u})
        EXPECT_EQ(mp4::readChapterReferences(*trakWithId(file->moov, referrer)), std::vector<uint32_t>{3})
            << referrer;
    EXPECT_EQ(readChapters(file.get()).chapters, (std::vector<Chapter>{{"new", 3000}}));
}

TEST_F(ChapterWriting, withoutAudioOrVideoOnlyTheNeroListIsWritten) {
    FileSpec spec;
    // Neither audio nor video, so no track may refer to the chapters and no chapter track is made.
    spec.tracks[0].handler = "hint";
    spec.noUdta = true;
    auto file = model(spec);
    // Any was asked for, but the result names what was written.
    EXPECT_EQ(writeChapters(file.get(), {{"only", 500}}), MP4ChapterTypeNero);
    EXPECT_EQ(trackIds(file->moov), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(file->chapterSamples.empty());
    EXPECT_EQ(childTypes(file->moov).back(), "udta");  // created for the list
    EXPECT_EQ(readChapters(file.get()).kind, MP4ChapterTypeNero);
    EXPECT_EQ(writeChapters(file.get(), {{"only", 500}}, MP4ChapterTypeQt), MP4ChapterTypeNone);
}

TEST_F(ChapterWriting, oneKindAloneLeavesTheOther) {
    auto qtOnly = model(ffmpegStyleFile());
    EXPECT_EQ(writeChapters(qtOnly.get(), {{"Q", 100}}, MP4ChapterTypeQt), MP4ChapterTypeQt);
    EXPECT_EQ(readChapters(qtOnly.get(), MP4ChapterTypeQt).chapters, (std::vector<Chapter>{{"Q", 100}}));
    EXPECT_EQ(readChapters(qtOnly.get(), MP4ChapterTypeNero).chapters,
              (std::vector<Chapter>{{"Old one", 1000}, {"Old two", 2000}}));

    auto neroOnly = model(ffmpegStyleFile());
    EXPECT_EQ(writeChapters(neroOnly.get(), {{"N", 100}}, MP4ChapterTypeNero), MP4ChapterTypeNero);
    // The Nero list holds starts only, so the 100 ms given are lost and the single chapter reads
    // as the whole 3 s. The track above keeps 100, as it stores durations.
    EXPECT_EQ(readChapters(neroOnly.get(), MP4ChapterTypeNero).chapters, (std::vector<Chapter>{{"N", 3000}}));
    EXPECT_EQ(readChapters(neroOnly.get(), MP4ChapterTypeQt).chapters,
              (std::vector<Chapter>{{"Old one", 1000}, {"Old two", 2000}}));
}

// Nero titles have a one-byte length, at most 255, and 255 chapters are kept; the track takes all
// 300 and cuts titles at 1023 bytes. Both cuts fall back to a character boundary.
TEST_F(ChapterWriting, eachKindCutsToItsOwnLimits) {
    std::vector<Chapter> chapters;
    for (int i = 0; i < 300; ++i) chapters.push_back({"c" + std::to_string(i), 10});
    chapters[0].title = std::string(254, 'n') + "\xC3\xA9";  // 256 bytes: é straddles 255
    // Titles that fill the whole 1024-byte field, without a NUL: € straddles byte 1023.
    chapters[1].title = std::string(1021, 'q') + "\xE2\x82\xAC";
    // writeChapters copies 1024 bytes, so the z never reaches the library and this title gives the
    // same result as the one before.
    chapters[2].title = std::string(1021, 'q') + "\xE2\x82\xAC" + "z";
    auto file = model(FileSpec{});
    EXPECT_EQ(writeChapters(file.get(), chapters), MP4ChapterTypeAny);

    std::vector<Chapter> qt = readChapters(file.get(), MP4ChapterTypeQt).chapters;
    ASSERT_EQ(qt.size(), 300u);
    EXPECT_EQ(qt[0].title, chapters[0].title);
    EXPECT_EQ(qt[1].title, std::string(1021, 'q'));
    EXPECT_EQ(qt[2].title, std::string(1021, 'q'));
    EXPECT_EQ(qt[299].title, "c299");

    std::vector<Chapter> nero = readChapters(file.get(), MP4ChapterTypeNero).chapters;
    ASSERT_EQ(nero.size(), 255u);
    EXPECT_EQ(nero[0].title, std::string(254, 'n'));
    EXPECT_EQ(nero[1].title, std::string(255, 'q'));
    EXPECT_EQ(nero[254].title, "c254");
    EXPECT_EQ(file->moov.find({fourCc("udta"), fourCc("chpl")})->payload[8], 255);  // the count's last byte
}

// The model is writable until near the end, so the calls before that are refused for their
// arguments alone.
TEST_F(ChapterWriting, badArgumentsChangeNothing) {
    auto file = model(ffmpegStyleFile());
    Bytes before = bytesOfBox(file->moov);
    EXPECT_EQ(MP4SetChapters(file.get(), nullptr, 2, MP4ChapterTypeAny), MP4ChapterTypeNone);
    EXPECT_EQ(writeChapters(file.get(), {{"x", 1}}, MP4ChapterTypeNone), MP4ChapterTypeNone);
    EXPECT_EQ(writeChapters(nullptr, {{"x", 1}}), MP4ChapterTypeNone);
    file->writable = false;  // as MP4Read opens it
    EXPECT_EQ(writeChapters(file.get(), {{"x", 1}}), MP4ChapterTypeNone);
    EXPECT_EQ(bytesOfBox(file->moov), before);
    EXPECT_FALSE(file->modified);
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

// A form that already holds the list stays byte for byte; only a form that
// differs is replaced, and a replaced chapter track keeps its ID.
TEST_F(ChapterWriting, theListTheFileHoldsIsNotWrittenAgain) {
    const std::vector<Chapter> same = {{"Old one", 1000}, {"Old two", 2000}};
    {
        auto file = model(ffmpegStyleFile());
        const Bytes before = bytesOfBox(file->moov);
        // The call still reports the kind as set, though nothing is written.
        EXPECT_EQ(writeChapters(file.get(), same), MP4ChapterTypeAny);
        EXPECT_EQ(writeChapters(file.get(), same, MP4ChapterTypeQt), MP4ChapterTypeQt);
        EXPECT_EQ(writeChapters(file.get(), same, MP4ChapterTypeNero), MP4ChapterTypeNero);
        EXPECT_FALSE(file->modified);
        EXPECT_EQ(bytesOfBox(file->moov), before);
    }
    // Each file differs from the standard one in a single point, and the flags say which form has
    // to survive byte for byte.
    struct DifferCase {
        const char* what;
        FileSpec spec;
        bool trackKept;
        bool neroKept;
        // The ID the chapter track has before the write and must have after it, replaced or not.
        uint32_t chapterTrackId = 3;
    };
    FileSpec otherNero = ffmpegStyleFile();
    otherNero.neroChapters = {{0, "Old one"}, {10000000, "Renamed"}};
    FileSpec versionZeroNero = ffmpegStyleFile();
    versionZeroNero.neroChapters.clear();
    // Version 0 reads as the same chapters, which is enough for the list to be kept as it is.
    versionZeroNero.extraUdtaChildren = {chpl({{0, "Old one"}, {10000000, "Old two"}}, 0)};
    FileSpec videoNotReferring = ffmpegStyleFile();
    // The list in the track is the same, but an enabled video track without the reference is
    // enough to have the track written again.
    videoNotReferring.chapterReferrers = {1};
    FileSpec lateNeroStart = ffmpegStyleFile();
    // Read back, this gives the same 1000 and 2000 ms, because durations count from 0; the stored
    // start of 500 ms is what makes it differ.
    lateNeroStart.neroChapters = {{5000000, "Old one"}, {10000000, "Old two"}};
    FileSpec secondChapterTrack = ffmpegStyleFile();
    secondChapterTrack.tracks.push_back(qtChapterTrack(9, {{"Stray", 3000}}));
    // The video now refers to the stray text track as well, so there are two chapter tracks and
    // the one holding the right list can't simply be left alone.
    secondChapterTrack.tracks[1].extraTrakChildren = {trefChap({9})};
    const DifferCase cases[] = {
        {"another Nero title", otherNero, true, false},
        {"a version 0 Nero list", versionZeroNero, true, true},
        {"an enabled track without the reference", videoNotReferring, false, true},
        {"a Nero list starting after 0", lateNeroStart, true, false},
        {"a second chapter track", secondChapterTrack, false, true, 10},  // after the stray ID 9
    };
    for (const DifferCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = model(c.spec);
        ASSERT_NE(trakWithId(file->moov, c.chapterTrackId), nullptr);
        const Bytes chapterTrak = bytesOfBox(*trakWithId(file->moov, c.chapterTrackId));
        const Bytes udta = bytesOfBox(*file->moov.child(fourCc("udta")));
        EXPECT_EQ(writeChapters(file.get(), same), MP4ChapterTypeAny);
        EXPECT_EQ(file->modified, !c.trackKept || !c.neroKept);
        ASSERT_NE(trakWithId(file->moov, c.chapterTrackId), nullptr);
        // A replaced track is found under the same ID, so only its bytes tell the two outcomes
        // apart.
        EXPECT_EQ(bytesOfBox(*trakWithId(file->moov, c.chapterTrackId)) == chapterTrak, c.trackKept);
        EXPECT_EQ(bytesOfBox(*file->moov.child(fourCc("udta"))) == udta, c.neroKept);
        // Samples wait for the save only when the track was written anew.
        EXPECT_EQ(file->chapterSamples.empty(), c.trackKept);
        EXPECT_EQ(readChapters(file.get(), MP4ChapterTypeQt).chapters, same);
        EXPECT_EQ(readChapters(file.get(), MP4ChapterTypeNero).chapters, same);
        // Whether kept or replaced, the track ends up with both enabled media tracks referring to
        // it.
        for (uint32_t referrer : {1u, 2u}) {
            std::vector<uint32_t> ids = mp4::readChapterReferences(*trakWithId(file->moov, referrer));
            EXPECT_NE(std::find(ids.begin(), ids.end(), c.chapterTrackId), ids.end()) << referrer;
        }
    }
}

}  // namespace
}  // namespace zel::test
