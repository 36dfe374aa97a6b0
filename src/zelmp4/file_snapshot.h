// What a handle has read of its file, copied out of the container layer on
// first use, so that a caller walking items or chapters by index pays once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zelmp4/edit_queue.h"
#include "zelmp4/zelmp4.h"

namespace zel::api {

struct ItemValueRecord {
    uint32_t type = 0;
    uint32_t locale = 0;
    std::vector<uint8_t> bytes;
};

struct ItemRecord {
    uint32_t code = 0;
    bool freeform = false;
    std::string mean;  // freeform only
    std::string name;
    std::vector<ItemValueRecord> values;
    uint64_t bodySize = 0;  // the item box's bytes after its header
};

struct ChapterRecord {
    std::string title;
    uint64_t startMs = 0;
    uint64_t durationMs = 0;
};

struct ChapterSnapshot {
    int found = 0;  // ZELMP4_CHAPTERS_QT, _NERO, or 0
    std::vector<ChapterRecord> chapters;
};

struct FileSnapshot {
    std::optional<std::vector<ItemRecord>> items;
    std::optional<std::vector<zelmp4_track>> tracks;
    // By kind: any, QuickTime, Nero.
    std::array<std::optional<ChapterSnapshot>, 3> chapters;

    void clear() { *this = FileSnapshot(); }
};

}  // namespace zel::api
