// The item locations (`iloc`) of a `meta` that describes items (HEIF and
// AVIF images, and the still image of an animated one): an item stored with
// construction method 0 lies at base_offset + extent_offset, absolute in the
// file, so that a rewrite moving the media must move those with it. Method 1
// (in the `meta`'s `idat`) and method 2 (inside another item) are relative
// and stay.
#pragma once

#include <cstdint>

namespace zel::mp4 {

// Shifts, in the `iloc` body of `size` bytes, every absolute item position
// at or past `from` by `shift`. False, with the body possibly part-shifted,
// when the body is malformed or an offset cannot be kept true: it lies in
// [lostFrom, from) (bytes the move does not keep), an item's extents lie on
// both sides of `from`, a shifted value outgrows its field, or the item's
// data is named by a data reference this layer does not follow.
bool shiftItemLocations(uint8_t* body, uint64_t size, uint64_t from, int64_t shift, uint64_t lostFrom);

}  // namespace zel::mp4
