// What a failed export leaves for the host to read: errno, and on Windows
// the thread's last-error value (SetLastError), each export setting it as
// its last act so that no clean-up call after it overwrites it. The header
// lists the values a host meets.
#pragma once

namespace zel {

enum class HostCause {
    invalidArgument,  // EINVAL: a null or empty argument, no such object
    busy,             // EBUSY: the one editor exists already
    noMemory,         // ENOMEM
    noSuchFile,       // ENOENT
    noPermission,     // EACCES
    notMp4,           // EINVAL: not an MP4 file at all, or not a regular file
    noMovie,          // EOPNOTSUPP: MP4 boxes without a movie box: an image or a media segment
    truncated,        // ENODATA: boxes or samples run past the end of the file
    malformed,        // EBADMSG: an MP4 file whose structure is broken
    fileBusy,         // EBUSY: a save (for a reader) or a reader (for a save) held the file past
                      // the wait
    locked,           // EWOULDBLOCK: another editor held the file past the wait
    noRoom,           // EMSGSIZE: the file's layout leaves no room for the new metadata
    diskFull,         // ENOSPC
    sizeLimit,        // EFBIG: the file would pass the process's file-size limit
    changed,          // ESTALE: another program changed the file under the editor
    ioError,          // EIO
};

void reportCause(HostCause cause);

// The cause of a failed fopen or other C library call, from its errno.
HostCause causeFromErrno(int error);

// The cause the container layer gave for this thread's last failed open for
// modification or save, and for its last failed open for reading.
HostCause causeOfLastEdit();
HostCause causeOfLastRead();

}  // namespace zel
