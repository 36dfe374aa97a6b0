// Closing a handle: a modified writable file gets its new metadata, written
// crash-consistently (see save_plan.h); then the handle is released.
#pragma once

#include "mp4_file.h"
#include "save_plan.h"

namespace zel::mp4 {

// Saves when the handle was modified, then releases it (null: nothing).
// False when a modified file could not be saved; the file then shows its old
// metadata.
bool closeFile(Mp4File* file);

// Runs a plan; on a failed step, undoes what it can in reverse order.
bool runSavePlan(FileIo& io, const SavePlan& plan);

}  // namespace zel::mp4
