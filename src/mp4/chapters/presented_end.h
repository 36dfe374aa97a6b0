// Where a chapter list ends: players show a track for as long as its edit
// list says, which is often shorter than its media (an AAC encoder's
// priming and padding), so chapters past that point would lengthen the file.
#pragma once

#include <cstdint>

#include "mp4/chapters/chapter_list.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// The presented length in ms of a track with an edit list, in a file that
// is not fragmented (where the length is in the fragments); 0 otherwise.
uint64_t presentedMs(const Movie& movie, const TrackInfo& track, bool fragmented);

// presentedMs of the movie's first audio or video track: where chapters end
// (0: not bounded).
uint64_t presentedEndMs(const Movie& movie, bool fragmented);

// Keeps the chapters that start before endMs, the last cut to end there; a
// list that ends earlier is left as it is. endMs 0 leaves every list as it
// is. In place: a long list is not held twice.
void boundBy(ChapterList& chapters, uint64_t endMs);

}  // namespace zel::mp4
