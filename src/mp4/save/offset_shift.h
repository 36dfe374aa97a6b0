// Moving the media of a file by a fixed distance: every absolute file offset
// that points at or past a position moves with it. In `moov` those are the
// chunk offsets (`stco`, `co64`), the auxiliary information offsets of a
// `stbl`'s `saio`, and the item locations of a `meta`'s `iloc`; in the
// fragments, the base data offsets of `tfhd`; in an `mfra`, the `moof`
// offsets of `tfra`; in a top-level `meta`, its `iloc`. Relative offsets
// (`trun` data offsets, a `traf`'s `saio`, `sidx` references) stay.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// Shifts the offsets in `moov` that lie at or past `from`, those of one
// track excepted (skipTrackId, 0: none); an `stco` whose shifted offsets
// need 64 bits becomes a `co64`, a `saio` version 1. Bytes in [lostFrom,
// from) are not kept by the move: an item located there makes apply()
// false. restore() gives back the tables as they were, in the very buffers
// they had, so that what pointed into them before apply() holds again.
class ChunkOffsetShift {
public:
    bool apply(Box& moov, uint64_t from, int64_t shift, uint32_t skipTrackId, uint64_t lostFrom);
    void restore();

private:
    // Shifts a `saio` or an `iloc`, keeping its payload for restore().
    bool shiftLeaf(Box& box, uint64_t from, int64_t shift, uint64_t lostFrom);
    // The `iloc` of parent's `meta`, if any.
    bool shiftItems(Box& parent, uint64_t from, int64_t shift, uint64_t lostFrom);

    struct Saved {
        Box* table;
        FourCc type;
        PayloadBytes payload;
    };
    std::vector<Saved> saved_;
};

// Whether `moov` holds a box that may keep absolute offsets this layer does
// not know how to shift: a `uuid` box of `moov` (a raw camera's table of the
// file's boxes is one) or a `meco` (more `meta` boxes, with `iloc`s) of
// `moov` or a `trak`. Moving the media of such a file is refused.
bool holdsOpaqueOffsets(const Box& moov);

// Whether shiftTopLevelOffsets() has offsets to shift in a top-level box of this type.
bool holdsFileOffsets(FourCc type);

// Shifts the offsets held in one top-level `moof`, `mfra` or `meta` box (its
// whole bytes, header included) in place. False when the box is malformed
// or one of its offsets cannot be kept true (see shiftItemLocations).
bool shiftTopLevelOffsets(std::vector<uint8_t>& box, uint64_t from, int64_t shift, uint64_t lostFrom);

}  // namespace zel::mp4
