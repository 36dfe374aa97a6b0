// The edits a handle queues for its next save, in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelmp4/item_key.h"

namespace zel::api {

struct ItemData {
    uint32_t type = 0;  // the 24-bit `data` type
    std::vector<uint8_t> bytes;
};

struct ChapterStart {
    std::string title;
    uint64_t startMs = 0;
};

enum class EditKind {
    setItem,      // target's items become one item holding values
    removeItem,   // target's items go
    removeAll,    // every item goes
    setCover,     // values[0] takes the first cover's place
    addCover,     // values[0] goes after the covers
    removeCover,  // the cover at index goes
    setChapters,  // chapterKinds get chapters (none: removed)
};

struct Edit {
    EditKind kind = EditKind::setItem;
    ItemTarget target;
    std::vector<ItemData> values;
    size_t index = 0;
    int chapterKinds = 0;  // MP4ChapterType bits
    std::vector<ChapterStart> chapters;
};

using EditQueue = std::vector<Edit>;

}  // namespace zel::api
