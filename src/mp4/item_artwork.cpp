/*
 * Maps artwork kinds to the type numbers of `data` boxes and back, and tells an image's kind from
 * its first bytes. The two switches are inverses for the four kinds listed, so a new kind needs a
 * case in both. Detection looks at the bytes alone and takes no account of a stored type.
 */
#include "item_artwork.h"

#include <cstring>

#include "item_table.h"

namespace zel::mp4 {

MP4TagArtworkType artworkTypeOfDataType(uint32_t dataType) {
    switch (dataType) {
        case kDataTypeJpeg:
            return MP4_ART_JPEG;
        case kDataTypePng:
            return MP4_ART_PNG;
        case kDataTypeBmp:
            return MP4_ART_BMP;
        case kDataTypeGif:
            return MP4_ART_GIF;
        default:
            return MP4_ART_UNDEFINED;
    }
}

uint32_t dataTypeOfArtworkType(MP4TagArtworkType type) {
    switch (type) {
        case MP4_ART_JPEG:
            return kDataTypeJpeg;
        case MP4_ART_PNG:
            return kDataTypePng;
        case MP4_ART_BMP:
            return kDataTypeBmp;
        case MP4_ART_GIF:
            return kDataTypeGif;
        default:
            return kDataTypeImplicit;
    }
}

namespace {

// N counts the literal's NUL: "BM" arrives as N = 3 and compares 2 bytes. The size test runs
// first, so a shorter buffer is not read.
template <size_t N>
bool startsWith(const uint8_t* bytes, size_t size, const char (&signature)[N]) {
    constexpr size_t length = N - 1;  // without the literal's NUL
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

}  // namespace

MP4TagArtworkType detectArtworkType(const uint8_t* bytes, size_t size) {
    if (startsWith(bytes, size, "\xFF\xD8\xFF"))
        return MP4_ART_JPEG;
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n"))
        return MP4_ART_PNG;
    if (startsWith(bytes, size, "BM"))
        return MP4_ART_BMP;
    if (startsWith(bytes, size, "GIF87a") || startsWith(bytes, size, "GIF89a"))
        return MP4_ART_GIF;
    return MP4_ART_UNDEFINED;
}

}  // namespace zel::mp4
