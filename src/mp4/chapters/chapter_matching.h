// Whether a file already holds a chapter list as a new write would leave it,
// so that setting the same list again changes nothing.
#pragma once

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// The file's QuickTime chapter track holds these titles and durations (as a
// new track would store them), it is the only chapter track, and every track
// that would refer to a new one refers to it.
bool qtChaptersMatch(Mp4File& file, const ChapterList& chapters);

// moov/udta holds one `chpl`, before any version-less `meta`, with the
// starts and titles a new list would hold.
bool neroChaptersMatch(const Box& moov, const ChapterList& chapters);

}  // namespace zel::mp4
