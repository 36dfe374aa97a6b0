/*
 * Builds a chapter track in memory as a `trak` box tree plus its sample bytes; nothing is written
 * to a file here. One pass over the chapters appends the samples and collects their sizes and
 * durations, and the sample tables are made from those lists. The boxes are then nested from
 * `stbl` outwards, because each parent takes its finished children by move. The media duration is
 * the sum of the stored durations, so that pass has to end before `mdhd` is made.
 */
#include "mp4/chapters/chapter_track_writer.h"

#include <ctime>

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kChapterTimeScale = 1000;            // chapter samples are timed in ms
// Bits 0x2, 0x4 and 0x8 are set; 0x1, the enabled flag, stays clear.
constexpr uint32_t kTrackInMovieAndPreview = 0x00000E;  // tkhd flags: not enabled
// Each letter takes five bits, as its place in the alphabet: u 21, n 14, d 4, so 21 * 1024 + 14 *
// 32 + 4 = 0x55C4.
constexpr uint16_t kLanguageUndetermined = 0x55C4;      // `und`, packed ISO 639-2
// 66 years with 17 leap days: 24107 days of 86400 seconds.
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800;

void appendZeros(Bytes& out, size_t count) {
    out.insert(out.end(), count, 0);
}

// Unity matrix in 16.16 / 2.30 fixed point.
void appendUnityMatrix(Bytes& out) {
    // The last value is 1.0 in 2.30, hence 0x40000000; the other two ones are 1.0 in 16.16.
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix) appendU32(out, value);
}

// Version 0 with 32-bit times and duration, version 1 when a value needs 64 bits.
Box trackHeader(uint32_t trackId, uint64_t movieDuration, uint64_t creationTime) {
    // The version covers the whole box, so one value past 32 bits widens both times and the
    // duration together. Creation times reach that point in 2040.
    bool wide = movieDuration > UINT32_MAX || creationTime > UINT32_MAX;
    Bytes body;
    // The version is the top byte and the flags the lower three, so a wide header starts with
    // 0x0100000E.
    appendU32(body, (wide ? 1u << 24 : 0) | kTrackInMovieAndPreview);
    // Written twice: creation time, then modification time.
    for (int i = 0; i < 2; ++i)
        wide ? appendU64(body, creationTime) : appendU32(body, uint32_t(creationTime));
    appendU32(body, trackId);
    appendZeros(body, 4);
    // In the movie's time scale, unlike the duration in `mdhd`, which is in the track's own.
    wide ? appendU64(body, movieDuration) : appendU32(body, uint32_t(movieDuration));
    appendZeros(body, 8);
    appendZeros(body, 2 + 2 + 2 + 2);  // layer, alternate group, volume, reserved
    appendUnityMatrix(body);
    appendZeros(body, 4 + 4);  // width, height
    return Box::leaf(fourCc("tkhd"), std::move(body));
}

// With a time scale of 1000 the duration in ms is stored unconverted. The version is chosen as in
// trackHeader, but from this box's own values, so the two headers may differ in version.
Box mediaHeader(uint64_t durationMs, uint64_t creationTime) {
    bool wide = durationMs > UINT32_MAX || creationTime > UINT32_MAX;
    Bytes body;
    appendU32(body, wide ? 1u << 24 : 0);
    for (int i = 0; i < 2; ++i)
        wide ? appendU64(body, creationTime) : appendU32(body, uint32_t(creationTime));
    appendU32(body, kChapterTimeScale);
    wide ? appendU64(body, durationMs) : appendU32(body, uint32_t(durationMs));
    appendU16(body, kLanguageUndetermined);
    appendZeros(body, 2);
    return Box::leaf(fourCc("mdhd"), std::move(body));
}

Box handler() {
    Bytes body;
    appendZeros(body, 8);  // version/flags, pre-defined
    // findChapterTrack accepts only text tracks, so this type is what lets the track be found
    // again.
    appendU32(body, fourCc("text"));
    appendZeros(body, 12 + 1);  // reserved, empty name
    return Box::leaf(fourCc("hdlr"), std::move(body));
}

// `gmhd`: `gmin` (graphics mode copy, op color gray) and the QuickTime `text` media header.
Box baseMediaHeader() {
    Bytes gmin;
    appendU32(gmin, 0);
    appendU16(gmin, 0x0040);
    for (int i = 0; i < 3; ++i) appendU16(gmin, 0x8000);
    appendZeros(gmin, 2 + 2);  // balance, reserved
    Bytes text;
    appendUnityMatrix(text);
    Box gmhd = Box::container(fourCc("gmhd"));
    gmhd.children.push_back(Box::leaf(fourCc("gmin"), std::move(gmin)));
    gmhd.children.push_back(Box::leaf(fourCc("text"), std::move(text)));
    return gmhd;
}

// `dinf/dref` with one `url ` entry of flags 1: the media is in this file.
Box dataInformation() {
    Bytes dref;
    appendU32(dref, 0);
    appendU32(dref, 1);
    // The entry's own size: 4 bytes of size, 4 of type, 4 of version and flags. With flag 1 no
    // location string follows.
    appendU32(dref, 12);
    appendU32(dref, fourCc("url "));
    appendU32(dref, 1);
    Box dinf = Box::container(fourCc("dinf"));
    dinf.children.push_back(Box::leaf(fourCc("dref"), std::move(dref)));
    return dinf;
}

// `stsd` with one QuickTime `text` sample entry (59 bytes).
Box sampleDescription() {
    Bytes entry;
    appendZeros(entry, 6);
    // Counted from 1: the single `url ` entry that dataInformation writes.
    appendU16(entry, 1);        // data reference index
    appendU32(entry, 1);        // display flags
    appendU32(entry, 1);        // justification
    appendZeros(entry, 6);      // background color
    appendZeros(entry, 8);      // default text box
    appendZeros(entry, 8);      // reserved
    appendZeros(entry, 2 + 2);  // font number, font face
    appendZeros(entry, 3);      // reserved
    appendZeros(entry, 6);      // foreground color
    Bytes body;
    appendU32(body, 0);
    appendU32(body, 1);
    // The size counts its own 8-byte header: 8 + 51 = 59.
    appendU32(body, uint32_t(8 + entry.size()));
    appendU32(body, fourCc("text"));
    body.insert(body.end(), entry.begin(), entry.end());
    return Box::leaf(fourCc("stsd"), std::move(body));
}

// Run-length codes the durations: 5000, 5000, 3000 become the pairs (2, 5000) and (1, 3000). The
// runs are gathered apart from the body because their count has to come before them. An empty list
// gives a count of 0.
Box timeToSample(const std::vector<uint32_t>& deltas) {
    Bytes runs;
    uint32_t runCount = 0;
    for (size_t i = 0; i < deltas.size();) {
        size_t end = i;
        while (end < deltas.size() && deltas[end] == deltas[i] && end - i < UINT32_MAX) ++end;
        appendU32(runs, uint32_t(end - i));
        appendU32(runs, deltas[i]);
        ++runCount;
        i = end;
    }
    Bytes body;
    appendU32(body, 0);
    appendU32(body, runCount);
    body.insert(body.end(), runs.begin(), runs.end());
    return Box::leaf(fourCc("stts"), std::move(body));
}

Box sampleSizes(const std::vector<uint32_t>& sizes) {
    Bytes body;
    appendU32(body, 0);
    appendU32(body, 0);  // sizes differ: one entry each
    appendU32(body, uint32_t(sizes.size()));
    for (uint32_t size : sizes) appendU32(body, size);
    return Box::leaf(fourCc("stsz"), std::move(body));
}

// One chunk holding every sample, at offset 0 of the chapter samples.
Box sampleToChunk(size_t sampleCount) {
    Bytes body;
    appendU32(body, 0);
    appendU32(body, 1);
    // The entry reads: from chunk 1 on, sampleCount samples per chunk, sample description 1.
    // Chunks and descriptions count from 1.
    appendU32(body, 1);
    appendU32(body, uint32_t(sampleCount));
    appendU32(body, 1);
    return Box::leaf(fourCc("stsc"), std::move(body));
}

// While the samples wait for a save, SampleSource reads them by this relative offset, so 0 is
// already right for the queued bytes.
Box chunkOffsets() {
    Bytes body;
    appendU32(body, 0);
    appendU32(body, 1);
    appendU32(body, 0);
    return Box::leaf(fourCc("stco"), std::move(body));
}

// A sample: u16 title length, the title, and the `encd` box naming the
// text encoding (0x00000100: UTF-8).
void appendSample(Bytes& samples, const std::string& title) {
    // The length fits in 16 bits because titles are at most kMaxChapterTitleBytes. It counts the
    // title alone, which is how a reader tells it from the `encd` box behind it.
    appendU16(samples, uint16_t(title.size()));
    samples.insert(samples.end(), title.begin(), title.end());
    const uint8_t encd[12] = {0, 0, 0, 12, 'e', 'n', 'c', 'd', 0, 0, 1, 0};
    samples.insert(samples.end(), encd, encd + sizeof encd);
}

}  // namespace

ChapterTrack buildChapterTrack(const ChapterList& chapters, uint32_t trackId, uint64_t movieDuration,
                               uint64_t creationTime) {
    ChapterTrack track;
    std::vector<uint32_t> deltas;
    std::vector<uint32_t> sizes;
    deltas.reserve(chapters.size());
    sizes.reserve(chapters.size());
    for (const ChapterMark& chapter : chapters) {
        size_t before = track.samples.size();
        appendSample(track.samples, chapter.title);
        // The whole sample counts, not just the title: a 5-byte title gives 2 + 5 + 12 = 19.
        sizes.push_back(uint32_t(track.samples.size() - before));
        // An `stts` duration has 32 bits, so a chapter longer than about 49.7 days is cut to
        // UINT32_MAX instead of wrapping to a short one.
        uint32_t delta = chapter.durationMs > UINT32_MAX ? UINT32_MAX : uint32_t(chapter.durationMs);
        deltas.push_back(delta);
        // Adds the cut value, not the chapter's own, so that `mdhd` agrees with the sum of the
        // `stts` durations.
        track.durationMs += delta;
    }

    Box stbl = Box::container(fourCc("stbl"));
    stbl.children.push_back(sampleDescription());
    stbl.children.push_back(timeToSample(deltas));
    stbl.children.push_back(sampleSizes(sizes));
    stbl.children.push_back(sampleToChunk(chapters.size()));
    stbl.children.push_back(chunkOffsets());

    Box minf = Box::container(fourCc("minf"));
    minf.children.push_back(baseMediaHeader());
    minf.children.push_back(dataInformation());
    minf.children.push_back(std::move(stbl));

    Box mdia = Box::container(fourCc("mdia"));
    mdia.children.push_back(mediaHeader(track.durationMs, creationTime));
    mdia.children.push_back(handler());
    mdia.children.push_back(std::move(minf));

    track.trak = Box::container(fourCc("trak"));
    track.trak.children.push_back(trackHeader(trackId, movieDuration, creationTime));
    track.trak.children.push_back(std::move(mdia));
    return track;
}

uint64_t currentMp4Time() {
    std::time_t now = std::time(nullptr);
    // std::time gives -1 on failure; the test comes before the cast, which would turn that into a
    // huge unsigned time. 0 is stored instead.
    return now < 0 ? 0 : uint64_t(now) + kSecondsFrom1904To1970;
}

}  // namespace zel::mp4
