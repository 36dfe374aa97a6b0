// Helpers for libzelmp4's tests: handles that free themselves, and the
// values a handle reads copied into C++ types. Only the public header is
// used to reach the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/mp4_builder.h"
#include "zelmp4/zelmp4.h"

namespace zel::test {

// A struct of the API with its size set, the rest zero.
template <typename Struct>
Struct sized() {
    Struct value{};
    value.size = sizeof value;
    return value;
}

struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};
using Handle = std::unique_ptr<zelmp4_file, HandleFree>;

inline std::string dataPath(const char* name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/" + name;
}

// Opens path; the status is the open's, the handle whatever it gave.
inline std::pair<int, Handle> openFile(const std::string& path, int mode, int32_t lockWaitMs = -1) {
    zelmp4_open_options options = sized<zelmp4_open_options>();
    options.lock_wait_ms = lockWaitMs;
    zelmp4_file* file = nullptr;
    const int status = zelmp4_open(path.c_str(), mode, &options, &file);
    return {status, Handle(file)};
}

// Opens a file that must open.
inline Handle open(const std::string& path, int mode) {
    auto [status, file] = openFile(path, mode);
    EXPECT_EQ(status, ZELMP4_OK) << path << ": " << zelmp4_status_message(status);
    return std::move(file);
}

inline zelmp4_failure lastFailure(const zelmp4_file* file) {
    zelmp4_failure failure = sized<zelmp4_failure>();
    EXPECT_EQ(zelmp4_last_failure(file, &failure), ZELMP4_OK);
    return failure;
}

// The first text value of key; "<status N>" when it cannot be read.
inline std::string textOf(zelmp4_file* file, const char* key) {
    char* text = nullptr;
    size_t length = 0;
    const int status = zelmp4_get_text(file, key, &text, &length);
    std::string result =
        status == ZELMP4_OK ? std::string(text, length) : "<status " + std::to_string(status) + ">";
    zelmp4_buffer_free(text);
    return result;
}

inline std::vector<std::string> itemKeys(zelmp4_file* file) {
    std::vector<std::string> keys;
    size_t count = 0;
    EXPECT_EQ(zelmp4_item_count(file, &count), ZELMP4_OK);
    for (size_t i = 0; i < count; ++i) {
        zelmp4_item* item = nullptr;
        EXPECT_EQ(zelmp4_item_get(file, i, &item), ZELMP4_OK);
        if (item != nullptr)
            keys.push_back(item->key);
        zelmp4_buffer_free(item);
    }
    return keys;
}

struct Cover {
    Bytes bytes;
    int format = 0;
};

inline std::vector<Cover> coversOf(zelmp4_file* file) {
    std::vector<Cover> covers;
    size_t count = 0;
    EXPECT_EQ(zelmp4_cover_count(file, &count), ZELMP4_OK);
    for (size_t i = 0; i < count; ++i) {
        void* data = nullptr;
        size_t size = 0;
        Cover cover;
        EXPECT_EQ(zelmp4_cover_get(file, i, &data, &size, &cover.format), ZELMP4_OK);
        const auto* bytes = static_cast<const uint8_t*>(data);
        cover.bytes.assign(bytes, bytes + size);
        zelmp4_buffer_free(data);
        covers.push_back(std::move(cover));
    }
    return covers;
}

struct Chapter {
    std::string title;
    uint64_t startMs;
    uint64_t durationMs;
    bool operator==(const Chapter& other) const {
        return title == other.title && startMs == other.startMs && durationMs == other.durationMs;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Chapter& chapter) {
    return out << "{" << chapter.title << ", " << chapter.startMs << ", " << chapter.durationMs << "}";
}

// The chapters of one kind, and the form they came from.
inline std::pair<int, std::vector<Chapter>> chaptersOf(zelmp4_file* file, int kind) {
    std::vector<Chapter> chapters;
    size_t count = 0;
    int found = -1;
    EXPECT_EQ(zelmp4_chapter_count(file, kind, &count, &found), ZELMP4_OK);
    for (size_t i = 0; i < count; ++i) {
        zelmp4_chapter* chapter = nullptr;
        EXPECT_EQ(zelmp4_chapter_get(file, kind, i, &chapter), ZELMP4_OK);
        if (chapter != nullptr)
            chapters.push_back({std::string(chapter->title, chapter->title_length), chapter->start_ms,
                                chapter->duration_ms});
        zelmp4_buffer_free(chapter);
    }
    return {found, chapters};
}

// A copy of a file of tests/data in dir.
inline std::string copyOfData(const TempDir& dir, const char* name) {
    const std::string path = dir.file(name);
    writeFile(path, readFile(dataPath(name)));
    return path;
}

}  // namespace zel::test
