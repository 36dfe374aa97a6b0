/*
 * Reads files back without going through the module's exports, so that scenarios can compare what
 * is really on disk. Tags and durations come through the container layer, raw bytes through C
 * stdio. Each function closes its file before returning and hands back copies, so no result
 * depends on an open handle.
 */
#include "file_peek.h"

#include <cstdio>
#include <cstring>

#include "mp4/container.h"

namespace zel::win {

namespace {

// Keeps an absent tag apart from an empty one; building a std::string from a null pointer would be
// undefined behaviour.
std::optional<std::string> copyText(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

std::optional<TagSnapshot> readTags(const std::string& path) {
    MP4FileHandle file = MP4Read(path.c_str());
    if (file == MP4_INVALID_FILE_HANDLE) {
        return std::nullopt;
    }
    const MP4Tags* tags = MP4TagsAlloc();
    std::optional<TagSnapshot> snapshot;
    // The snapshot comes into being only after a successful fetch, so a failed one also gives an
    // empty result, while a file without tags gives a snapshot with empty fields.
    if (tags != nullptr && MP4TagsFetch(tags, file)) {
        snapshot.emplace();
        snapshot->name = copyText(tags->name);
        snapshot->artist = copyText(tags->artist);
        snapshot->album = copyText(tags->album);
        snapshot->albumArtist = copyText(tags->albumArtist);
        if (tags->track != nullptr) {
            snapshot->trackIndex = tags->track->index;
            snapshot->trackTotal = tags->track->total;
        }
        if (tags->tempo != nullptr) {
            snapshot->tempo = *tags->tempo;
        }
        if (tags->genreID != nullptr) {
            snapshot->genreId = *tags->genreID;
        }
        for (uint32_t i = 0; i < tags->artworkCount; ++i) {
            const auto* bytes = static_cast<const uint8_t*>(tags->artwork[i].data);
            snapshot->artwork.emplace_back(bytes, bytes + tags->artwork[i].size);
        }
    }
    if (tags != nullptr) {
        MP4TagsFree(tags);
    }
    MP4Close(file, 0);
    return snapshot;
}

uint32_t mediaDurationMs(const std::string& path) {
    MP4FileHandle file = MP4Read(path.c_str());
    if (file == MP4_INVALID_FILE_HANDLE) {
        return 0;
    }
    uint32_t durationMs = 0;
    const uint32_t trackCount = MP4GetNumberOfTracks(file, nullptr, 0);
    // The index is passed on as 16 bits; going past 0xFFFF would wrap round to the first tracks
    // again.
    for (uint32_t i = 0; i < trackCount && i <= 0xFFFF; ++i) {
        const MP4TrackId track = MP4FindTrackId(file, static_cast<uint16_t>(i), nullptr, 0);
        const char* type = MP4GetTrackType(file, track);
        if (type == nullptr || (std::strcmp(type, "soun") != 0 && std::strcmp(type, "vide") != 0)) {
            continue;
        }
        const uint32_t timeScale = MP4GetTrackTimeScale(file, track);
        const MP4Duration duration = MP4GetTrackDuration(file, track);
        if (timeScale != 0 && duration != MP4_INVALID_DURATION) {
            // Multiplying before dividing keeps the fraction of a second: 66150 units at 44100 per
            // second give 1500 ms.
            durationMs = static_cast<uint32_t>(duration * 1000 / timeScale);
        }
        break;
    }
    MP4Close(file, 0);
    return durationMs;
}

std::optional<std::vector<uint8_t>> readBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    // fread returns 0 both at the end and on an error. Only ferror tells them apart, and a partial
    // read is discarded.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (!ok) {
        return std::nullopt;
    }
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes, so
    // its failure means lost data.
    return std::fclose(file) == 0 && written;
}

}  // namespace zel::win
