/*
 * Opens a media file read-only and copies what the library finds in it into a FileReport.
 * readFileReport drives the rest: the item list is copied once, and both the text and number tags
 * and the item listing are taken from that copy, while tracks, covers and chapters are asked of
 * the open handle. A track, cover or chapter that cannot be fetched is skipped, and an unreadable
 * item list leaves the tag values absent, but a failed open makes the whole report absent. The
 * handle is freed on return, so strings and payloads are copied out first.
 */
#include "file_report.h"

#include <zelmp4/zelmp4.h>

#include <cstring>
#include <memory>

#include "artwork_kind.h"
#include "item_value_text.h"
#include "sha256_hex.h"

namespace zel::tool {
namespace {

struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};
using Handle = std::unique_ptr<zelmp4_file, HandleFree>;

struct ItemFree {
    void operator()(zelmp4_item* item) const { zelmp4_buffer_free(item); }
};

// The fields of the tags part, each from the first value of the first item
// of its code (© is the byte 0xA9), whatever its data type.
struct TextField {
    const char* reportName;
    const char* code;
};

// An octal escape ends after three digits, so the letters after it stay letters; a hex escape
// would take the "a" of "\251alb" as a further digit. The order here is the order of the report's
// texts.
constexpr TextField kTextFields[] = {
    {"name", "\251nam"},        {"artist", "\251ART"},       {"albumArtist", "aART"},  {"album", "\251alb"},
    {"grouping", "\251grp"},    {"composer", "\251wrt"},     {"comments", "\251cmt"},  {"genre", "\251gen"},
    {"releaseDate", "\251day"}, {"encodingTool", "\251too"}, {"encodedBy", "\251enc"},
};

// One item as the library hands it out, copied.
struct ItemCopy {
    std::string code;
    std::optional<std::string> mean;
    std::optional<std::string> name;
    std::vector<std::pair<uint32_t, std::string>> values;  // type, payload
    uint64_t bodySize = 0;                                 // the item's bytes after its header
};

// All or nothing: one item that cannot be fetched makes the whole list absent, so a caller never
// gets a partial one.
std::optional<std::vector<ItemCopy>> copyItems(zelmp4_file* file) {
    size_t count = 0;
    if (zelmp4_item_count(file, &count) != ZELMP4_OK) {
        return std::nullopt;
    }
    std::vector<ItemCopy> items;
    for (size_t i = 0; i < count; ++i) {
        zelmp4_item* raw = nullptr;
        const int status = zelmp4_item_get(file, i, &raw);
        // Takes ownership before the status is looked at, so the early return frees the item too.
        const std::unique_ptr<zelmp4_item, ItemFree> item(raw);
        if (status != ZELMP4_OK) {
            return std::nullopt;
        }
        ItemCopy copy;
        copy.bodySize = item->body_size;
        copy.code.assign(reinterpret_cast<const char*>(item->code_bytes), 4);
        if (item->mean != nullptr) {
            copy.mean = item->mean;
        }
        if (item->name != nullptr) {
            copy.name = item->name;
        }
        for (uint32_t v = 0; v < item->value_count; ++v) {
            const zelmp4_value& value = item->values[v];
            copy.values.emplace_back(value.type, std::string(reinterpret_cast<const char*>(value.data),
                                                             static_cast<size_t>(value.data_size)));
        }
        items.push_back(std::move(copy));
    }
    return items;
}

// The first value of the first item of the code, when it holds at least
// `least` bytes; absent otherwise (as for an item with no value).
const std::string* firstValue(const std::vector<ItemCopy>& items, const char* code, size_t least) {
    for (const ItemCopy& item : items) {
        if (item.code == code) {
            // The first item of the code decides: when its value is missing or too short, a later
            // item of the same code is not tried. The pointer leads into items and holds only
            // while that vector is unchanged.
            return !item.values.empty() && item.values.front().second.size() >= least
                       ? &item.values.front().second
                       : nullptr;
        }
    }
    return nullptr;
}

// The caller makes sure that at + width lies within bytes, here through the least it gives
// firstValue; width is at most 4. The bytes 01 2C give 1 * 256 + 44 = 300.
uint32_t bigEndian(const std::string& bytes, size_t at, size_t width) {
    uint32_t number = 0;
    for (size_t i = 0; i < width; ++i) {
        // Without the cast, where char is signed, a byte from 0x80 up would widen to a negative
        // number and set the upper bits.
        number = number << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return number;
}

std::vector<TrackReport> readTracks(zelmp4_file* file) {
    std::vector<TrackReport> tracks;
    size_t count = 0;
    zelmp4_track_count(file, &count);
    for (size_t index = 0; index < count; ++index) {
        zelmp4_track track{};
        track.size = sizeof track;
        if (zelmp4_track_get(file, index, &track) != ZELMP4_OK) {
            continue;
        }
        // strnlen stops at four bytes, so a handler that fills them all needs no NUL after it.
        tracks.push_back({track.id, std::string(track.handler, strnlen(track.handler, 4)), track.time_scale,
                          track.media_duration});
    }
    return tracks;
}

void readTags(const std::vector<ItemCopy>& items, zelmp4_file* file, TagReport& report,
              std::vector<ArtworkReport>& artworks, const ReportParts& parts) {
    for (const TextField& field : kTextFields) {
        // With a least of 0 an empty value still counts: it is reported as "", and absent is left
        // for a field with no value.
        const std::string* value = firstValue(items, field.code, 0);
        // The text ends at its first NUL, as a C string does.
        report.texts.emplace_back(field.reportName,
                                  value ? std::optional<std::string>(value->c_str()) : std::nullopt);
    }
    // The two numbers follow two bytes that are skipped: 00 00 00 03 00 0C gives track 3 of 12. A
    // value longer than six bytes passes too, its tail unread.
    if (const std::string* track = firstValue(items, "trkn", 6)) {
        report.track = NumberPair(bigEndian(*track, 2, 2), bigEndian(*track, 4, 2));
    }
    if (const std::string* disk = firstValue(items, "disk", 6)) {
        report.disk = NumberPair(bigEndian(*disk, 2, 2), bigEndian(*disk, 4, 2));
    }
    if (const std::string* tempo = firstValue(items, "tmpo", 2)) {
        report.tempo = static_cast<uint16_t>(bigEndian(*tempo, 0, 2));
    }
    if (const std::string* genre = firstValue(items, "gnre", 2)) {
        report.genreType = static_cast<uint16_t>(bigEndian(*genre, 0, 2));
    }
    if (const std::string* store = firstValue(items, "geID", 4)) {
        report.genreID = bigEndian(*store, 0, 4);
    }
    if (const std::string* flag = firstValue(items, "cpil", 1)) {
        report.compilation = static_cast<uint8_t>((*flag)[0]);
    }
    if (const std::string* flag = firstValue(items, "pgap", 1)) {
        report.gapless = static_cast<uint8_t>((*flag)[0]);
    }
    size_t covers = 0;
    zelmp4_cover_count(file, &covers);
    for (size_t i = 0; i < covers; ++i) {
        void* data = nullptr;
        size_t size = 0;
        int format = 0;
        if (zelmp4_cover_get(file, i, &data, &size, &format) == ZELMP4_OK) {
            artworks.push_back({static_cast<uint32_t>(size), artworkKind(format, data, size).name,
                                parts.digests ? sha256Hex(data, size) : std::string(),
                                parts.fingerprints ? imageFingerprint(data, size) : 0});
        }
        zelmp4_buffer_free(data);
    }
}

void readChapters(zelmp4_file* file, FileReport& report) {
    size_t count = 0;
    int found = 0;
    if (zelmp4_chapter_count(file, ZELMP4_CHAPTERS_ANY, &count, &found) != ZELMP4_OK) {
        return;
    }
    if (found == ZELMP4_CHAPTERS_QT) {
        report.chapterKind = "qt";
    } else if (found == ZELMP4_CHAPTERS_NERO) {
        report.chapterKind = "nero";
    }
    for (size_t i = 0; i < count; ++i) {
        zelmp4_chapter* chapter = nullptr;
        if (zelmp4_chapter_get(file, ZELMP4_CHAPTERS_ANY, i, &chapter) == ZELMP4_OK) {
            report.chapters.push_back({std::string(chapter->title, chapter->title_length), chapter->start_ms,
                                       chapter->duration_ms});
        }
        zelmp4_buffer_free(chapter);
    }
}

// `data` types whose payload is UTF-8 text: plain and sort order.
bool isUtf8Type(uint32_t type) {
    return type == 1 || type == 4;
}

// An item with three values gives three entries that share its code and name; one without values
// still gives a single entry, with no type.
std::vector<ItemReport> listItems(const std::vector<ItemCopy>& items) {
    std::vector<ItemReport> list;
    for (const ItemCopy& copy : items) {
        ItemReport item;
        item.code = copy.code;
        if (copy.mean || copy.name) {
            // A missing half is left empty but the colon stays: a mean of "a" with no name gives
            // "a:".
            item.name = copy.mean.value_or("") + ":" + copy.name.value_or("");
        }
        if (copy.values.empty()) {
            item.size = copy.bodySize;  // no value: the item's whole body
            list.push_back(item);
            continue;
        }
        for (const auto& [type, payload] : copy.values) {
            ItemReport value = item;
            value.type = type;
            value.size = payload.size();
            value.payload = payload;
            value.decoded = describeItemValue(value.code, type, payload);
            if (isUtf8Type(type)) {
                value.text = payload;
            }
            list.push_back(std::move(value));
        }
    }
    return list;
}

}  // namespace

uint64_t imageFingerprint(const void* data, size_t size) {
    // FNV-1a over every byte.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Null data gives the starting value, the same as a size of 0.
    for (size_t i = 0; bytes != nullptr && i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    return hash;
}

std::optional<FileReport> readFileReport(const char* path, const ReportParts& parts) {
    zelmp4_file* opened = nullptr;
    const int status = zelmp4_open(path, ZELMP4_READ, nullptr, &opened);
    const Handle file(opened);
    if (status != ZELMP4_OK) {
        return std::nullopt;
    }
    FileReport report;
    if (parts.tracks) {
        report.tracks = readTracks(file.get());
    }
    // Read even when parts.items is false, since the tags are taken from the items.
    const std::optional<std::vector<ItemCopy>> items = copyItems(file.get());
    // Without items each text field is still listed by name, with no value, and the covers are
    // still read, as they come from the handle.
    readTags(items.value_or(std::vector<ItemCopy>()), file.get(), report.tags, report.artworks, parts);
    if (parts.chapters) {
        readChapters(file.get(), report);
    }
    // An empty list means that the file has no items; absent means that they were not asked for or
    // could not be read.
    if (parts.items && items) {
        report.items = listItems(*items);
    }
    return report;
}

}  // namespace zel::tool
