#include "cover_image.h"

namespace zel::tool {
namespace {

bool startsWith(const std::string& bytes, size_t at, const char* magic, size_t size) {
    return bytes.size() >= at + size && bytes.compare(at, size, magic, size) == 0;
}

}  // namespace

std::optional<MP4TagArtworkType> imageKind(const std::string& bytes) {
    if (startsWith(bytes, 0, "\xFF\xD8\xFF", 3)) {
        return MP4_ART_JPEG;
    }
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n", 8)) {
        return MP4_ART_PNG;
    }
    if (startsWith(bytes, 0, "BM", 2)) {
        return MP4_ART_BMP;
    }
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6)) {
        return MP4_ART_GIF;
    }
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        return MP4_ART_UNDEFINED;
    }
    return std::nullopt;
}

}  // namespace zel::tool
