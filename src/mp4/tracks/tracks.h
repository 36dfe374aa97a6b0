// The usable tracks of a `moov`: each `trak` that has `tkhd`, `mdia/mdhd` and
// `mdia/hdlr` with fields this layer can read.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

struct TrackInfo {
    uint32_t id = 0;
    FourCc handler = 0;  // `hdlr` handler type, case as written
    uint32_t timeScale = 0;
    uint64_t duration = 0;  // in timeScale units
    Box* trak = nullptr;
};

// In `moov` order. A `trak` whose boxes are missing, too short or of an
// unknown version is skipped.
std::vector<TrackInfo> usableTracks(Box& moov);

// Reads one `trak`; false when it is not usable.
bool readTrackInfo(Box& trak, TrackInfo& info);

// The track ID of a `trak`'s `tkhd`; 0 when it cannot be read.
uint32_t trakId(const Box& trak);

}  // namespace zel::mp4
