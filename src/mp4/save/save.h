// Closing a handle: a modified writable file gets its new metadata, written
// crash-consistently (see save_planner.h); then the handle is released.
#pragma once

#include "mp4/mp4_file.h"

namespace zel::mp4 {

// Saves when the handle was modified, then releases it (null: nothing).
// False when any step of the save failed; the file then shows its complete
// old metadata, or its complete new metadata when the step failed after the
// new metadata was durable.
bool closeFile(Mp4File* file);

// Writes the pending changes of a modified writable file.
bool saveFile(Mp4File& file);

}  // namespace zel::mp4
