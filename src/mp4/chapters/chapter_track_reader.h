// Reading a QuickTime chapter track: the `text` track that a video or audio
// track references with `tref/chap`.
#pragma once

#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// The chapters of the file's QuickTime chapter track. False when there is
// none, it has no samples, or it cannot be read (a table that lies, a zero
// time scale, a sample outside the file); `chapters` is then empty.
// Samples are read by index; durations come from cumulative times, so they
// add up to the track's length in milliseconds.
bool readQtChapters(Mp4File& file, ChapterList& chapters);

}  // namespace zel::mp4
