// One chapter as the container layer handles it between the file's chapter
// boxes and the MP4Chapter_t records of the API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::mp4 {

struct ChapterMark {
    std::string title;        // bytes as stored, at most kMaxChapterTitleBytes
    uint64_t durationMs = 0;  // milliseconds
};

using ChapterList = std::vector<ChapterMark>;

// No file carries more chapters than this; a chapter track that claims more
// is not read, so a hostile table cannot make the list unbounded.
constexpr size_t kMaxChapterCount = 1u << 16;

}  // namespace zel::mp4
