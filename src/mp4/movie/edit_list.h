// A track's edit list (`edts/elst`): how long the track plays on the
// movie's timeline.
#pragma once

#include <cstdint>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// The sum of the segment durations of the `trak`'s first `elst` (empty edits
// included: they delay the track), in the movie's time scale. False when the
// track has no edit list that reads (no entry, an unknown version, a count
// that needs more bytes than the box holds).
bool presentedByEditList(const Box& trak, uint64_t& duration);

}  // namespace zel::mp4
