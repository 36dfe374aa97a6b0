// A handle's failures and the container handle it holds.
#include <cerrno>

#include "mp4/last_status.h"
#include "zelmp4/file_handle.h"

namespace zel::api {

// Hands status back so that a caller can record and return in one step. Success and an untidy save
// return early and leave the last recorded failure readable. The failureRecorded flag tells
// runCall that the details are in place; without it, runCall would record again and zero
// system_error and busy_with.
int recordFailure(zelmp4_file& file, int status, int systemError) {
    if (status == ZELMP4_OK || status == ZELMP4_SAVED_UNTIDY)
        return status;
    file.failure.status = status;
    file.failure.system_error = systemError;
    file.failure.busy_with = ZELMP4_BUSY_NONE;
    file.failureRecorded = true;
    return status;
}

// Has no default label: a value outside the listed ones drops through to ZELMP4_INTERNAL. Locked
// and busy both become ZELMP4_BUSY, so busyWithFromContainer needs the container's own status to
// tell them apart.
int statusFromContainer(ZelMp4Status status) {
    switch (status) {
        case ZelMp4StatusOk:
            return ZELMP4_OK;
        case ZelMp4StatusNoSuchFile:
            return ZELMP4_NO_SUCH_FILE;
        case ZelMp4StatusNoPermission:
            return ZELMP4_NO_PERMISSION;
        case ZelMp4StatusNotMp4:
            return ZELMP4_NOT_MP4;
        case ZelMp4StatusLocked:
            return ZELMP4_BUSY;
        case ZelMp4StatusNoRoom:
            return ZELMP4_NO_ROOM;
        case ZelMp4StatusDiskFull:
            return ZELMP4_DISK_FULL;
        case ZelMp4StatusSizeLimit:
            return ZELMP4_SIZE_LIMIT;
        case ZelMp4StatusChanged:
            return ZELMP4_CHANGED;
        case ZelMp4StatusIoError:
            return ZELMP4_IO_ERROR;
        case ZelMp4StatusNotRegularFile:
            return ZELMP4_NOT_REGULAR;
        case ZelMp4StatusTruncated:
            return ZELMP4_TRUNCATED;
        case ZelMp4StatusMalformed:
            return ZELMP4_CORRUPT;
        case ZelMp4StatusOldNotCleared:
            return ZELMP4_SAVED_UNTIDY;
        case ZelMp4StatusNoMovie:
            return ZELMP4_NO_MOVIE;
        case ZelMp4StatusBusy:
            return ZELMP4_BUSY;
    }
    return ZELMP4_INTERNAL;
}

int fallbackFromContainer(ZelMp4Fallback fallback) {
    // The two lists name the same reasons in the same order.
    return int(fallback) >= ZELMP4_FALLBACK_NONE && int(fallback) <= ZELMP4_FALLBACK_RENAME_FAILED
               ? int(fallback)
               : ZELMP4_FALLBACK_NONE;
}

int busyWithFromContainer(ZelMp4Status status) {
    return status == ZelMp4StatusLocked ? ZELMP4_BUSY_EDITOR
           : status == ZelMp4StatusBusy ? ZELMP4_BUSY_SAVE
                                        : ZELMP4_BUSY_NONE;
}

int openContainer(zelmp4_file& file) {
    // Cleared first, so that an errno left by earlier work is not reported as the cause of this
    // open's failure.
    errno = 0;
    if (file.mode == ZELMP4_EDIT) {
        file.container = MP4Modify(file.path.c_str(), 0);
    } else {
        file.container = MP4Read(file.path.c_str());
    }
    // Saved at once, before a later call can change errno.
    const int systemError = errno;
    if (file.container != MP4_INVALID_FILE_HANDLE)
        return ZELMP4_OK;
    const ZelMp4Status why = file.mode == ZELMP4_EDIT ? ZelMp4LastStatus() : ZelMp4LastReadStatus();
    const int status = statusFromContainer(why);
    // An errno means something only where a file operation failed.
    const bool fromSystem = status == ZELMP4_NO_SUCH_FILE || status == ZELMP4_NO_PERMISSION ||
                            status == ZELMP4_NOT_REGULAR || status == ZELMP4_IO_ERROR;
    // recordFailure ignores ZELMP4_OK, so a failed open whose status still reads as success is
    // recorded as an I/O error. Its system error is then 0, as fromSystem was worked out from the
    // unchanged status.
    recordFailure(file, status == ZELMP4_OK ? ZELMP4_IO_ERROR : status, fromSystem ? systemError : 0);
    // Has to follow recordFailure, which resets busy_with.
    file.failure.busy_with = busyWithFromContainer(why);
    return file.failure.status;
}

void dropContainer(zelmp4_file& file) {
    if (file.container == MP4_INVALID_FILE_HANDLE)
        return;
    // Nothing was applied to it, so the close writes nothing.
    MP4Close(file.container, 0);
    // The invalid handle makes a second drop do nothing and makes runCall answer ZELMP4_CLOSED.
    // The snapshot goes too, as it was read from this container.
    file.container = MP4_INVALID_FILE_HANDLE;
    file.snapshot.clear();
}

}  // namespace zel::api
