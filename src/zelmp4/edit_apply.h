// Applying a handle's queued edits to its container handle, in queue
// order, ready for the layer's save.
#pragma once

#include "zelmp4/file_handle.h"

namespace zel::api {

// The largest value one item may hold; a cover is one value.
constexpr size_t kMaxValueBytes = 16u << 20;
// MP4 chapter titles hold at most this many bytes.
constexpr size_t kMaxChapterTitle = 1023;
constexpr size_t kMaxChapters = 65535;

// A status; on a failure the container handle may hold part of the edits
// and must be closed without saving.
int applyEdits(zelmp4_file& file);

// Where the chapters of the file end: the first audio or video track's
// presented length, else the longest track's, in milliseconds.
uint64_t chaptersEndMs(zelmp4_file& file);

}  // namespace zel::api
