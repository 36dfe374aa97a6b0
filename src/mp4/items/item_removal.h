// The project's own addition to the seam, outside MP4v2's names: removing
// items from a file's iTunes item list by code, freeform name, or all of
// them, for a host that clears what no tag set field models (sort names,
// lyrics, freeform `----` items). The change is made in memory and written
// by the save at MP4Close, as every other change is.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#include <stdbool.h>
#include <stddef.h>

#include "mp4/container.h"

#ifdef __cplusplus
extern "C" {
#endif

// Which items to remove: those whose code is the four bytes of code (© is
// the byte 0xA9). With a mean and a name (both given, code "----"), only
// the freeform items whose `mean` and `name` texts are exactly these.
typedef struct ZelMp4ItemSelector_s {
    char code[5];      // four code bytes and a NUL
    const char* mean;  // null: any freeform item
    const char* name;  // null together with mean
} ZelMp4ItemSelector;

// Removes every item that any of the count selectors names from the item
// list of a file opened for modification; the list itself stays (empty when
// nothing is left). *removed (when not null) is the number of items taken
// out; the handle is marked modified only when that is not 0. False, with
// nothing changed, for a null or read-only handle, a null selectors with a
// count, or a selector with only one of mean and name.
bool ZelMp4RemoveItems(MP4FileHandle hFile, const ZelMp4ItemSelector* selectors, size_t count,
                       size_t* removed);

// Removes every item of the item list; the same as a selector for each.
bool ZelMp4RemoveAllItems(MP4FileHandle hFile, size_t* removed);

#ifdef __cplusplus
}
#endif

#endif
