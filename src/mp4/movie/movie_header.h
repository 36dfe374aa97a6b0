// The fields of `mvhd`: the movie time scale and duration, the next track ID.
#pragma once

#include <cstdint>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

struct MovieHeader {
    uint32_t timeScale = 0;
    uint64_t duration = 0;  // in timeScale units
    uint32_t nextTrackId = 0;
};

// From moov/mvhd (version 0 or 1); false when it is missing or too short.
bool readMovieHeader(const Box& moov, MovieHeader& header);

// Writes the duration (a version 0 header whose 32-bit field cannot hold it
// becomes version 1) and the next track ID into moov/mvhd; false when it
// cannot be read.
bool writeMovieHeader(Box& moov, uint64_t duration, uint32_t nextTrackId);

}  // namespace zel::mp4
