// The project's own addition to the seam, outside MP4v2's names: a host may
// follow a save that rewrites the whole file, which copies the media in
// pieces and can take a while for a large file.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called on the saving thread after each piece of the media copy, with the
// bytes copied so far and the bytes to copy in all.
typedef void (*ZelMp4CopyProgress)(uint64_t copied, uint64_t total, void* context);

// Sets this thread's callback (null: none); context is handed to it as given.
void ZelMp4SetCopyProgress(ZelMp4CopyProgress callback, void* context);

#ifdef __cplusplus
}
#endif

#endif
