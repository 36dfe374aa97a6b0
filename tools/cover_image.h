// Image files given as covers, told by their first bytes.
#pragma once

#include <optional>
#include <string>

#include "mp4/container.h"

namespace zel::tool {

// The kind of image the bytes begin; absent for anything that is not JPEG,
// PNG, BMP, GIF or WebP (an M4A given by mistake would be embedded as a cover
// of type "other" that no player shows). WebP has no artwork type of its
// own, so it is MP4_ART_UNDEFINED.
std::optional<MP4TagArtworkType> imageKind(const std::string& bytes);

}  // namespace zel::tool
