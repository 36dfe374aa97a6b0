// Planning a save: where the new metadata goes and the steps that put it
// there, crash-consistently.
//
// Where the new metadata goes keeps the file's layout: a `moov` before the
// media or the first fragment stays before it, and the save leaves at most
// kDeadSpaceFloor or a quarter of the new `moov` of dead space. When the
// best place overlaps the live `moov`, the save runs in two phases: a
// temporary copy at the end goes live first, then the copy in its final
// place, and the temporary one is cut off.
#pragma once

#include "mp4/mp4_file.h"
#include "mp4/save/metadata_block.h"
#include "mp4/save/save_plan.h"

namespace zel::mp4 {

enum class PlanOutcome {
    nothingToWrite,  // the live metadata on disk already matches
    ready,
    noRoom,      // no place may take the new metadata without touching live bytes
    invalid,     // the pending chapter samples do not match their track
    unsupported  // a layout no save may change (see analyseLayout)
};

// Plans with a builder prepared for the file (it keeps the chapter track's
// relative offsets across builds). May rewrite the chapter track's chunk
// offsets in file.moov to absolute ones. Where only a rewrite would keep the
// layout, plan.rewriteKeepsLayout says so and the outcome is that of the
// best place in the file (for a fragmented file, noRoom).
PlanOutcome planSave(Mp4File& file, MetadataBlock& builder, SavePlan& plan);

}  // namespace zel::mp4
