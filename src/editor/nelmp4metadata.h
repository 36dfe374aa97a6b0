// The metadata editor: holds one file open for modification, queues tags and
// chapters, and applies the whole queue to the file on every save.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/chapter_entry.h"
#include "mp4/container.h"

namespace zel {

// One queued tag.
struct TagEntry {
    static constexpr size_t kNameCapacity = 128;

    // The key as the caller wrote it (case and trailing text kept), cut to
    // kNameCapacity - 1 bytes, NUL-terminated.
    char name[kNameCapacity] = {};
    // A copy of the value bytes; null when the entry has no value. Text values
    // carry their NUL inside valueSize; a cover holds raw image bytes.
    std::unique_ptr<uint8_t[]> value;
    uint32_t valueSize = 0;
};

// Statuses: 0 or a positive count on success, -1 for a missing or empty
// argument or no open file, -2 for a key that is not accepted, -4 when the
// file cannot be opened for modification.
class nelmp4metadata_i {
public:
    virtual ~nelmp4metadata_i() {}
    virtual int32_t open(const char* path) = 0;
    virtual int32_t addTag(const char* name, const void* data, uint32_t size) = 0;
    virtual int32_t addTagEntry(const TagEntry* entry) = 0;
    virtual int32_t addChapterAt(const char* title, int64_t startMs) = 0;
    virtual int32_t addChapter(const char* title, const char* timeString) = 0;
    virtual int32_t save() = 0;
    virtual void release() = 0;
};

class nelmp4metadata : public nelmp4metadata_i {
public:
    nelmp4metadata() = default;
    nelmp4metadata(const nelmp4metadata&) = delete;
    nelmp4metadata& operator=(const nelmp4metadata&) = delete;
    ~nelmp4metadata() override;

    int32_t open(const char* path) override;
    int32_t addTag(const char* name, const void* data, uint32_t size) override;
    int32_t addTagEntry(const TagEntry* entry) override;
    int32_t addChapterAt(const char* title, int64_t startMs) override;
    int32_t addChapter(const char* title, const char* timeString) override;
    int32_t save() override;
    void release() override;

    // The steps of save, each run only with a file held and its queue not
    // empty. applyTags always answers 0; applyChapters answers 1 once a
    // media track was found, -1 when the file has none.
    int32_t applyTags();
    int32_t applyChapters();

    // Read-only views of the held path, file and the two queues.
    const char* heldPath() const { return filePath.get(); }
    MP4FileHandle heldFile() const { return fileHandle; }
    const std::vector<std::unique_ptr<TagEntry>>& queuedTags() const { return tagList; }
    const std::vector<std::unique_ptr<ChapterEntry>>& queuedChapters() const { return chapterList; }

private:
    // Appends a chapter with a copy of title; -1 when memory cannot be obtained.
    int32_t queueChapter(const char* title, uint32_t start);

    std::unique_ptr<char[]> filePath;
    MP4FileHandle fileHandle = nullptr;
    std::vector<std::unique_ptr<TagEntry>> tagList;
    std::vector<std::unique_ptr<ChapterEntry>> chapterList;
};

}  // namespace zel
