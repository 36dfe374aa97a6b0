// Every change to the `trak` boxes and `mvhd` of a `moov`, each leaving the
// movie read from it in step with the boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// Removes the `trak` boxes with these ordinals (see trakOf), then every
// `tref/chap` entry that names a track no `trak` has any more; a `chap`
// left empty goes, and so does a `tref` that held only chapter references.
void removeTraks(Box& moov, Movie& movie, const std::vector<size_t>& trakOrdinals);

// A `trak` to add after the last one, the tracks that list it first in
// their `tref/chap` (by ordinal; a missing `tref` goes before `mdia`), and
// the `mvhd` duration and next track ID to write (see writeMovieHeader).
struct AddedTrak {
    Box trak;
    uint32_t id = 0;
    std::vector<size_t> referrerOrdinals;
    uint64_t movieDuration = 0;
    uint32_t nextTrackId = 0;
};
void addTrak(Box& moov, Movie& movie, AddedTrak added);

}  // namespace zel::mp4
