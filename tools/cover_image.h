// Image files given as covers, told by their first bytes.
#pragma once

#include <optional>
#include <string>

#include <zelmp4/zelmp4.h>

namespace zel::tool {

// The kind of image the bytes begin; absent for anything that is not JPEG,
// PNG, BMP, GIF or WebP (an M4A given by mistake would be embedded as a cover
// of type "other" that no player shows). The kind is the data type of the
// cover: WebP has none of its own, so it is ZELMP4_TYPE_IMPLICIT.
std::optional<int> imageKind(const std::string& bytes);

}  // namespace zel::tool
