// The project's own addition to the seam, outside MP4v2's names: how long a
// track plays as players present it, for a chapter list that must not run
// past it.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#include <stdint.h>

#include "mp4/container.h"

#ifdef __cplusplus
extern "C" {
#endif

// The length in milliseconds (rounded down) of the track as its edit list
// presents it; 0 when the track has none, is not found, or the file is
// fragmented (its lengths are in the fragments). MP4SetChapters bounds a
// chapter list by this length of the first audio or video track.
uint64_t ZelMp4TrackPresentedMs(MP4FileHandle hFile, MP4TrackId trackId);

#ifdef __cplusplus
}
#endif

#endif  // ZEL_SYSTEM_MP4V2
