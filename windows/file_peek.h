// What the test program reads back from the files that the module wrote, and
// the small file chores of its scenarios.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::win {

struct TagSnapshot {
    std::optional<std::string> name;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> albumArtist;
    uint16_t trackIndex = 0;
    uint16_t trackTotal = 0;
    std::optional<uint16_t> tempo;
    std::optional<uint32_t> genreId;
    std::vector<std::vector<uint8_t>> artwork;
};

// The tags of the MP4 file at path, read through the container layer's own
// MP4Read and MP4TagsFetch; nothing when the file cannot be opened.
std::optional<TagSnapshot> readTags(const std::string& path);

// The duration in milliseconds of the file's first audio or video track;
// 0 when there is none or the file cannot be opened.
uint32_t mediaDurationMs(const std::string& path);

// The bytes of a file, read in binary mode; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zel::win
