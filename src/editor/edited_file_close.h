// Telling the host whether its changes reached the file. MP4Close reports
// nothing, so the editor asks afterwards, and remembers the answer of its
// last release for closeMp4MetadataEditor, which destroys the editor.
#pragma once

#include "mp4/container.h"

namespace zel {

// Closes a file the editor opened for modification: true when everything
// applied to it was written (or nothing needed writing). With the system's
// MP4v2, which records no outcome, a file that opened before and no longer
// opens counts as a failed write; otherwise the answer is true, since the
// file cannot tell more.
bool closeEditedFile(MP4FileHandle file, const char* path);

// Set by every release: false when changes were queued for the file and did
// not reach it (the open for modification failed, or the write did).
void recordReleaseOutcome(bool queueWritten);
bool lastReleaseWroteQueue();

}  // namespace zel
