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
    // The new metadata is saved and live; what the save does after that
    // (clearing the old metadata, moving the new to its final place) failed,
    // for the cause ZelMp4LastClearingFailure gives. The next save finishes it.
    ZelMp4StatusOldNotCleared
} ZelMp4Status;

// The outcome of this thread's last MP4Modify, or of its last MP4Close of a
// handle opened by MP4Modify, whichever came later. Ok after a success,
// including a close that had nothing to write.
ZelMp4Status ZelMp4LastStatus(void);

// Why clearing the old metadata failed, when ZelMp4LastStatus is
// OldNotCleared; Ok otherwise.
ZelMp4Status ZelMp4LastClearingFailure(void);

// The outcome of this thread's last MP4Read: Ok when it opened the file.
ZelMp4Status ZelMp4LastReadStatus(void);

#ifdef __cplusplus
}
#endif

#endif
