#include "mp4/save/copy_progress_report.h"

namespace zel::mp4 {
namespace {

thread_local ZelMp4CopyProgress tCallback = nullptr;
thread_local void* tContext = nullptr;
uint64_t gPiece = kProgressPiece;

}  // namespace

uint64_t progressPiece() {
    return gPiece;
}

void setProgressPieceForTesting(uint64_t piece) {
    gPiece = piece == 0 ? kProgressPiece : piece;
}

void reportCopyProgress(uint64_t copied, uint64_t total) {
    if (tCallback != nullptr) {
        tCallback(copied, total, tContext);
    }
}

}  // namespace zel::mp4

extern "C" void ZelMp4SetCopyProgress(ZelMp4CopyProgress callback, void* context) {
    zel::mp4::tCallback = callback;
    zel::mp4::tContext = context;
}
