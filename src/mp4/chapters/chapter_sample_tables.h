// The sample tables of a track's `stbl` (`stsz` or `stz2`, `stts`, `stsc`,
// `stco` or `co64`), resolved into where each sample lies and how long it lasts.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

struct SamplePlace {
    uint64_t offset = 0;  // as the chunk offset table gives it
    uint32_t size = 0;    // bytes
    uint32_t delta = 0;   // duration in the track's time scale
};

// Resolves every sample of `stbl`, in decode order. False when a table is
// missing, its entry count needs more bytes than it holds, the tables do not
// cover every sample, an offset overflows, or there are more than maxSamples
// samples. Nothing is allocated before its count has been checked.
bool readSamplePlaces(const Box& stbl, size_t maxSamples, std::vector<SamplePlace>& places);

}  // namespace zel::mp4
