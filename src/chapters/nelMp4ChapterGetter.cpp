#include "chapters/nelMp4ChapterGetter.h"

#include <cstring>
#include <new>

#include "common/release_in_order.h"
#include "mp4/container_status.h"

namespace zel {

namespace {

// Releases the layer's chapter array on every way out of parse.
struct ChapterArray {
    MP4Chapter_t* records = nullptr;
    uint32_t count = 0;
    ~ChapterArray() {
        if (records != nullptr) {
            MP4Free(records);
        }
    }
};

}  // namespace

nelMp4ChapterGetter::~nelMp4ChapterGetter() {
    clear();
}

void nelMp4ChapterGetter::clear() {
    releaseInOrder(chapterList);
    if (fileHandle != nullptr) {
        MP4Close(fileHandle, 0);
        fileHandle = nullptr;
    }
}

int32_t nelMp4ChapterGetter::parse(const char* path) {
    clear();
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    fileHandle = MP4Read(path);
    if (fileHandle == nullptr) {
        return -4;
    }
    ChapterArray chapters;
    MP4GetChapters(fileHandle, &chapters.records, &chapters.count, MP4ChapterTypeAny);
    if (chapters.records == nullptr) {
#ifndef ZEL_SYSTEM_MP4V2
        // Chapters that could not be read (an I/O error, a save that kept
        // the file) are a failure to read the file, not an empty list.
        if (ZelMp4LastReadStatus() != ZelMp4StatusOk) {
            clear();
            return -4;
        }
#endif
        return 0;
    }
    // Starts are running sums of the durations (milliseconds), kept modulo 2^32.
    uint64_t total = 0;
    for (uint32_t i = 0; i < chapters.count; ++i) {
        const MP4Chapter_t& record = chapters.records[i];
        const size_t length = strnlen(record.title, sizeof(record.title) - 1);
        std::unique_ptr<ChapterEntry> entry =
            makeChapterEntry(record.title, length, static_cast<uint32_t>(total));
        if (!entry) {
            throw std::bad_alloc();
        }
        chapterList.push_back(std::move(entry));
        total += record.duration;
    }
    return 0;
}

int32_t nelMp4ChapterGetter::count() {
    return static_cast<int32_t>(chapterList.size());
}

const ChapterEntry* nelMp4ChapterGetter::entryAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= chapterList.size()) {
        return nullptr;
    }
    return chapterList[static_cast<size_t>(index)].get();
}

int64_t nelMp4ChapterGetter::startAt(int32_t index) {
    const ChapterEntry* entry = entryAt(index);
    // 0 is also the first chapter's start; titleAt tells the cases apart, being null only out of
    // range.
    return entry != nullptr ? static_cast<int64_t>(entry->start) : 0;
}

const char* nelMp4ChapterGetter::titleAt(int32_t index) {
    const ChapterEntry* entry = entryAt(index);
    return entry != nullptr ? entry->title.get() : nullptr;
}

}  // namespace zel
