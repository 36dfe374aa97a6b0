// Reading an image file whole for a cover.
#pragma once

#include <cstdint>

namespace zel {

// The whole file at path in a buffer from malloc, which the caller frees with
// free; count receives the number of bytes read (a short read is not an
// error). Null, with count 0, when the file cannot be opened, its length
// cannot be told or reaches 2^31 bytes, or no memory can be had. An empty
// file gives a buffer, not null.
uint8_t* readWholeFile(const char* path, uint32_t& count);

}  // namespace zel
