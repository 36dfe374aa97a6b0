// Planning a save: every byte and offset is decided before anything is
// written, so that a save either runs to its end or is rolled back.
//
// Where the new metadata goes keeps the file's layout: a `moov` before the
// media or the first fragment stays before it, and the save leaves at most
// kDeadSpaceFloor or a quarter of the new `moov` of dead space. When the
// best place overlaps the live `moov`, the save runs in two phases: a
// temporary copy at the end goes live first, then the copy in its final
// place, and the temporary one is cut off.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mp4/mp4_file.h"
#include "mp4/save/metadata_block.h"

namespace zel::mp4 {

constexpr uint64_t kDeadSpaceFloor = 64 * 1024;

// The dead space a save may leave for a new `moov` of this size.
inline uint64_t deadSpaceBound(uint64_t moovSize) {
    return moovSize / 4 > kDeadSpaceFloor ? moovSize / 4 : kDeadSpaceFloor;
}

// The new block is built once and shared by the steps that write its parts,
// so that a save holds it once however it is split.
using SharedBlock = std::shared_ptr<const BuiltBlock>;

struct SaveStep {
    enum class Kind { write, zero, truncate, sync };
    Kind kind = Kind::sync;
    uint64_t offset = 0;  // where a write goes, or the size a truncate leaves
    // A zero step: the bytes it clears. A write from `shared`: how many of
    // its bytes from sharedBegin on, all in one of its pieces.
    uint64_t length = 0;
    std::vector<uint8_t> bytes;  // a small write's own bytes
    SharedBlock shared;          // a write of part of the block
    uint64_t sharedBegin = 0;
    // Written back at `offset` when a later step fails; empty: nothing to undo.
    std::vector<uint8_t> undo;
    // A sync: true when the file's size is what it was at the sync before,
    // so that flushing the data alone orders what comes after it.
    bool sameSize = false;

    const uint8_t* data() const {
        uint64_t run = 0;
        return shared ? shared->bytesAt(sharedBegin, run) : bytes.data();
    }
    // The bytes a write puts in the file.
    uint64_t writeSize() const { return shared ? length : bytes.size(); }
};

struct SavePlan {
    uint64_t originalSize = 0;
    std::vector<SaveStep> steps;
    // Once this step is done the new metadata is live and durable: a failure
    // up to it is rolled back, a later one leaves the new metadata.
    size_t commitStep = 0;
    // The new metadata was live before the first step (a plan that only
    // clears old bytes): no step is rolled back.
    bool committedBeforeStart = false;
    // Where the new block went, for tests and tools.
    uint64_t blockOffset = 0;
    uint64_t blockSize = 0;
    bool appended = false;
    bool twoPhase = false;
};

enum class PlanOutcome {
    nothingToWrite,  // the live metadata on disk already matches
    ready,
    needsRewrite,  // only moving media keeps the layout (asked for only when allowed)
    noRoom,        // no place may take the new metadata without touching live bytes
    invalid,       // the pending chapter samples do not match their track
    unsupported    // a layout no save may change (see analyseLayout)
};

// May rewrite the chapter track's chunk offsets in file.moov to absolute
// ones. With allowRewrite false, a layout that only a rewrite would keep
// falls back to the best place in the file (for a fragmented file, noRoom).
PlanOutcome planSave(Mp4File& file, SavePlan& plan, bool allowRewrite = false);
// The same with a builder already prepared for the file (it keeps the
// chapter track's relative offsets across plans).
PlanOutcome planSave(Mp4File& file, MetadataBlock& builder, SavePlan& plan, bool allowRewrite);

}  // namespace zel::mp4
