// Which tracks of a movie a QuickTime chapter track belongs to: a `chap`
// box in the `tref` of a track lists the IDs of its chapter tracks.
#pragma once

#include <vector>

#include "mp4/movie/movie.h"

namespace zel::mp4 {

// The tracks that refer to a new chapter track: every enabled (`tkhd` flag
// 0x1) video and audio track, since players recognise chapters only from an
// enabled track; the first media track when none is enabled. A track that a
// `tref/chap` lists is chapter data (chapter images), never one of them. In
// `moov` order; empty without a media track.
std::vector<const TrackInfo*> chapterReferrers(const Movie& movie);

// The file's chapter track: the first `text` track that a `tref/chap` of a
// video or audio track names, the media tracks taken in `moov` order; null
// when there is none.
const TrackInfo* findChapterTrack(const Movie& movie);

}  // namespace zel::mp4
