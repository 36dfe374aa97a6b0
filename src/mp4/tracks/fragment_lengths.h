// How long the tracks of a fragmented file are. Its `moov` often says 0
// (`mdhd`, `tkhd` and `mvhd` describe only the samples in `moov`, often
// none): the length is in `mvex/mehd`, or only in the fragments, where each
// `traf` starts at its `tfdt` time (or where the one before ended) and lasts
// for the sample durations of its `trun` boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/boxes/file_io.h"
#include "mp4/boxes/top_level.h"
#include "mp4/movie/movie.h"

namespace zel::mp4 {

// Raises each track's duration to its length in a fragmented file: `mehd`
// converted to the track's time scale when the file has one, else the end
// of its last fragment, or in an initialization segment (no fragment) the
// sum of the subsegment durations of its `sidx`. The fragments are read (their `moof` boxes only,
// never the media) into `cache` the first time they are needed; a `traf`
// that does not parse adds nothing. False when a `moof` could not be read
// (errno says why): the lengths are then the `moov`'s alone, short of the
// truth, and the cache stays empty.
bool applyFragmentedLengths(FileIo& io, const std::vector<TopLevelBox>& topLevel, const Box& moov,
                            std::vector<TrackInfo>& tracks, std::optional<FragmentEnds>& cache);

}  // namespace zel::mp4
