// The absolute offsets a `saio` in a track's `stbl` holds: each says where a
// sample's auxiliary information (a CENC file's IVs and subsample map) lies
// in the file. Muxers put that data in a `senc` inside the same `stbl`, so
// the offsets point into the `moov` itself, and every save that writes a new
// `moov` elsewhere, or grows what stands before the `senc`, must re-point
// them at the same bytes in the new one. An offset into the media stays, or
// moves with the media a rewrite moves (ChunkOffsetShift). A `saio` in a
// `traf` counts from its fragment and is never touched.
#pragma once

#include "mp4/state_at_open.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// Reads the offsets of an unchanged tree whose `moov` box starts at
// moovOffset in the file.
AuxInfoAnchors anchorAuxInfoOffsets(const Box& moov, uint64_t moovOffset);

// Sets every anchored offset for the tree serialised with its `moov` at
// moovAt. A `saio` whose offsets need 64 bits becomes version 1, which
// grows the tree: the caller repeats until the size holds. False when a
// target box is gone while its `saio` stays.
bool pointAuxInfoOffsets(Box& moov, const AuxInfoAnchors& anchors, uint64_t moovAt);

// Shifts the offsets of a `saio` payload that lie at or past `from`; false
// when the payload is malformed. A version-0 table whose offsets then need
// 64 bits becomes version 1.
bool shiftAuxInfoOffsets(PayloadBytes& saio, uint64_t from, int64_t shift);

}  // namespace zel::mp4
