// One chapter as the editor queues it and the reader reports it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zel {

struct ChapterEntry {
    // Heap copy of the title with its terminating NUL; never null.
    std::unique_ptr<char[]> title;
    // Milliseconds from the beginning of the presentation.
    uint32_t start = 0;
};

// An entry holding a copy of the first `length` bytes of `title` and a NUL.
// Null when memory cannot be obtained, so that callers choose how to report it.
inline std::unique_ptr<ChapterEntry> makeChapterEntry(const char* title, size_t length, uint32_t start) {
    std::unique_ptr<ChapterEntry> entry(new (std::nothrow) ChapterEntry);
    if (!entry) {
        return nullptr;
    }
    entry->title.reset(new (std::nothrow) char[length + 1]);
    if (!entry->title) {
        return nullptr;
    }
    std::memcpy(entry->title.get(), title, length);
    entry->title[length] = '\0';
    entry->start = start;
    return entry;
}

}  // namespace zel
