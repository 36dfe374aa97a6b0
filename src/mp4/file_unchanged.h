// No stale plans: a save is planned from the file as it was opened, and a
// program that takes no locks may have changed it since. Before a save
// writes anything, the file must still be the one that was opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container_status.h"

namespace zel::mp4 {

struct Mp4File;
class FileLock;

// What an open read and planned from: the size, every top-level
// header and the live `moov`, as bytes.
struct OpenedFileState {
    uint64_t size = 0;
    std::vector<uint8_t> headers;  // each top-level header in file order
    std::vector<uint8_t> moov;     // the live `moov`'s body, as the open read it
    std::string path;              // absolute, to find the file by later
};

// Adds the size and the headers, read back from the file, to the `moov` the
// open has read.
bool rememberOpenedState(Mp4File& file);

// True when the path still names the opened file and its size, headers and
// live `moov` are as remembered;
// otherwise `cause` says why (Changed, or IoError when the file cannot be
// read).
bool sameAsOpened(Mp4File& file, ZelMp4Status& cause);

// True when the size, the headers and the live `moov` are as remembered.
// Otherwise records why (Changed, or IoError when the file cannot be read)
// for ZelMp4LastStatus, and the save must write nothing.
bool fileUnchangedSinceOpen(Mp4File& file);

// Before a read-only handle reads the file again after its open (the
// chapter samples): takes the shared lock into `lock` and checks that no
// save moved what the handle parsed at open. False when either fails; the
// caller then reads nothing. A handle open for modification holds its file
// already and needs neither.
bool holdForReading(Mp4File& file, FileLock& lock);

}  // namespace zel::mp4
