// What one `trak` tells the movie: its ID and chapter references, and for a
// usable track its media facts; the readers of `mdhd`, `hdlr` and `tref/chap`.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// Fills entry (all but the ordinal) from the `trak`, and info when the
// track is usable (see TrackInfo): true then.
bool readTrak(const Box& trak, const MovieHeader& movieHeader, bool hasMovieHeader, TrakEntry& entry,
              TrackInfo& info);

// The IDs in a `trak`'s `tref/chap` boxes, in order.
std::vector<uint32_t> readChapterReferences(const Box& trak);

}  // namespace zel::mp4
