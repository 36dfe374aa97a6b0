// Planning a save: every byte and offset is decided before anything is
// written, so that a save either runs to its end or is rolled back.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4_file.h"

namespace zel::mp4 {

struct SaveStep {
    enum class Kind { write, truncate, sync };
    Kind kind = Kind::sync;
    uint64_t offset = 0;  // where a write goes, or the size a truncate leaves
    std::vector<uint8_t> bytes;
    // Written back at `offset` when a later step fails; empty: nothing to undo.
    std::vector<uint8_t> undo;
};

struct SavePlan {
    uint64_t originalSize = 0;
    std::vector<SaveStep> steps;
    // Where the new block went, for tests and tools.
    uint64_t blockOffset = 0;
    uint64_t blockSize = 0;
    bool appended = false;
};

enum class PlanOutcome {
    nothingToWrite,  // the live metadata on disk already matches
    ready,
    noRoom,  // no place may take the new metadata without touching live bytes
    invalid  // the pending chapter samples do not match their track
};

// May rewrite the chapter track's chunk offsets in file.moov to absolute ones.
PlanOutcome planSave(Mp4File& file, SavePlan& plan);

}  // namespace zel::mp4
