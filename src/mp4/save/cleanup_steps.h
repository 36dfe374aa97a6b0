// The steps after the new metadata is durable: what held old metadata
// becomes zeroed free space, and the file ends after its last live box.
#pragma once

#include <cstdint>

#include "mp4/mp4_file.h"
#include "mp4/save/placement.h"
#include "mp4/save/save_layout.h"
#include "mp4/save/save_plan.h"

namespace zel::mp4 {

// Once the new metadata is durable: what held old metadata becomes free
// space of zeros, and so does free space an earlier clearing left holding
// old bytes; the file ends after its last live box.
void addCleanup(const Mp4File& file, const SaveLayout& layout, const Placement& placement, uint64_t blockSize,
                SavePlan& plan);

// For metadata on disk that is the new one already: clears free space that
// still holds old bytes. False when there is none: nothing to write.
bool addClearingOnly(const Mp4File& file, const SaveLayout& layout, SavePlan& plan);

}  // namespace zel::mp4
