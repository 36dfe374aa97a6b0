// Reading and replacing a file's chapters in its in-memory model: the
// QuickTime chapter track and the Nero `chpl` list.
#pragma once

#include "mp4/chapters/chapter_list.h"
#include "mp4/container.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// Any: the QuickTime chapter track, or when it is missing, empty or
// unreadable, the Nero list. Qt or Nero: only that kind. Returns the kind
// read, None (and an empty list) when there is none.
MP4ChapterType getChapters(Mp4File& file, MP4ChapterType kind, ChapterList& chapters);

// Removes the chapters of the asked kinds (Any: both) and writes the new
// list as those kinds: the file's chapters are read once, the edit decided
// from what was read, then carried out. A QuickTime track needs a video or
// audio track to refer to it. Titles are at most kMaxChapterTitleBytes.
// Returns the kinds written: Any for both, Qt, Nero, or None (an empty
// list, or nothing could be written).
MP4ChapterType setChapters(Mp4File& file, MP4ChapterType kind, ChapterList chapters);

}  // namespace zel::mp4
