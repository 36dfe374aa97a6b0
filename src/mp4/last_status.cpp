// The thread-local outcomes of the last open, read and save, and their causes.
#include "mp4/last_status.h"

#include "mp4/boxes/thread_state.h"

#include <cerrno>

namespace zel::mp4 {

namespace {

// Per thread, as errno is: two threads editing two files each see their own.
ZEL_THREAD_STATE ZelMp4Status tLastStatus = ZelMp4StatusOk;
// Set only together with the status in recordClearingFailure; recordStatus puts it back to OK.
ZEL_THREAD_STATE ZelMp4Status tClearingFailure = ZelMp4StatusOk;
ZEL_THREAD_STATE ZelMp4Status tLastReadStatus = ZelMp4StatusOk;
ZEL_THREAD_STATE ZelMp4Fallback tLastFallback = ZelMp4FallbackNone;
ZEL_THREAD_STATE bool tLastCloseWrote = false;

}  // namespace

// Resetting the cause keeps an earlier clearing failure from being reported beside a newer
// outcome.
void recordStatus(ZelMp4Status status) {
    tLastStatus = status;
    tClearingFailure = ZelMp4StatusOk;
}

void recordClearingFailure(ZelMp4Status cause) {
    tLastStatus = ZelMp4StatusOldNotCleared;
    tClearingFailure = cause;
}

void recordReadStatus(ZelMp4Status status) {
    tLastReadStatus = status;
}

void recordCloseWrote(bool wrote) {
    tLastCloseWrote = wrote;
}

// Recording a status leaves this value alone, so it stands until the next call on the same thread.
void recordFallback(ZelMp4Fallback fallback) {
    tLastFallback = fallback;
}

// Call only after a failure: 0, like any unlisted errno, becomes ZelMp4StatusIoError.
ZelMp4Status statusFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ZelMp4StatusNoSuchFile;
        case EISDIR:
        // Opening a socket, or a FIFO for writing without blocking while nobody reads it, can give
        // ENXIO.
        case ENXIO:
            return ZelMp4StatusNotRegularFile;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return ZelMp4StatusNoPermission;
        case ENOSPC:
#ifdef EDQUOT
        // Guarded because not every platform defines EDQUOT; an exhausted quota counts as a full
        // disk.
        case EDQUOT:
#endif
            return ZelMp4StatusDiskFull;
        case EFBIG:
            return ZelMp4StatusSizeLimit;
        default:
            return ZelMp4StatusIoError;
    }
}

}  // namespace zel::mp4

// Reading does not reset the value, and a thread that has recorded nothing gets ZelMp4StatusOk.
ZelMp4Status ZelMp4LastStatus(void) {
    return zel::mp4::tLastStatus;
}

ZelMp4Status ZelMp4LastClearingFailure(void) {
    return zel::mp4::tClearingFailure;
}

bool ZelMp4LastCloseWrote(void) {
    return zel::mp4::tLastCloseWrote;
}

ZelMp4Status ZelMp4LastReadStatus(void) {
    return zel::mp4::tLastReadStatus;
}

ZelMp4Fallback ZelMp4LastFallback(void) {
    return zel::mp4::tLastFallback;
}
