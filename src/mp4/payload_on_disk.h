// Loading the payloads that a read-only open left in the file, for the calls
// that need them: a cover's bytes, the sample tables of a chapter track.
//
// They are read only while the file's `moov` still has the header it had at
// open: a save (of another handle or another process) retires the old `moov`
// to `free` before anything reuses its space, so a handle that outlives a
// save gets a clean failure rather than bytes of the new metadata.
#pragma once

#include <cstdint>

#include "mp4/boxes/box.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// Brings the payloads of a container's children that were left in the file
// into memory; true when all of them are in memory afterwards. On a failure
// (the file changed since it was opened) each child is whole: loaded, or
// still on disk.
bool loadChildPayloads(const Mp4File& file, Box& container);

// Copies `length` bytes of a leaf's payload from `from` on, out of memory or
// out of the file; false when they lie past the payload or cannot be read.
bool readPayload(const Mp4File& file, const Box& box, uint64_t from, uint64_t length, uint8_t* out);

}  // namespace zel::mp4
