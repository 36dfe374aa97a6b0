// Image files given as covers: told by their first bytes, and read whole.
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

// The whole file; absent when it cannot be read.
std::optional<std::string> readImageFile(const std::string& path);

// Why the file at path cannot be a cover; absent when it can. *usage is set
// when the fault is the file's kind (a wrong command line), not its reading.
std::optional<std::string> findCoverFault(const std::string& path, bool* usage);

}  // namespace zel::tool
