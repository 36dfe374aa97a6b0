// Every change to the `trak` boxes and `mvhd` of a `moov`, each leaving the
// movie read from it in step with the boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// A `trak` to add after the last one, the tracks that list it first in
// their `tref/chap` (by ordinal; a missing `tref` goes before `mdia`), and
// the `mvhd` duration and next track ID to write (see writeMovieHeader).
struct AddedTrak {
    Box trak;
    uint32_t id = 0;
    std::vector<size_t> referrerOrdinals;  // numbered as before the edit; none of them removed
    uint64_t movieDuration = 0;
    uint32_t nextTrackId = 0;
};

// One change to the `trak` boxes: the ones removed (by ordinal, see
// trakOf), then the one added.
struct TrakEdit {
    std::vector<size_t> removedOrdinals;
    std::optional<AddedTrak> added;
};

struct TrakEditResult {
    std::vector<Box> removed;  // the `trak` boxes taken out, in `moov` order
    // The removal took something out of `moov`: a `trak`, or a reference.
    bool removedAnything = false;
};

// Removes the `trak` boxes, then every `tref/chap` entry that names a track
// no `trak` has any more (a `chap` left empty goes, and so does a `tref`
// that held only chapter references); then adds the new `trak`, its
// references and the `mvhd` fields. The movie is read again once, after.
TrakEditResult editTraks(Box& moov, Movie& movie, TrakEdit edit);

}  // namespace zel::mp4
