// The one reader of `tkhd`: a track's ID, flags and presented duration.
#pragma once

#include <cstdint>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// `tkhd` flag: the track is enabled (players present it).
constexpr uint32_t kTrackEnabledFlag = 0x1;

struct TrackHeader {
    uint32_t id = 0;
    uint32_t flags = 0;     // the 24 bits after the version byte
    uint64_t duration = 0;  // in the movie's time scale
};

// Versions 0 and 1 only (32-bit or 64-bit times and duration); false for
// another version, a body too short, or the track ID 0, which no track has.
bool readTrackHeader(const Box& tkhd, TrackHeader& header);

// The track ID in a `trak`'s `tkhd`; 0 when it has none that reads.
uint32_t trakTrackId(const Box& trak);

}  // namespace zel::mp4
