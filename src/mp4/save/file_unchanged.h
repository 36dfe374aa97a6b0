// No stale plans: a save is planned from the file as it was opened, and a
// program that takes no locks may have changed it since. Before a save
// writes anything, the file must still be the one that was opened.
#pragma once

#include "mp4/state_at_open.h"

#include <cstdint>
#include <string>
#include <vector>

#include "mp4/container_status.h"

namespace zel::mp4 {

struct Mp4File;
class FileLock;

// Reads the size, the headers and (for an editor) the `moov` digest back from
// the file just opened.
bool rememberOpenedState(Mp4File& file);

// True when the path still names the opened file and its size and headers
// are as remembered, and for an editor its live `moov` too; otherwise `cause`
// says why (Changed, or IoError when the file cannot be read). A reader
// compares no `moov` digest, since reading the whole `moov` again would cost
// what leaving its big payloads on disk saves; a save that changes neither
// the size nor any top-level header is not seen by it, and its reads stay
// bounded by the boxes it parsed.
bool sameAsOpened(Mp4File& file, ZelMp4Status& cause);

// True when the size, the headers and the live `moov` are as remembered.
// Otherwise records why (Changed, or IoError when the file cannot be read)
// for ZelMp4LastStatus, and the save must write nothing.
bool fileUnchangedSinceOpen(Mp4File& file);

// Before a read-only handle reads the file again after its open (the
// chapter samples): takes the shared lock into `lock` and checks that no
// save moved what the handle parsed at open. False when either fails, with
// its cause; the caller then reads nothing. A handle open for modification
// holds its file already and needs neither.
bool holdForReading(Mp4File& file, FileLock& lock, ZelMp4Status& cause);

}  // namespace zel::mp4
