// Chapter writing: chapters are queued by start time and, on save, handed to
// the file as a list of durations that ends with the first media track.
#include "editor/chapter_writing.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "editor/decimal_scan.h"
#include "editor/nelmp4metadata.h"
#include "editor/tag_keys.h"
#include "mp4/presented_length.h"

namespace zel {

namespace {

// The fields of one time-string form: a number, then for each separator the
// separator directly followed by a number.
bool readFields(const char* text, const char* separators, uint32_t* fields) {
    const char* cursor = text;
    if (!scanUnsigned(cursor, fields[0])) {
        return false;
    }
    for (size_t i = 0; separators[i] != '\0'; ++i) {
        if (*cursor != separators[i]) {
            return false;
        }
        ++cursor;
        if (!scanUnsigned(cursor, fields[i + 1])) {
            return false;
        }
    }
    return true;
}

bool equalsIgnoringAsciiCase(const char* text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (foldAscii(text[i]) != word[i]) {
            return false;
        }
    }
    return text[i] == '\0';
}

bool isUtf8Continuation(char c) {
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

uint32_t parseChapterTime(const char* timeString) {
    // Each form reads the whole string afresh; only a form that fills all of
    // its fields decides, so no partial reading reaches the result.
    static constexpr const char* kForms[] = {"::.", ":::", "::"};
    for (const char* separators : kForms) {
        uint32_t fields[4] = {0, 0, 0, 0};
        if (readFields(timeString, separators, fields)) {
            const uint32_t seconds = (fields[0] * 60u + fields[1]) * 60u + fields[2];
            return seconds * 1000u + fields[3];
        }
    }
    return 0;
}

MP4TrackId findMediaTrack(MP4FileHandle file) {
    const uint32_t count = MP4GetNumberOfTracks(file, nullptr, 0);
    // MP4FindTrackId takes a 16-bit index.
    const uint32_t reachable = std::min<uint32_t>(count, std::numeric_limits<uint16_t>::max() + 1u);
    for (uint32_t index = 0; index < reachable; ++index) {
        const MP4TrackId id = MP4FindTrackId(file, static_cast<uint16_t>(index), nullptr, 0);
        const char* type = MP4GetTrackType(file, id);
        if (type != nullptr &&
            (equalsIgnoringAsciiCase(type, "vide") || equalsIgnoringAsciiCase(type, "soun"))) {
            return id;
        }
    }
    return MP4_INVALID_TRACK_ID;
}

uint64_t trackLengthMs(MP4Duration duration, uint32_t timeScale) {
    if (timeScale == 0) {
        return 0;
    }
    // Split so that no product exceeds 64 bits: remainder * 1000 < 2^42.
    const uint64_t whole = duration / timeScale;
    const uint64_t remainder = duration % timeScale;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (whole > kMax / 1000) {
        return kMax;
    }
    const uint64_t fromWhole = whole * 1000;
    const uint64_t fromRemainder = remainder * 1000 / timeScale;
    return fromWhole > kMax - fromRemainder ? kMax : fromWhole + fromRemainder;
}

uint64_t chapterEndMs(MP4FileHandle file, MP4TrackId track) {
    const uint64_t media = trackLengthMs(MP4GetTrackDuration(file, track), MP4GetTrackTimeScale(file, track));
#ifndef ZEL_SYSTEM_MP4V2
    const uint64_t presented = ZelMp4TrackPresentedMs(file, track);
    if (presented != 0 && presented < media) {
        return presented;
    }
#endif
    return media;
}

size_t fitTitleLength(const char* title, size_t length, size_t capacity) {
    if (length <= capacity) {
        return length;
    }
    // A UTF-8 sequence has at most three continuation bytes; bytes that are
    // not UTF-8 are cut at the capacity.
    size_t cut = capacity;
    while (cut > 0 && capacity - cut < 3 && isUtf8Continuation(title[cut])) {
        --cut;
    }
    return isUtf8Continuation(title[cut]) ? capacity : cut;
}

int32_t nelmp4metadata::addChapter(const char* title, const char* timeString) {
    if (title == nullptr || title[0] == '\0') {
        return -1;
    }
    if (timeString == nullptr || timeString[0] == '\0') {
        return -1;
    }
    return queueChapter(title, parseChapterTime(timeString));
}

int32_t nelmp4metadata::addChapterAt(const char* title, int64_t startMs) {
    if (title == nullptr || title[0] == '\0') {
        return -1;
    }
    // Only the low 32 bits of the start are kept.
    return queueChapter(title, static_cast<uint32_t>(static_cast<uint64_t>(startMs)));
}

int32_t nelmp4metadata::queueChapter(const char* title, uint32_t start) {
    std::unique_ptr<ChapterEntry> entry = makeChapterEntry(title, std::strlen(title), start);
    if (!entry) {
        return -1;
    }
    try {
        chapterList.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int32_t>(chapterList.size());
}

int32_t nelmp4metadata::applyChapters() {
    constexpr size_t kTitleCapacity = sizeof(MP4Chapter_t::title) - 1;
    // Until durations are computed, each record's duration field holds its start.
    std::vector<MP4Chapter_t> chapters(chapterList.size());
    for (size_t i = 0; i < chapterList.size(); ++i) {
        const char* title = chapterList[i]->title.get();
        const size_t length = fitTitleLength(title, std::strlen(title), kTitleCapacity);
        std::memcpy(chapters[i].title, title, length);
        chapters[i].title[length] = '\0';
        chapters[i].duration = chapterList[i]->start;
    }
    const MP4TrackId track = findMediaTrack(fileHandle);
    if (track == MP4_INVALID_TRACK_ID) {
        return -1;
    }
    const uint64_t trackLength = chapterEndMs(fileHandle, track);

    // A list is defined by its starts: order them, equal starts as queued.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const MP4Chapter_t& a, const MP4Chapter_t& b) { return a.duration < b.duration; });
    chapters.erase(std::remove_if(chapters.begin(), chapters.end(),
                                  [trackLength](const MP4Chapter_t& c) { return c.duration >= trackLength; }),
                   chapters.end());
    if (chapters.empty()) {
        return 1;
    }
    // A chapter list holds durations from time 0: a list whose first start
    // is later begins with its first chapter at 0, lasting until the second
    // start, so that every later chapter keeps its exact start.
    chapters.front().duration = 0;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const uint64_t end = i + 1 < chapters.size() ? chapters[i + 1].duration : trackLength;
        chapters[i].duration = end - chapters[i].duration;
    }
    MP4SetChapters(fileHandle, chapters.data(), static_cast<uint32_t>(chapters.size()), MP4ChapterTypeAny);
    return 1;
}

}  // namespace zel
