// How the tool names a cover's image type, in reports and in the names of
// extracted files.
#pragma once

#include <cstddef>
#include <cstring>

#include <zelmp4/zelmp4.h>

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

// format: the cover's data type (::zelmp4_data_type).
inline ArtworkKind artworkKind(int format, const void* data, size_t size) {
    switch (format) {
        case ZELMP4_TYPE_JPEG:
            return {"jpeg", "jpg"};
        case ZELMP4_TYPE_PNG:
            return {"png", "png"};
        case ZELMP4_TYPE_BMP:
            return {"bmp", "bmp"};
        case ZELMP4_TYPE_GIF:
            return {"gif", "gif"};
        default:
            return isWebp(data, size) ? ArtworkKind{"webp", "webp"} : ArtworkKind{"other", "bin"};
    }
}

}  // namespace zel::tool
