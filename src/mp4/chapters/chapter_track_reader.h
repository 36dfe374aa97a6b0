// Reading a QuickTime chapter track: the `text` track that a video or audio
// track references with `tref/chap`.
#pragma once

#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// Brings the chapter track's sample tables into memory where a read-only
// open left them in the file, and resolves its samples (Movie::chapterSamples);
// false, with the cause in file.failedRead, when they cannot be read.
bool loadChapterSamples(Mp4File& file);

// The chapters of the file's QuickTime chapter track, its titles read from
// the places the movie holds. False when there is none, it has no samples,
// or it cannot be read (a table that lies, a zero time scale, a sample
// outside the file, tables still on disk); `chapters` is then empty.
// Durations come from cumulative times, so they add up to the track's
// length in milliseconds.
bool readQtChapters(Mp4File& file, ChapterList& chapters);

}  // namespace zel::mp4
