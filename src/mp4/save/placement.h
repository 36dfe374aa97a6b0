// Where a save puts the new block: into a run of dead boxes, after the
// media, or (in two phases) over the live `moov`'s own run, whichever keeps
// the layout with the least dead space.
#pragma once

#include <cstdint>

#include "mp4/mp4_file.h"
#include "mp4/save/save_layout.h"

namespace zel::mp4 {

constexpr uint64_t kDeadSpaceFloor = 64 * 1024;

// The dead space a save may leave for a new `moov` of this size.
inline uint64_t deadSpaceBound(uint64_t moovSize) {
    return moovSize / 4 > kDeadSpaceFloor ? moovSize / 4 : kDeadSpaceFloor;
}

struct Placement {
    enum class Kind { inRun, append, twoPhase };
    Kind kind = Kind::append;
    uint64_t offset = 0;  // the block's final place
    // inRun, twoPhase: the dead region the block goes into; what the block
    // leaves of it stays one `free` box.
    uint64_t regionEnd = 0;
    bool mergeHeader = false;  // the region's first header must first cover all of it
    uint64_t tempOffset = 0;   // twoPhase: where the temporary copy goes
    uint64_t dead = 0;         // dead space the file holds afterwards
    // inRun, append: the block directly follows the live `moov`, hidden by a
    // `free` header in the 8 bytes before it; one write of the old `moov`'s
    // header, as a `free` header over the old `moov` and the hiding header,
    // retires the one and exposes the other.
    bool behindMoov = false;
    // inRun: the region ends where the live `moov` begins, and the `free`
    // box after the block is written long enough to cover the old `moov`
    // too, while still hidden; the one write of the block's header then
    // exposes the new `moov` and retires the old one.
    bool aheadOfMoov = false;
};

struct PlacementChoice {
    bool placed = false;  // false: no place may take the block
    Placement placement;
    // No place keeps a `moov` before the media within the dead-space bound;
    // the placement is the best the file offers without moving the media.
    bool rewriteKeepsLayout = false;
};

PlacementChoice choosePlacement(const Mp4File& file, const SaveLayout& layout, uint64_t blockSize);

// A block there stands before every `mdat` and `moof` that stays: its
// chapter samples then follow its `moov`, so that the `moov` stays before
// every `mdat`.
bool beforeAllMedia(const SaveLayout& layout, uint64_t offset);

}  // namespace zel::mp4
