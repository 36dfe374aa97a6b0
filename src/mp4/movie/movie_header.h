// The fields of `mvhd` (the movie time scale and duration, the next track
// ID) and conversions between time scales.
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

// A time in units of timeScale, in milliseconds (rounded down, saturated);
// 0 for a time scale of 0.
uint64_t movieTimeToMs(uint64_t time, uint32_t timeScale);
// Milliseconds in a time scale (rounded down), saturated at UINT64_MAX.
uint64_t msToMovieTime(uint64_t ms, uint32_t timeScale);
// A time in units of fromScale in units of toScale (rounded down,
// saturated); 0 for a fromScale of 0.
uint64_t mediaToMovieTime(uint64_t time, uint32_t fromScale, uint32_t toScale);

}  // namespace zel::mp4
