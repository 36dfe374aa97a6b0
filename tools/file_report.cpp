#include "file_report.h"

#include "artwork_kind.h"
#include "mp4/container.h"
#ifndef ZEL_SYSTEM_MP4V2
#include "mp4/items/item_listing.h"
#endif
#include "item_value_text.h"
#include "sha256_hex.h"

#include <cstring>
#include <memory>

namespace zel::tool {
namespace {

struct TextField {
    const char* reportName;
    const char* const MP4Tags::*field;
};

constexpr TextField kTextFields[] = {
    {"name", &MP4Tags::name},
    {"artist", &MP4Tags::artist},
    {"albumArtist", &MP4Tags::albumArtist},
    {"album", &MP4Tags::album},
    {"grouping", &MP4Tags::grouping},
    {"composer", &MP4Tags::composer},
    {"comments", &MP4Tags::comments},
    {"genre", &MP4Tags::genre},
    {"releaseDate", &MP4Tags::releaseDate},
    {"encodingTool", &MP4Tags::encodingTool},
    {"encodedBy", &MP4Tags::encodedBy},
};

struct FileCloser {
    void operator()(void* handle) const { MP4Close(static_cast<MP4FileHandle>(handle), 0); }
};
using FileHolder = std::unique_ptr<void, FileCloser>;

struct TagsFreer {
    void operator()(const MP4Tags* tags) const { MP4TagsFree(tags); }
};

template <typename T>
std::optional<T> valueOf(const T* pointer) {
    return pointer ? std::optional<T>(*pointer) : std::nullopt;
}

std::vector<TrackReport> readTracks(MP4FileHandle file) {
    std::vector<TrackReport> tracks;
    const uint32_t count = MP4GetNumberOfTracks(file, nullptr, 0);
    // MP4FindTrackId takes a 16-bit index.
    for (uint32_t index = 0; index < count && index <= UINT16_MAX; ++index) {
        TrackReport track;
        track.id = MP4FindTrackId(file, static_cast<uint16_t>(index), nullptr, 0);
        if (const char* type = MP4GetTrackType(file, track.id)) {
            track.type = type;
        }
        track.timescale = MP4GetTrackTimeScale(file, track.id);
        const MP4Duration duration = MP4GetTrackDuration(file, track.id);
        if (duration != MP4_INVALID_DURATION) {
            track.duration = duration;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

void readTags(MP4FileHandle file, TagReport& report, std::vector<ArtworkReport>& artworks,
              const ReportParts& parts) {
    const std::unique_ptr<const MP4Tags, TagsFreer> tags(MP4TagsAlloc());
    for (const TextField& text : kTextFields) {
        report.texts.emplace_back(text.reportName, std::nullopt);
    }
    if (!tags || !MP4TagsFetch(tags.get(), file)) {
        return;
    }
    for (size_t i = 0; i < report.texts.size(); ++i) {
        if (const char* value = tags.get()->*kTextFields[i].field) {
            report.texts[i].second = value;
        }
    }
    if (tags->track) {
        report.track = NumberPair(tags->track->index, tags->track->total);
    }
    if (tags->disk) {
        report.disk = NumberPair(tags->disk->index, tags->disk->total);
    }
    report.tempo = valueOf(tags->tempo);
    report.genreType = valueOf(tags->genreType);
    report.genreID = valueOf(tags->genreID);
    report.compilation = valueOf(tags->compilation);
    report.gapless = valueOf(tags->gapless);
    for (uint32_t i = 0; tags->artwork && i < tags->artworkCount; ++i) {
        const MP4TagArtwork& artwork = tags->artwork[i];
        artworks.push_back({artwork.size, artworkKind(artwork.type, artwork.data, artwork.size).name,
                            parts.digests ? sha256Hex(artwork.data, artwork.size) : std::string(),
                            parts.fingerprints ? imageFingerprint(artwork.data, artwork.size) : 0});
    }
}

void readChapters(MP4FileHandle file, FileReport& report) {
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    const MP4ChapterType kind = MP4GetChapters(file, &list, &count, MP4ChapterTypeAny);
    const std::unique_ptr<MP4Chapter_t, decltype(&MP4Free)> owner(list, MP4Free);
    if (kind == MP4ChapterTypeQt) {
        report.chapterKind = "qt";
    } else if (kind == MP4ChapterTypeNero) {
        report.chapterKind = "nero";
    }
    uint64_t start = 0;
    for (uint32_t i = 0; list && i < count; ++i) {
        const MP4Chapter_t& chapter = list[i];
        // The title field holds at most 1023 bytes and a NUL; never read past it.
        const void* nul = std::memchr(chapter.title, '\0', sizeof chapter.title);
        const size_t titleLength =
            nul ? static_cast<size_t>(static_cast<const char*>(nul) - chapter.title) : sizeof chapter.title;
        report.chapters.push_back({std::string(chapter.title, titleLength), start, chapter.duration});
        start += chapter.duration;
    }
}

#ifndef ZEL_SYSTEM_MP4V2
// `data` types whose payload is UTF-8 text: plain and sort order.
bool isUtf8Type(uint32_t type) {
    return type == 1 || type == 4;
}

std::optional<std::vector<ItemReport>> readItems(MP4FileHandle file) {
    ZelMp4ItemValue* values = nullptr;
    uint32_t count = 0;
    if (!ZelMp4GetItemValues(file, &values, &count)) {
        return std::nullopt;
    }
    const std::unique_ptr<ZelMp4ItemValue, decltype(&ZelMp4FreeItemValues)> owner(values,
                                                                                  ZelMp4FreeItemValues);
    std::vector<ItemReport> items;
    for (uint32_t i = 0; i < count; ++i) {
        const ZelMp4ItemValue& value = values[i];
        ItemReport item;
        item.code.assign(value.code, 4);
        if (value.mean || value.name) {
            item.name = std::string(value.mean ? value.mean : "") + ":" + (value.name ? value.name : "");
        }
        item.size = value.size;
        if (value.hasData) {
            item.type = value.dataType;
            item.payload.assign(reinterpret_cast<const char*>(value.payload), value.size);
            item.decoded = describeItemValue(item.code, value.dataType, item.payload);
            if (isUtf8Type(value.dataType)) {
                item.text = std::string(reinterpret_cast<const char*>(value.payload), value.size);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}
#else
std::optional<std::vector<ItemReport>> readItems(MP4FileHandle) {
    return std::nullopt;
}
#endif

}  // namespace

uint64_t imageFingerprint(const void* data, size_t size) {
    // FNV-1a over every byte.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; bytes != nullptr && i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    return hash;
}

std::optional<FileReport> readFileReport(const char* path, const ReportParts& parts) {
    const FileHolder file(MP4Read(path));
    if (!file) {
        return std::nullopt;
    }
    FileReport report;
    if (parts.tracks) {
        report.tracks = readTracks(file.get());
    }
    readTags(file.get(), report.tags, report.artworks, parts);
    if (parts.chapters) {
        readChapters(file.get(), report);
    }
    if (parts.items) {
        report.items = readItems(file.get());
    }
    return report;
}

}  // namespace zel::tool
