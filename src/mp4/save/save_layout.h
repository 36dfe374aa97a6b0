// What a save finds in the file: which top-level boxes hold something live
// now and after the save, where the media starts, and how much of the file
// is dead space. Placement and step planning build on these facts.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4_file.h"
#include "mp4/tracks/chunk_extents.h"

namespace zel::mp4 {

// A run of consecutive top-level boxes.
struct BoxRun {
    uint64_t begin = 0;
    uint64_t end = 0;
    size_t first = 0;  // index of its first box
    size_t last = 0;   // index of its last box
    uint64_t length() const { return end - begin; }
};

struct SaveLayout {
    // Per top-level box. deadNow: holds nothing any reader of the current
    // state needs (free space, a later `moov`). deadAfter: holds nothing once
    // the new metadata is live (deadNow, the live `moov`, and an `mdat` only
    // replaced chapter samples pointed into, when every other track lists
    // its chunks).
    std::vector<bool> deadNow;
    std::vector<bool> deadAfter;
    // Sum and end of the boxes that stay live.
    uint64_t liveBytes = 0;
    uint64_t liveEnd = 0;
    // Where anything may be appended: the end of the last box that is not
    // dead now (the live `moov` counts as live); what follows it is cut.
    uint64_t appendAt = 0;
    bool mayAppend = false;
    // The first `mdat` or `moof` that stays live (an empty `mdat` too), and
    // the first `moof`; UINT64_MAX when none.
    uint64_t firstMedia = UINT64_MAX;
    uint64_t firstFragment = UINT64_MAX;
    // The first later `moov` that overlaps samples, so that it may not be
    // retired to `free`: the new metadata must stand before it at every
    // instant. UINT64_MAX when none.
    uint64_t firstStuckMoov = UINT64_MAX;
    uint64_t moovOffset = 0;
    uint64_t moovEnd = 0;
    // Runs of dead-now boxes that end before appendAt, in file order.
    std::vector<BoxRun> freeRuns;
    // The live `moov` with the dead-after boxes around it.
    BoxRun moovRun;
    bool moovRunIsTail = false;  // nothing live follows it
    // The boxes holding kept chunks: the tracks' chunks except those of a
    // chapter track whose samples this save replaces.
    std::vector<ByteRange> keptChunks;
};

// False for a file no save may change: a table is malformed, or samples lie
// inside the live `moov`.
bool analyseLayout(const Mp4File& file, uint64_t fileSize, SaveLayout& layout);

// A 32-bit `free` header covering `size` bytes.
std::vector<uint8_t> freeHeader(uint64_t size);

}  // namespace zel::mp4
