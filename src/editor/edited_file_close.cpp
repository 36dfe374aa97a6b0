#include "editor/edited_file_close.h"

#include "mp4/container_status.h"
namespace zel {

namespace {

// Zero-initialised, as the editor slot is: loading the module runs no code.
bool gLastReleaseLostQueue = false;

}  // namespace

bool closeEditedFile(MP4FileHandle file, const char* path) {
    MP4Close(file, 0);
#ifdef ZEL_SYSTEM_MP4V2
    const MP4FileHandle check = path != nullptr ? MP4Read(path) : MP4_INVALID_FILE_HANDLE;
    if (check == MP4_INVALID_FILE_HANDLE) {
        return false;
    }
    MP4Close(check, 0);
    return true;
#else
    (void)path;
    return ZelMp4LastStatus() == ZelMp4StatusOk;
#endif
}

void recordReleaseOutcome(bool queueWritten) {
    gLastReleaseLostQueue = !queueWritten;
}

bool lastReleaseWroteQueue() {
    return !gLastReleaseLostQueue;
}

}  // namespace zel
