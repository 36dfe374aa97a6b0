// The chapter reader: lists the chapters of one file by title and start time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/chapter_entry.h"
#include "mp4/container.h"

namespace zel {

class nelMp4ChapterGetter_i {
public:
    virtual ~nelMp4ChapterGetter_i() {}
    // 0 on success (also without chapters), -1 for a null or empty path, -4
    // when the file cannot be opened. Always drops the previous list first.
    virtual int32_t parse(const char* path) = 0;
    virtual int32_t count() = 0;
    // Start of chapter index in milliseconds (0 to 2^32-1); 0 out of range.
    virtual int64_t startAt(int32_t index) = 0;
    // Title of chapter index, owned by the reader until the next parse; null out of range.
    virtual const char* titleAt(int32_t index) = 0;
};

class nelMp4ChapterGetter : public nelMp4ChapterGetter_i {
public:
    nelMp4ChapterGetter() = default;
    nelMp4ChapterGetter(const nelMp4ChapterGetter&) = delete;
    nelMp4ChapterGetter& operator=(const nelMp4ChapterGetter&) = delete;
    ~nelMp4ChapterGetter() override;

    int32_t parse(const char* path) override;
    int32_t count() override;
    int64_t startAt(int32_t index) override;
    const char* titleAt(int32_t index) override;

    // Frees every entry and closes the held file.
    void clear();

    MP4FileHandle heldFile() const { return fileHandle; }

private:
    const ChapterEntry* entryAt(int32_t index) const;

    MP4FileHandle fileHandle = nullptr;
    std::vector<std::unique_ptr<ChapterEntry>> chapterList;
};

}  // namespace zel
