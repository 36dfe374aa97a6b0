// The project's own addition to the seam, outside MP4v2's names: why the last
// open for modification, or the last close of a modified handle, failed.
// MP4Close keeps MP4v2's signature, so a caller that must tell its user
// whether the changes reached the file reads the outcome here.
#pragma once

#ifndef ZEL_SYSTEM_MP4V2

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ZelMp4Status_e {
    ZelMp4StatusOk = 0,
    ZelMp4StatusNoSuchFile,    // the path names no file
    ZelMp4StatusNoPermission,  // the file may not be read or written
    ZelMp4StatusNotMp4,        // not an MP4 file this layer can edit
    ZelMp4StatusLocked,        // another editor held the file past the wait
    ZelMp4StatusNoRoom,        // the file's layout leaves no room for the new metadata
    ZelMp4StatusDiskFull,      // the file system ran out of space
    ZelMp4StatusSizeLimit,     // the file would pass the process's file-size limit
    ZelMp4StatusChanged,       // another program changed the file after it was opened
    ZelMp4StatusIoError,       // any other failed read, write or sync
    ZelMp4StatusTruncated,     // samples or boxes lie past the end of the file: cut short
    ZelMp4StatusMalformed      // an MP4 file whose structure is broken
} ZelMp4Status;

// The outcome of this thread's last MP4Modify, or of its last MP4Close of a
// handle opened by MP4Modify, whichever came later. Ok after a success,
// including a close that had nothing to write.
ZelMp4Status ZelMp4LastStatus(void);

#ifdef __cplusplus
}
#endif

#endif
