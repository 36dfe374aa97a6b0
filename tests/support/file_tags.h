// What a fresh open of a file shows through the container layer: its tag set
// and its chapter list. For checking files after an editor closed them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mp4/container.h"

namespace zel::test {

using NumberPair = std::optional<std::pair<uint16_t, uint16_t>>;
using ChapterDurations = std::vector<std::pair<std::string, uint64_t>>;  // title, duration in ms

// Keeps the file open and the tag set allocated for its whole life. Pointers read through the
// arrow operator belong to that set and must not be used after this object is gone.
class FileTags {
public:
    // A failed open is reported as a test failure without stopping the test; the tag set then
    // stays as it was allocated.
    explicit FileTags(const std::string& path) : file_(MP4Read(path.c_str())), tags_(MP4TagsAlloc()) {
        EXPECT_NE(file_, nullptr) << "cannot open " << path;
        if (file_ != nullptr) {
            MP4TagsFetch(tags_, file_);
        }
    }
    ~FileTags() {
        MP4TagsFree(tags_);
        MP4Close(file_, 0);
    }
    FileTags(const FileTags&) = delete;
    FileTags& operator=(const FileTags&) = delete;

    const MP4Tags* operator->() const { return tags_; }

    // Null means the item is absent, which keeps it apart from an item holding empty text.
    static std::optional<std::string> text(const char* value) {
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    template <typename T>
    static std::optional<T> number(const T* value) {
        // Likewise a stored 0 comes back as 0, and only an absent item as nullopt.
        return value != nullptr ? std::optional<T>(*value) : std::nullopt;
    }
    NumberPair track() const {
        return tags_->track ? NumberPair({tags_->track->index, tags_->track->total}) : std::nullopt;
    }
    NumberPair disk() const {
        return tags_->disk ? NumberPair({tags_->disk->index, tags_->disk->total}) : std::nullopt;
    }
    std::vector<std::vector<uint8_t>> artworks() const {
        std::vector<std::vector<uint8_t>> images;
        for (uint32_t i = 0; i < tags_->artworkCount; ++i) {
            // The image bytes are copied, so the result may outlive this object.
            const auto* data = static_cast<const uint8_t*>(tags_->artwork[i].data);
            images.emplace_back(data, data + tags_->artwork[i].size);
        }
        return images;
    }

private:
    MP4FileHandle file_;
    const MP4Tags* tags_;
};

inline ChapterDurations fileChapters(const std::string& path) {
    ChapterDurations result;
    MP4FileHandle file = MP4Read(path.c_str());
    if (file == nullptr) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is added
        // by hand and an empty list returned.
        ADD_FAILURE() << "cannot open " << path;
        return result;
    }
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    MP4GetChapters(file, &list, &count, MP4ChapterTypeAny);
    for (uint32_t i = 0; i < count; ++i) {
        // The title is copied into a string here, before the list is freed below.
        result.emplace_back(list[i].title, list[i].duration);
    }
    MP4Free(list);
    MP4Close(file, 0);
    return result;
}

}  // namespace zel::test
