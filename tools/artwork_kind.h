// How the tool names a cover's image type, in reports and in the names of
// extracted files.
#pragma once

#include <cstddef>
#include <cstring>

#include "mp4/container.h"

namespace zel::tool {

struct ArtworkKind {
    const char* name;       // as reports show it: "jpeg"
    const char* extension;  // of an extracted file: "jpg"
};

// WebP has no artwork type of its own: it is told by its first bytes.
inline bool isWebp(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return bytes != nullptr && size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

inline ArtworkKind artworkKind(MP4TagArtworkType type, const void* data, size_t size) {
    switch (type) {
        case MP4_ART_JPEG:
            return {"jpeg", "jpg"};
        case MP4_ART_PNG:
            return {"png", "png"};
        case MP4_ART_BMP:
            return {"bmp", "bmp"};
        case MP4_ART_GIF:
            return {"gif", "gif"};
        default:
            return isWebp(data, size) ? ArtworkKind{"webp", "webp"} : ArtworkKind{"other", "bin"};
    }
}

}  // namespace zel::tool
