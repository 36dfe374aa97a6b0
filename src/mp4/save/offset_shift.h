// Moving the media of a file by a fixed distance: every absolute file offset
// that points at or past a position moves with it. In `moov` those are the
// chunk offsets (`stco`, `co64`); in the fragments, the base data offsets of
// `tfhd`; in an `mfra`, the `moof` offsets of `tfra`. Relative offsets
// (`trun` data offsets, `sidx` references) stay.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// Shifts the chunk offsets of every `trak` but one (skipTrackId, 0: none)
// that lie at or past `from`; an `stco` whose shifted offsets need 64 bits
// becomes a `co64`. restore() gives back the tables as they were.
class ChunkOffsetShift {
public:
    bool apply(Box& moov, uint64_t from, int64_t shift, uint32_t skipTrackId);
    void restore();

private:
    struct Saved {
        Box* table;
        FourCc type;
        std::vector<uint8_t> payload;
    };
    std::vector<Saved> saved_;
};

// Shifts the offsets held in one top-level `moof` or `mfra` box (its whole
// bytes, header included) in place. False when the box is malformed.
bool shiftFragmentOffsets(std::vector<uint8_t>& box, uint64_t from, int64_t shift);

}  // namespace zel::mp4
