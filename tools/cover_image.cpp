/*
 * Tells an image's format from its signature bytes alone and maps it to a cover data type; what
 * follows the signature is not examined.
 */
#include "cover_image.h"

namespace zel::tool {
namespace {

// The size check must come first, since compare throws when at lies past the end.
bool startsWith(const std::string& bytes, size_t at, const char* magic, size_t size) {
    return bytes.size() >= at + size && bytes.compare(at, size, magic, size) == 0;
}

}  // namespace

std::optional<int> imageKind(const std::string& bytes) {
    if (startsWith(bytes, 0, "\xFF\xD8\xFF", 3)) {
        return ZELMP4_TYPE_JPEG;
    }
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n", 8)) {
        return ZELMP4_TYPE_PNG;
    }
    if (startsWith(bytes, 0, "BM", 2)) {
        return ZELMP4_TYPE_BMP;
    }
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6)) {
        return ZELMP4_TYPE_GIF;
    }
    // Other formats, such as WAV, also begin with RIFF, so the tag at byte 8 decides.
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        return ZELMP4_TYPE_IMPLICIT;
    }
    return std::nullopt;
}

}  // namespace zel::tool
