#include "mp4/save/copy_progress_report.h"

namespace zel::mp4 {
namespace {

ZelMp4CopyProgress gCallback = nullptr;
void* gContext = nullptr;
uint64_t gPiece = kProgressPiece;

}  // namespace

uint64_t progressPiece() {
    return gPiece;
}

void setProgressPieceForTesting(uint64_t piece) {
    gPiece = piece == 0 ? kProgressPiece : piece;
}

void reportCopyProgress(uint64_t copied, uint64_t total) {
    if (gCallback != nullptr) {
        gCallback(copied, total, gContext);
    }
}

}  // namespace zel::mp4

extern "C" void ZelMp4SetCopyProgress(ZelMp4CopyProgress callback, void* context) {
    zel::mp4::gCallback = callback;
    zel::mp4::gContext = context;
}
