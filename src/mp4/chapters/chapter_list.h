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

}  // namespace zel::mp4
