// The usable tracks of a `moov`: each `trak` that has `tkhd`, `mdia/mdhd` and
// `mdia/hdlr` with fields this layer can read.
#pragma once

#include <cstdint>
#include <vector>

#include "box.h"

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

}  // namespace zel::mp4
