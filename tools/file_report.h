// What libzelmp4 reads from a file: tracks, tags, artworks and chapters,
// copied out so the file can be closed before anything is printed.
// Text is kept as the raw bytes of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zel::tool {

struct TrackReport {
    uint32_t id = 0;
    std::optional<std::string> type;   // the handler type, e.g. "soun"
    uint32_t timescale = 0;            // units per second
    std::optional<uint64_t> duration;  // in timescale units; absent when invalid
};

using NumberPair = std::pair<uint16_t, uint16_t>;  // index, total

struct TagReport {
    // Text items in the order they are reported, each with its report name.
    std::vector<std::pair<const char*, std::optional<std::string>>> texts;
    std::optional<NumberPair> track;
    std::optional<NumberPair> disk;
    std::optional<uint16_t> tempo;
    std::optional<uint16_t> genreType;
    std::optional<uint32_t> genreID;
    std::optional<uint8_t> compilation;
    std::optional<uint8_t> gapless;
};

struct ArtworkReport {
    uint32_t size = 0;  // bytes
    const char* type = "other";
    std::string sha256;        // empty unless the report was asked for digests
    uint64_t fingerprint = 0;  // imageFingerprint of the bytes; 0 unless asked for
};

// A cheap stand-in for the digest, to tell whether a written image is the
// one read back without the cost of a cryptographic hash.
uint64_t imageFingerprint(const void* data, size_t size);

struct ChapterReport {
    std::string title;
    uint64_t start = 0;     // ms: the sum of the durations before it
    uint64_t duration = 0;  // ms
};

// One value of the file's item list, in file order.
struct ItemReport {
    std::string code;                 // the four code bytes as they stand
    std::optional<std::string> name;  // "mean:name" of a freeform `----` item
    std::optional<uint32_t> type;     // the `data` type; absent without one
    uint64_t size = 0;                // payload bytes
    std::optional<std::string> text;  // the payload of a UTF-8 type
    std::string payload;              // the value's bytes, whatever its type
    std::string decoded;              // what it means, as info shows it
};

struct FileReport {
    std::vector<TrackReport> tracks;
    TagReport tags;
    std::vector<ArtworkReport> artworks;
    std::optional<std::string> chapterKind;  // "qt" or "nero"; absent without chapters
    std::vector<ChapterReport> chapters;
    // Absent when the items cannot be read.
    std::optional<std::vector<ItemReport>> items;
};

// What a report reads: a check after a save reads only what it compares.
struct ReportParts {
    bool tracks = true;
    bool digests = true;        // the SHA-256 of each cover
    bool fingerprints = false;  // the imageFingerprint of each cover
    bool chapters = true;
    bool items = true;
};

// The report of the file at path; absent when the layer cannot open it.
// Parts left out stay empty (items: absent).
std::optional<FileReport> readFileReport(const char* path, const ReportParts& parts = ReportParts());

}  // namespace zel::tool
