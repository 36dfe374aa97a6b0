// The project's own addition to the seam, outside MP4v2's names: every value
// of a file's iTunes item list as it stands, for a host that shows what a
// file holds beyond the fields a tag set models (sort names, lyrics,
// freeform `----` items). Read-only: it changes nothing in the file.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#include <stdbool.h>
#include <stdint.h>

#include "mp4/container.h"

#ifdef __cplusplus
extern "C" {
#endif

// One value of an item. An item with several `data` boxes (`covr` with two
// images) gives one record per box, in order; an item whose body is not a
// run of boxes, or holds no `data` box, gives one record without data.
typedef struct ZelMp4ItemValue_s {
    char code[5];       // the item's four code bytes and a NUL (© is the byte 0xA9)
    const char* mean;   // a freeform `----` item's `mean` text; null otherwise
    const char* name;   // a freeform item's `name` text; null otherwise
    bool hasData;       // false: no readable `data` box
    uint32_t dataType;  // the 24-bit type of the `data` box (1 is UTF-8)
    const uint8_t* payload;
    uint64_t size;  // payload bytes after the type and locale; the body size without data
} ZelMp4ItemValue;

// Lists the values of the item list of an open file, in file order.
// *values is one block released with ZelMp4FreeItemValues; it is null and
// *count 0 for a file without items. False (with *values null) for a null
// handle or argument, or when memory runs out.
bool ZelMp4GetItemValues(MP4FileHandle hFile, ZelMp4ItemValue** values, uint32_t* count);
void ZelMp4FreeItemValues(ZelMp4ItemValue* values);

#ifdef __cplusplus
}
#endif

#endif
