// A save as data: the steps that write the new metadata, each with the bytes
// that undo it, and the step after which the new metadata is durable.
//
// Every byte and offset is decided before anything is written, so that a
// save either runs to its end or is rolled back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mp4/save/metadata_block.h"

namespace zel::mp4 {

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
    // No place in the file keeps a `moov` that stands before the media
    // before it within the dead-space bound: a rewrite that moves the media
    // would. The steps are then the best the file offers without one.
    bool rewriteKeepsLayout = false;
    // Where the new block went, for tests and tools.
    uint64_t blockOffset = 0;
    uint64_t blockSize = 0;
    bool appended = false;
    bool twoPhase = false;
};

}  // namespace zel::mp4
