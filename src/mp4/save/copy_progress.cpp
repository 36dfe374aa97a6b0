// The thread's copy-progress callback, and its report during a rewrite.
#include "mp4/save/copy_progress_report.h"

#include "mp4/boxes/thread_state.h"

namespace zel::mp4 {
namespace {

// Set and read per thread, so a copy reports only to the callback its own thread registered.
ZEL_THREAD_STATE ZelMp4CopyProgress tCallback = nullptr;
ZEL_THREAD_STATE void* tContext = nullptr;
// Shared by all threads, unlike the callback.
uint64_t gPiece = kProgressPiece;

}  // namespace

uint64_t progressPiece() {
    return gPiece;
}

void setProgressPieceForTesting(uint64_t piece) {
    // Zero restores the default, so the piece size is never 0.
    gPiece = piece == 0 ? kProgressPiece : piece;
}

void reportCopyProgress(uint64_t copied, uint64_t total) {
    if (tCallback != nullptr) {
        tCallback(copied, total, tContext);
    }
}

}  // namespace zel::mp4

extern "C" void ZelMp4SetCopyProgress(ZelMp4CopyProgress callback, void* context) {
    // A null callback turns reporting off for this thread.
    zel::mp4::tCallback = callback;
    zel::mp4::tContext = context;
}
