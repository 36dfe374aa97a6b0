// The layer's side of ZelMp4SetCopyProgress.
#pragma once

#include <cstdint>

#include "mp4/copy_progress.h"

namespace zel::mp4 {

// Media is copied in pieces of this size, so that the callback is heard
// every so often; a multiple of the copy alignment, so pieces stay aligned.
constexpr uint64_t kProgressPiece = 64 * 1024 * 1024;

// The piece size in use: kProgressPiece unless a test set a smaller one (a
// multiple of kCopyAlignment), to see pieces without a file of hundreds of MB.
uint64_t progressPiece();
void setProgressPieceForTesting(uint64_t piece);

// Tells this thread's callback, if any.
void reportCopyProgress(uint64_t copied, uint64_t total);

}  // namespace zel::mp4
