// Writes MP4 files box by box, for tests that need a particular layout.
//
// Two levels: BoxSpec trees serialized as they stand (with optional lying
// sizes and 64-bit headers), and FileSpec, which lays out a whole file with
// tracks, items, chapters, padding and mdat boxes, and points every chunk
// offset at the samples it wrote. Nothing here uses the library's own code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::test {

using Bytes = std::vector<uint8_t>;

// ---- byte helpers (all big-endian) ----
void appendBe16(Bytes& out, uint16_t value);
void appendBe32(Bytes& out, uint32_t value);
void appendBe64(Bytes& out, uint64_t value);
void appendBytes(Bytes& out, const Bytes& more);
void appendString(Bytes& out, std::string_view text);  // the bytes of text, no NUL
Bytes bytesOf(std::string_view text);
uint16_t readBe16(const uint8_t* p);
uint32_t readBe32(const uint8_t* p);
uint64_t readBe64(const uint8_t* p);

// ---- low level: boxes ----
struct BoxSpec {
    std::string type;  // 4 bytes, e.g. "moov" or "\xA9nam"
    Bytes body;        // written right after the header, before the children
    std::vector<BoxSpec> children;
    Bytes tail;                           // written after the children (a QuickTime udta's 4 zero bytes)
    bool largeHeader = false;             // size field 1, then a 64-bit size
    std::optional<uint64_t> claimedSize;  // written in place of the real size; 0 means "to the end"
};

BoxSpec leaf(std::string type, Bytes body = {});
BoxSpec container(std::string type, std::vector<BoxSpec> children);
// A box with 4 bytes of version and flags before its children (e.g. a full meta, stsd, dref).
BoxSpec fullContainer(std::string type, uint8_t version, uint32_t flags, std::vector<BoxSpec> children);
BoxSpec freeBox(uint64_t totalSize);  // a `free` box of exactly totalSize bytes (>= 8)

uint64_t serializedSize(const BoxSpec& box);  // the real size, ignoring claimedSize
Bytes serialize(const BoxSpec& box);
Bytes serialize(const std::vector<BoxSpec>& boxes);

// ---- standard pieces ----
BoxSpec ftyp(std::string majorBrand = "M4A ", std::vector<std::string> compatible = {"M4A ", "mp42", "isom"});
BoxSpec mvhd(uint32_t timeScale, uint64_t duration, uint32_t nextTrackId);

struct TrackSpec {
    std::string handler = "soun";  // "soun", "vide", "text", "VIDE", ...
    uint32_t timeScale = 44100;
    uint64_t duration =
        44100 * 3;  // in timeScale units; split evenly over the samples unless sampleDurations
    uint32_t id = 1;
    uint32_t sampleCount = 12;
    uint32_t sampleSize = 64;  // bytes per sample when `samples` is empty
    bool useCo64 = false;
    uint32_t samplesPerChunk = 4;               // 0: all samples in one chunk
    std::vector<Bytes> samples;                 // explicit sample bytes; overrides sampleCount/sampleSize
    std::vector<uint32_t> sampleDurations;      // explicit stts deltas, one per sample
    size_t mdatIndex = 0;                       // which media mdat holds the samples
    std::optional<BoxSpec> sampleEntry;         // replaces the default stsd entry for the handler
    std::vector<BoxSpec> extraTrakChildren;     // e.g. tref, edts; placed after tkhd
    std::vector<BoxSpec> trailingTrakChildren;  // after mdia (an iPhone's trak/meta)
    uint32_t tkhdFlags = 7;                     // 1 enabled, 2 in movie, 4 in preview
};

// The samples of a track as the builder writes them: explicit ones, or a
// pattern that depends on the track ID and the byte's position.
std::vector<Bytes> trackSamples(const TrackSpec& track);
Bytes trackMediaBytes(const TrackSpec& track);  // all samples, concatenated in order
// The stts deltas the builder writes: sampleDurations, or duration split evenly (the last takes the rest).
std::vector<uint32_t> trackSampleDurations(const TrackSpec& track);

// A trak whose chunk offsets are given (one per chunk, absolute file offsets).
BoxSpec trak(const TrackSpec& track, const std::vector<uint64_t>& chunkOffsets, uint32_t movieTimeScale);
size_t chunkCount(const TrackSpec& track);

// ---- items ----
BoxSpec dataBox(uint32_t dataType, Bytes payload);          // `data`: type, locale 0, payload
BoxSpec textItem(std::string code, std::string_view text);  // data type 1
BoxSpec dataItem(std::string code, uint32_t dataType, Bytes payload);
BoxSpec multiDataItem(std::string code, std::vector<std::pair<uint32_t, Bytes>> values);
BoxSpec trackItem(uint16_t index, uint16_t total);  // trkn
BoxSpec diskItem(uint16_t index, uint16_t total);   // disk
BoxSpec freeformItem(std::string_view mean, std::string_view name, std::string_view value);
struct CoverImage {
    uint32_t dataType = 13;  // 13 JPEG, 14 PNG, 27 BMP, 12 GIF
    Bytes bytes;
};
BoxSpec coverItem(std::vector<CoverImage> images, std::optional<std::string> trailingName = std::nullopt);
BoxSpec emptyItem(std::string code);  // an item box with no data child

BoxSpec ilst(std::vector<BoxSpec> items);
BoxSpec hdlr(std::string_view handlerType);  // 33 bytes, empty name, as taggers write for mdir
// `meta` holding children; full adds 4 bytes of version/flags before them.
BoxSpec meta(std::vector<BoxSpec> children, bool full = true);
BoxSpec udta(std::vector<BoxSpec> children);
// A QuickTime user data text box in udta (`©xyz`, `©mak`, `©mod`, `©nam`):
// u16 text length, u16 packed language (`und`), then the text.
BoxSpec quickTimeText(std::string code, std::string_view text);
// An Android-style moov/meta: not full, hdlr mdta, keys, ilst indexed by key number.
BoxSpec androidMeta(const std::vector<std::pair<std::string, std::string>>& keyValues);

// ---- chapters ----
struct NeroChapter {
    uint64_t start100ns;
    std::string title;
};
BoxSpec chpl(const std::vector<NeroChapter>& chapters, uint8_t version = 1);

struct QtChapter {
    std::string title;
    uint32_t durationMs;
};
Bytes qtChapterSample(std::string_view title);  // u16 length, title, encd box
// A `text` chapter track (time scale 1000) with the given ID.
TrackSpec qtChapterTrack(uint32_t id, const std::vector<QtChapter>& chapters);
BoxSpec trefChap(const std::vector<uint32_t>& trackIds);  // tref holding chap

// ---- whole files ----
struct FileSpec {
    std::string brand = "M4A ";
    uint32_t movieTimeScale = 1000;
    std::optional<uint64_t> movieDuration;  // default: the longest track
    std::vector<TrackSpec> tracks = {TrackSpec{}};
    std::vector<BoxSpec> items;  // ilst children, in order

    bool moovFirst = false;
    bool fullMeta = true;
    bool noUdta = false;  // no udta at all (chpl, if any, still gets one)
    bool noMeta = false;  // udta without meta
    bool noIlst = false;  // meta with hdlr only
    bool emptyUdta = false;
    bool largeHeaders = false;  // 64-bit headers on moov, udta, meta and every mdat
    bool co64 = false;          // every track uses co64

    // Sizes of `free` boxes in bytes (0: none; otherwise at least 8).
    uint32_t freeBeforeIlst = 0;  // in meta, between hdlr and ilst
    uint32_t freeAfterIlst = 0;   // in meta, after ilst
    uint32_t freeBetweenMoovAndMdat = 0;
    uint32_t freeAtEnd = 0;

    std::vector<BoxSpec> extraUdtaChildren;  // after meta (Xtra, name, ...)
    std::vector<BoxSpec> extraMoovChildren;  // at the end of moov (e.g. androidMeta)
    std::vector<BoxSpec> extraTopLevel;      // right after ftyp (e.g. uuid)

    size_t mdatCount = 1;           // media mdat boxes; tracks pick one with mdatIndex
    bool emptyMdat = false;         // an extra mdat with no data, before the media ones
    bool lastMdatSizeZero = false;  // the last mdat's size field is 0 ("to the end"); needs it last
    bool fragmented = false;        // mvex in moov; samples in moof+mdat pairs, one per track
    bool initSegment = false;       // fragmented, but the fragments are left out: no moof at all
    bool segmentIndex = false;      // fragmented: a sidx of the fragments (of the first track) before them
    bool fragmentIndex = false;     // fragmented: an mfra at the end, a tfra per track pointing at its moof
    bool lengthOnlyInFragments = false;  // fragmented: mvhd, tkhd and mdhd durations 0, as ffmpeg writes them
    std::optional<uint64_t> movieExtends;  // fragmented: an mvex/mehd with this duration (movie time scale)

    bool truncateAfterMoov = false;  // cut the file right after moov
    uint64_t truncateBytes = 0;      // then drop this many bytes from the end

    std::vector<QtChapter> qtChapters;       // adds a text track (next free ID) with tref/chap
    std::vector<uint32_t> chapterReferrers;  // tracks holding tref/chap; default: first soun/vide
    bool chapterSamplesInMediaMdat =
        false;  // chapter samples inside mdat 0 (as ffmpeg), else an mdat of their own
    std::vector<NeroChapter> neroChapters;  // adds udta/chpl
};

// Where things landed in a built file (offsets are absolute, before truncation).
struct BuiltFile {
    Bytes bytes;
    uint64_t moovOffset = 0;
    uint64_t moovSize = 0;
    std::vector<uint64_t>
        trackDataOffsets;  // first sample byte of each track, FileSpec order (+ chapter track)
};

BuiltFile buildLaidOut(const FileSpec& spec);
Bytes buildFile(const FileSpec& spec);

// ---- files on disk ----
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);  // empty when unreadable

// A fresh directory under /tmp, removed with its contents at scope exit.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;  // path() + "/" + name

private:
    std::string path_;
};

// The bytes of the first top-level moov of the file (header included), found
// by a scan of its own; empty when there is none.
Bytes liveMoovBytes(const std::string& path);

}  // namespace zel::test
