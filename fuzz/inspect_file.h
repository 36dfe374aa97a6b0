// Reads everything an open file offers through the container layer and
// touches every byte handed out, so that AddressSanitizer sees any pointer
// into freed, short or foreign memory. Breaks of the calls' contracts abort.
#pragma once

#include <cstdint>
#include <cstring>

#include "memory_disk.h"
#include "mp4/container.h"

namespace zel {

// Folds what an open handle returns into one running checksum that no function here tests;
// computing it is what forces the reads. inspectFile fetches the tags first, then walks the
// tracks, then asks for chapters once per chapter type, passing the same sink along by reference.
// The tag set has to stay allocated until inspectTags returns, because the sink reads through the
// pointers the set holds. A failed check ends the process in fuzzFault, so the code after it may
// rely on the condition.
struct InspectSink {
    uint64_t sum = 0;
    void add(const void* data, size_t size) {
        // The volatile access keeps the compiler from dropping loads whose sum nobody uses.
        const auto* bytes = static_cast<const volatile uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            sum = sum * 31 + bytes[i];
        }
    }
    void add(const char* text) {
        if (text != nullptr) {
            add(text, std::strlen(text));
        }
    }
    // Reads sizeof(T) bytes, so a pointer into an array covers one element. A const char* prefers
    // the non-template overload above and is read up to its NUL.
    template <typename T>
    void add(const T* value) {
        if (value != nullptr) {
            add(value, sizeof(T));
        }
    }
};

inline void inspectTags(const MP4Tags& tags, InspectSink& sink) {
    for (const char* text :
         {tags.name, tags.artist, tags.albumArtist, tags.album, tags.grouping, tags.composer, tags.comments,
          tags.genre, tags.releaseDate, tags.encodingTool, tags.encodedBy}) {
        sink.add(text);
    }
    sink.add(tags.genreType);
    sink.add(tags.track);
    sink.add(tags.disk);
    sink.add(tags.tempo);
    sink.add(tags.compilation);
    sink.add(tags.gapless);
    sink.add(tags.genreID);
    if (tags.artworkCount != 0 && tags.artwork == nullptr) {
        fuzzFault("artworkCount without an artwork array");
    }
    for (uint32_t i = 0; i < tags.artworkCount; ++i) {
        const MP4TagArtwork& art = tags.artwork[i];
        if (art.size != 0 && art.data == nullptr) {
            fuzzFault("artwork with a size and no data");
        }
        sink.add(art.data, art.size);
        sink.add(&art.type);
    }
}

inline void inspectTracks(MP4FileHandle file, InspectSink& sink) {
    const uint32_t count = MP4GetNumberOfTracks(file, nullptr, 0);
    // Runs one past the end on purpose: with 2 tracks, 0 and 1 are inspected and 2 must give the
    // invalid ID. The 0xFFFF bound keeps the cast to uint16_t from wrapping; from 65536 tracks on,
    // the loop ends before the past-the-end query.
    for (uint32_t index = 0; index <= count && index <= 0xFFFF; ++index) {
        const MP4TrackId id = MP4FindTrackId(file, static_cast<uint16_t>(index), nullptr, 0);
        if (index == count) {
            if (id != MP4_INVALID_TRACK_ID) {
                fuzzFault("MP4FindTrackId gave an ID past the last track");
            }
            break;
        }
        // A hostile file may give a track the ID 0, which no query accepts.
        const char* type = MP4GetTrackType(file, id);
        if (type == nullptr && id != MP4_INVALID_TRACK_ID) {
            fuzzFault("MP4GetTrackType gave null for a counted track");
        }
        if (type != nullptr) {
            sink.add(type, 4);
        }
        sink.sum += MP4GetTrackTimeScale(file, id);
        sink.sum += MP4GetTrackDuration(file, id);
    }
    for (const char* type : {"soun", "vide", "text"}) {
        sink.sum += MP4GetNumberOfTracks(file, type, 0);
    }
    // IDs no well-formed file uses; a hostile one may, so only the calls are checked.
    for (MP4TrackId id : {MP4_INVALID_TRACK_ID, MP4TrackId{0xFFFFFFFF}}) {
        sink.add(MP4GetTrackType(file, id));
        sink.sum += MP4GetTrackTimeScale(file, id) + MP4GetTrackDuration(file, id);
    }
}

inline void inspectChapters(MP4FileHandle file, MP4ChapterType type, InspectSink& sink) {
    MP4Chapter_t* list = reinterpret_cast<MP4Chapter_t*>(&sink);  // must be overwritten
    // Non-zero, so that a call which finds nothing but forgets to write the count trips the check
    // below.
    uint32_t count = 12345;
    const MP4ChapterType found = MP4GetChapters(file, &list, &count, type);
    if (found == MP4ChapterTypeNone) {
        if (list != nullptr || count != 0) {
            fuzzFault("MP4GetChapters found nothing but left a list or count");
        }
        return;
    }
    if (count != 0 && list == nullptr) {
        fuzzFault("MP4GetChapters gave a count without a list");
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MP4Chapter_t& chapter = list[i];
        // The bounded search must come first: add() runs strlen on the title, which would leave
        // the array if no NUL were in it.
        if (std::memchr(chapter.title, 0, sizeof chapter.title) == nullptr) {
            fuzzFault("chapter title without a terminating NUL");
        }
        sink.add(chapter.title);
        sink.sum += chapter.duration;
    }
    // Only after the last title is read, since the loop refers into the list. A found type with a
    // count of 0 also ends here.
    MP4Free(list);
}

// Fetches the tags into a fresh set, reads every field, then frees it.
inline void inspectFile(MP4FileHandle file, InspectSink& sink) {
    const MP4Tags* tags = MP4TagsAlloc();
    if (tags == nullptr) {
        fuzzFault("MP4TagsAlloc gave null");
    }
    if (MP4TagsFetch(tags, file)) {
        inspectTags(*tags, sink);
    }
    // Runs whether or not the fetch succeeded, so a refused fetch does not leak the set.
    MP4TagsFree(tags);
    inspectTracks(file, sink);
    for (MP4ChapterType type : {MP4ChapterTypeAny, MP4ChapterTypeQt, MP4ChapterTypeNero}) {
        inspectChapters(file, type, sink);
    }
}

}  // namespace zel
