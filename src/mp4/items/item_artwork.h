// Cover art: how the kind of an image maps to the `data` type of its box in
// `covr`, and how an image of unknown kind is recognised by its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/container.h"

namespace zel::mp4 {

MP4TagArtworkType artworkTypeOfDataType(uint32_t dataType);
// 0 for MP4_ART_UNDEFINED and for values outside the enumeration.
uint32_t dataTypeOfArtworkType(MP4TagArtworkType type);
// JPEG, PNG, BMP or GIF by signature; MP4_ART_UNDEFINED otherwise.
MP4TagArtworkType detectArtworkType(const uint8_t* bytes, size_t size);

}  // namespace zel::mp4
