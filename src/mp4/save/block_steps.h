// The steps that put a new block into the file hidden, and the one write
// that makes it live: into a dead region, at the end, or right behind the
// live `moov`.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4_file.h"
#include "mp4/save/metadata_block.h"
#include "mp4/save/placement.h"
#include "mp4/save/save_layout.h"
#include "mp4/save/save_plan.h"

namespace zel::mp4 {

// The block a plan writes, held once: its first eight bytes are a `free`
// header of the block's size, so that the block goes to the file hidden in
// one write and one later write of its real header (`header`) makes it live.
// A two-phase save's final copy is the temporary one's buffer with the
// chapter track's chunk offsets patched.
struct HiddenBlock {
    SharedBlock bytes;
    std::vector<uint8_t> header;
    BlockPatch patch;
};

// The block's first piece is its own buffer and holds at least the first header.
HiddenBlock hide(BuiltBlock block);

// Writes the block into a dead region while the region's first header still
// says `free`, then makes it real with one header write. The `free` box
// after the block also covers the `coveredAfter` bytes past the region
// (the old `moov`, which that write then retires; 0: nothing).
void addBlockIntoRegion(SavePlan& plan, uint64_t offset, uint64_t regionEnd, bool mergeHeader,
                        uint64_t coveredAfter, const HiddenBlock& block);

// Appends the block at `at` (at or past layout.appendAt): the dead tail is
// cut first, and a gap before `at` becomes one `free` box.
void addBlockAtEnd(SavePlan& plan, const Mp4File& file, const SaveLayout& layout, uint64_t at,
                   const HiddenBlock& block);

// The block right behind the live `moov` (see Placement::behindMoov), with
// its real header, inside a `free` box whose header stands in the 8 bytes
// before it; what the block leaves of a dead region stays a `free` box.
void addBlockBehindMoov(SavePlan& plan, const Mp4File& file, const SaveLayout& layout,
                        const Placement& placement, const HiddenBlock& block);

// The live `moov`'s first 8 bytes as they stand before it is retired.
std::vector<uint8_t> moovHeaderOnDisk(const TopLevelBox& moov);

}  // namespace zel::mp4
