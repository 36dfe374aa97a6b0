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
    ZelMp4StatusNoSuchFile,      // the path names no file
    ZelMp4StatusNoPermission,    // the file may not be read or written
    ZelMp4StatusNotMp4,          // no MP4 file at all: no ftyp, moov or mdat shape
    ZelMp4StatusLocked,          // another editor held the file past the wait (an open for modification)
    ZelMp4StatusNoRoom,          // the file's layout leaves no room for the new metadata
    ZelMp4StatusDiskFull,        // the file system ran out of space
    ZelMp4StatusSizeLimit,       // the file would pass the process's file-size limit
    ZelMp4StatusChanged,         // another program changed the file after it was opened
    ZelMp4StatusIoError,         // any other failed read, write or sync
    ZelMp4StatusNotRegularFile,  // the path names a FIFO, device, socket or folder
    ZelMp4StatusTruncated,       // samples or boxes lie past the end of the file: cut short
    ZelMp4StatusMalformed,       // an MP4 file whose structure is broken
    // The new metadata is saved and live; what the save does after that
    // (clearing the old metadata, moving the new to its final place) failed,
    // for the cause ZelMp4LastClearingFailure gives. The next save finishes it.
    ZelMp4StatusOldNotCleared,
    // MP4 boxes, but no `moov` to describe tracks: a still image (HEIF, AVIF)
    // or a media segment (`styp`, `moof`).
    ZelMp4StatusNoMovie,
    // A save, or a reader, held the file past the wait: a reader that found
    // a save writing, or a save that found a reader reading.
    ZelMp4StatusBusy
} ZelMp4Status;

// The outcome of this thread's last MP4Modify, or of its last MP4Close of a
// handle opened by MP4Modify, whichever came later. Ok after a success,
// including a close that had nothing to write.
ZelMp4Status ZelMp4LastStatus(void);

// Why clearing the old metadata failed, when ZelMp4LastStatus is
// OldNotCleared; Ok otherwise.
ZelMp4Status ZelMp4LastClearingFailure(void);

// Whether this thread's last MP4Close of a handle opened by MP4Modify wrote
// to the file, began to, or put a new file in its place: false when it had
// nothing to write, because nothing changed or the file already held every
// change, and when it failed before its first write. What a caller asks to
// tell "saved" from "unchanged", which the file's times cannot: they may be
// as coarse as a second, and a same-size edit keeps the size.
bool ZelMp4LastCloseWrote(void);

// The outcome of this thread's last MP4Read (Ok when it opened the file),
// or of its last MP4GetChapters since: Ok when it read the file (with or
// without chapters), else why it could not, so that a caller tells a file
// without chapters from one whose chapters could not be read.
ZelMp4Status ZelMp4LastReadStatus(void);

// Why this thread's last save gave up keeping the `moov` in front of the
// media. A save that must move the media to make room there writes a new
// file beside the old one and renames it over it; when it may not, the new
// `moov` goes after the media instead (or, in a fragmented file, the save
// fails), and this says why. Set by every save (the close of a handle with
// changes): None when it needed no such new file, or made one.
typedef enum ZelMp4Fallback_e {
    ZelMp4FallbackNone = 0,
    ZelMp4FallbackHardLinks,    // the file has a second name, which would go on naming the old file
    ZelMp4FallbackFolder,       // no new file may be made in the file's folder
    ZelMp4FallbackOwner,        // a new file could not be given the file's owner, group and permissions
    ZelMp4FallbackAttributes,   // its ACL or extended attributes could not be copied
    ZelMp4FallbackDiskRoom,     // the disk has no room for a second copy
    ZelMp4FallbackSizeLimit,    // the new file would pass the process's file-size limit
    ZelMp4FallbackInUse,        // the new file could not take the old one's place (on Windows:
                                // another program holds the file without sharing its removal)
    ZelMp4FallbackWriteFailed,  // writing the new file failed (it is removed again)
    ZelMp4FallbackLayout,       // the file's layout keeps its media where it is
    ZelMp4FallbackMoved,        // the file's name no longer leads to it: it was renamed,
                                // moved or replaced while it was being edited
    ZelMp4FallbackRenameFailed  // the new file could not be renamed over the old one (an I/O
                                // error; a permission error counts as Folder)
} ZelMp4Fallback;

ZelMp4Fallback ZelMp4LastFallback(void);

#ifdef __cplusplus
}
#endif

#endif
