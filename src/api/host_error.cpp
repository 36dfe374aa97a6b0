/*
 * Turns failures into the platform's own error indicator, in two steps that meet at HostCause. An
 * errno from opening a path, or a status kept by the MP4 container code, is first reduced to a
 * HostCause; reportCause then stores the matching code with SetLastError on Windows or in errno
 * elsewhere. The container's status is read when the cause is asked for, so ask before another
 * container operation can replace it.
 */
#include "api/host_error.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

#include "mp4/container.h"
#include "mp4/container_status.h"

namespace zel {

namespace {

#ifdef _WIN32
// The switch has no default, so a compiler that checks enum switches can point out a new cause
// left unmapped. Such a value would reach the host as ERROR_IO_DEVICE, just as ioError does. Both
// busy and fileBusy give ERROR_BUSY, so the host cannot tell an editor already in use from a busy
// file.
DWORD windowsError(HostCause cause) {
    switch (cause) {
        case HostCause::invalidArgument:
            return ERROR_INVALID_PARAMETER;
        case HostCause::busy:
            return ERROR_BUSY;
        case HostCause::noMemory:
            return ERROR_NOT_ENOUGH_MEMORY;
        case HostCause::noSuchFile:
            return ERROR_FILE_NOT_FOUND;
        case HostCause::noPermission:
            return ERROR_ACCESS_DENIED;
        case HostCause::notMp4:
            return ERROR_BAD_FORMAT;
        case HostCause::noMovie:
            return ERROR_NOT_SUPPORTED;
        case HostCause::truncated:
            return ERROR_HANDLE_EOF;
        case HostCause::malformed:
            return ERROR_FILE_CORRUPT;
        case HostCause::fileBusy:
            return ERROR_BUSY;
        case HostCause::locked:
            return ERROR_LOCK_VIOLATION;
        case HostCause::noRoom:
            return ERROR_INSUFFICIENT_BUFFER;
        case HostCause::diskFull:
            return ERROR_DISK_FULL;
        case HostCause::sizeLimit:
            return ERROR_FILE_TOO_LARGE;
        case HostCause::changed:
            return ERROR_FILE_INVALID;
        case HostCause::ioError:
            break;
    }
    return ERROR_IO_DEVICE;
}
#else
// Coarser than the Windows table: invalidArgument and notMp4 are separate codes there but share
// EINVAL here.
int posixError(HostCause cause) {
    switch (cause) {
        case HostCause::invalidArgument:
        case HostCause::notMp4:
            return EINVAL;
        case HostCause::busy:
        case HostCause::fileBusy:
            return EBUSY;
        case HostCause::noMovie:
            return EOPNOTSUPP;
        case HostCause::truncated:
            return ENODATA;
        case HostCause::malformed:
            return EBADMSG;
        case HostCause::noMemory:
            return ENOMEM;
        case HostCause::noSuchFile:
            return ENOENT;
        case HostCause::noPermission:
            return EACCES;
        case HostCause::locked:
            return EWOULDBLOCK;
        case HostCause::noRoom:
            return EMSGSIZE;
        case HostCause::diskFull:
            return ENOSPC;
        case HostCause::sizeLimit:
            return EFBIG;
        case HostCause::changed:
            return ESTALE;
        case HostCause::ioError:
            break;
    }
    return EIO;
}
#endif

#ifndef ZEL_SYSTEM_MP4V2
HostCause causeOfStatus(ZelMp4Status status) {
    switch (status) {
        case ZelMp4StatusNoSuchFile:
            return HostCause::noSuchFile;
        case ZelMp4StatusNoPermission:
            return HostCause::noPermission;
        case ZelMp4StatusNotMp4:
        case ZelMp4StatusNotRegularFile:
            return HostCause::notMp4;
        case ZelMp4StatusNoMovie:
            return HostCause::noMovie;
        case ZelMp4StatusTruncated:
            return HostCause::truncated;
        case ZelMp4StatusMalformed:
            return HostCause::malformed;
        case ZelMp4StatusBusy:
            return HostCause::fileBusy;
        case ZelMp4StatusLocked:
            return HostCause::locked;
        case ZelMp4StatusNoRoom:
            return HostCause::noRoom;
        case ZelMp4StatusDiskFull:
            return HostCause::diskFull;
        case ZelMp4StatusSizeLimit:
            return HostCause::sizeLimit;
        case ZelMp4StatusChanged:
            return HostCause::changed;
        case ZelMp4StatusOldNotCleared:
            // The old-not-cleared status names no reason itself, so the failure recorded for the
            // clearing is translated instead. The recursion ends only because that record holds
            // some other status.
            return causeOfStatus(ZelMp4LastClearingFailure());
        // An Ok status carries no cause and comes out as ioError, so the result means something
        // only after a failure.
        case ZelMp4StatusOk:
        case ZelMp4StatusIoError:
            break;
    }
    return HostCause::ioError;
}
#endif

}  // namespace

void reportCause(HostCause cause) {
#ifdef _WIN32
    SetLastError(windowsError(cause));
#else
    errno = posixError(cause);
#endif
}

// Several errors merge here, so the host may get back a different errno: ENOTDIR becomes
// noSuchFile and is reported as ENOENT, and EPERM returns as EACCES. An errno still zero after a
// failed open falls to the default, ioError.
HostCause causeFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return HostCause::noSuchFile;
        case EACCES:
        case EPERM:
            return HostCause::noPermission;
        case EISDIR:
        case ENXIO:  // a FIFO, device or socket, refused by the path open
            return HostCause::notMp4;
        case ENOMEM:
            return HostCause::noMemory;
        default:
            return HostCause::ioError;
    }
}

// MP4v2 keeps no cause: a failed open or save is an I/O error to the host.
HostCause causeOfLastEdit() {
#ifdef ZEL_SYSTEM_MP4V2
    return HostCause::ioError;
#else
    return causeOfStatus(ZelMp4LastStatus());
#endif
}

// Reads a status separate from the editor's, so parsing chapters and editing tags each report
// their own failure. parseChapter asks for it only on negative results other than -1, which it
// reports as an invalid argument.
HostCause causeOfLastRead() {
#ifdef ZEL_SYSTEM_MP4V2
    return HostCause::ioError;
#else
    return causeOfStatus(ZelMp4LastReadStatus());
#endif
}

}  // namespace zel
