// The decision of a chapter edit, made from the facts alone: which forms
// are kept, which replaced or removed, and everything a new form is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4/chapters/chapter_facts.h"
#include "mp4/chapters/chapter_list.h"
#include "mp4/container.h"

namespace zel::mp4 {

struct QtChapterPlan {
    bool replace = false;  // the listed text tracks go (and a new track comes when `write`)
    std::vector<size_t> removedOrdinals;
    std::vector<uint32_t> removedIds;
    bool write = false;
    ChapterList chapters;  // as a chapter track stores them
    uint32_t trackId = 0;
    std::vector<size_t> referrerOrdinals;  // numbered as before the removal
    uint64_t trackDuration = 0;            // in the movie's time scale
    uint64_t movieDuration = 0;            // for `mvhd`
    uint32_t nextTrackId = 0;              // for `mvhd`
};

struct NeroChapterPlan {
    bool replace = false;  // every `chpl` goes (and a new one comes when `write`)
    bool write = false;
    std::vector<uint8_t> body;  // of the new `chpl`
};

struct ChapterPlan {
    QtChapterPlan qt;
    NeroChapterPlan nero;
    // The kinds the file holds the list as afterwards: Any for both, Qt,
    // Nero, or None (an empty list, or nothing could be written).
    MP4ChapterType result = MP4ChapterTypeNone;
};

// A form asked for is replaced, unless it already holds this very list
// (setting the same list again writes nothing); a form not asked for stays.
// The list is cut to end at facts.endMs. A QuickTime track is written only
// where the file can hold one: not in an initialization segment, with a
// readable `mvhd`, a track to refer to it and a free track ID.
ChapterPlan decideChapters(const ChapterFacts& facts, MP4ChapterType kind, ChapterList chapters);

// Keeps the chapters that start before endMs, the last cut to end there; a
// list that ends earlier is left as it is. endMs 0 leaves every list as it
// is. In place: a long list is not held twice.
void boundBy(ChapterList& chapters, uint64_t endMs);

}  // namespace zel::mp4
