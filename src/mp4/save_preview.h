// The project's own addition to the seam, outside MP4v2's names: where the
// pending changes of a handle would go, for a run that only shows them.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#include "mp4/container.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ZelMp4SavePlacement_e {
    ZelMp4SaveUnchanged = 0,  // the metadata on disk already matches: nothing would be written
    ZelMp4SaveInPlace,        // into the room the file has where its metadata is
    ZelMp4SaveAtEnd,          // a new copy of the metadata after the media
    ZelMp4SaveRewrite,        // a new file with the media moved behind the new metadata
    ZelMp4SaveNoRoom,         // no place would take it: the save would fail
    ZelMp4SaveInvalid,        // the handle was not opened for modification, or its changes do not hold
    ZelMp4SaveBrokenLayout    // the file's top-level layout is one no save may change
} ZelMp4SavePlacement;

// Plans the save of the handle's pending changes and drops them: the handle
// then closes without writing. A rewrite the save may still decline (see
// the save's fallbacks) is reported as a rewrite.
ZelMp4SavePlacement ZelMp4PreviewSave(MP4FileHandle hFile);

#ifdef __cplusplus
}
#endif

#endif
