#include "editor/nelmp4metadata.h"

#include <cstring>

#include "common/release_in_order.h"
#include "editor/edited_file_close.h"
#include "editor/tag_keys.h"

namespace zel {

nelmp4metadata::~nelmp4metadata() {
    release();
}

int32_t nelmp4metadata::open(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    // An editor opens one file for its life; a second open lets go of the
    // first file (writing what was saved to it) rather than leak it.
    if (fileHandle != nullptr) {
        MP4Close(fileHandle, 0);
        fileHandle = nullptr;
    }
    const size_t length = std::strlen(path);
    filePath.reset(new char[length + 1]);
    std::memcpy(filePath.get(), path, length + 1);
    fileHandle = MP4Modify(filePath.get(), 0);
    return fileHandle != nullptr ? 0 : -4;
}

int32_t nelmp4metadata::addTag(const char* name, const void* data, uint32_t size) {
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    if (findTagKey(name) < 0) {
        return -2;
    }
    std::unique_ptr<TagEntry> entry(new TagEntry);
    // Only the beginning of a name matters (keys have at most 12 bytes), so a
    // longer name is cut to what the field holds.
    const size_t nameLength = strnlen(name, TagEntry::kNameCapacity - 1);
    std::memcpy(entry->name, name, nameLength);
    entry->name[nameLength] = '\0';
    if (data != nullptr && size != 0) {
        entry->value.reset(new uint8_t[size]);
        std::memcpy(entry->value.get(), data, size);
        entry->valueSize = size;
    }
    tagList.push_back(std::move(entry));
    return static_cast<int32_t>(tagList.size());
}

int32_t nelmp4metadata::addTagEntry(const TagEntry* entry) {
    if (entry == nullptr) {
        return -1;
    }
    // Through the virtual call, so that a derived editor sees these additions too.
    return addTag(entry->name, entry->value.get(), entry->valueSize);
}

int32_t nelmp4metadata::save() {
    if (fileHandle == nullptr) {
        return -1;
    }
    if (!tagList.empty()) {
        applyTags();
    }
    if (!chapterList.empty()) {
        applyChapters();
    }
    return 0;
}

void nelmp4metadata::release() {
    const bool queued = !tagList.empty() || !chapterList.empty();
    // The path is let go of last: telling whether the write reached the file
    // may need to open it again.
    const std::unique_ptr<char[]> path = std::move(filePath);
    // The lists keep their storage until destruction.
    releaseInOrder(tagList);
    releaseInOrder(chapterList);
    bool written = true;
    if (fileHandle != nullptr) {
        written = closeEditedFile(fileHandle, path.get());
        fileHandle = nullptr;
    } else if (path != nullptr && queued) {
        // The open for modification failed: nothing queued could be written.
        written = false;
    }
    recordReleaseOutcome(written);
}

}  // namespace zel
