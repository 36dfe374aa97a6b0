/*
 * Maps artwork kinds to `data` types and back through one table, and tells an image's kind from
 * its first bytes. Both lookups scan the same rows, so they cannot drift apart, and each has its
 * own fallback for a value without a row. Detection does not use the table.
 */
#include "mp4/items/item_artwork.h"

#include <cstring>

#include "mp4/items/item_table.h"

namespace zel::mp4 {

namespace {

// Each image kind and the `data` type its box in `covr` carries.
struct ArtworkDataType {
    MP4TagArtworkType artworkType;
    uint32_t dataType;
};
// Each value must stay unique in its column, since a lookup returns the first row that matches.
constexpr ArtworkDataType kArtworkDataTypes[] = {
    {MP4_ART_JPEG, kDataTypeJpeg},
    {MP4_ART_PNG, kDataTypePng},
    {MP4_ART_BMP, kDataTypeBmp},
    {MP4_ART_GIF, kDataTypeGif},
};

}  // namespace

MP4TagArtworkType artworkTypeOfDataType(uint32_t dataType) {
    for (const ArtworkDataType& pair : kArtworkDataTypes) {
        if (pair.dataType == dataType)
            return pair.artworkType;
    }
    return MP4_ART_UNDEFINED;
}

uint32_t dataTypeOfArtworkType(MP4TagArtworkType type) {
    for (const ArtworkDataType& pair : kArtworkDataTypes) {
        if (pair.artworkType == type)
            return pair.dataType;
    }
    return kDataTypeImplicit;
}

namespace {

template <size_t N>
bool startsWith(const uint8_t* bytes, size_t size, const char (&signature)[N]) {
    constexpr size_t length = N - 1;  // without the literal's NUL
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

}  // namespace

MP4TagArtworkType detectArtworkType(const uint8_t* bytes, size_t size) {
    // Hex escapes take in every hex digit that follows; each one here ends at a backslash, at the
    // P or at the closing quote.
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
