// Loading the payloads that a read-only open left in the file, for the calls
// that need them: a cover's bytes, the sample tables of a chapter track.
#pragma once

#include <cstdint>

#include "box.h"
#include "file_io.h"

namespace zel::mp4 {

// Brings a payload left in the file into box.payload; true when the payload
// is in memory afterwards. False when it cannot be read (the file changed
// since it was opened); the box is then as it was.
bool loadPayload(FileIo& io, Box& box);
// loadPayload for each child of a container.
bool loadChildPayloads(FileIo& io, Box& container);

// Copies `length` bytes of a leaf's payload from `from` on, out of memory or
// out of the file; false when they lie past the payload or cannot be read.
bool readPayload(FileIo& io, const Box& box, uint64_t from, uint64_t length, uint8_t* out);

}  // namespace zel::mp4
