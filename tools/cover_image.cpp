/*
 * Tells cover images by their leading bytes and loads them whole. findCoverFault reads a short
 * head and hands it to imageKind, so a file can be judged before readImageFile loads all of it.
 * The file's extension plays no part.
 */
#include "cover_image.h"

#include <fstream>
#include <iterator>

#include "host_system.h"

namespace zel::tool {
namespace {

// The length test comes first because compare throws when the offset lies past the end; bytes that
// are too short simply do not match.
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
    // Bytes 4 to 7 hold the RIFF size and are skipped, so this test needs 12 bytes, the most of
    // any here.
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        return MP4_ART_UNDEFINED;
    }
    return std::nullopt;
}

// An empty file gives an empty string, not an absent value.
std::optional<std::string> readImageFile(const std::string& path) {
    std::ifstream file(streamPath(path), std::ios::binary);
    if (!file.is_open()) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> findCoverFault(const std::string& path, bool* usage) {
    *usage = false;
    // The first bytes decide; reading only them keeps a large mistake cheap.
    std::ifstream file(streamPath(path), std::ios::binary);
    std::string head(16, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Cut to what was really read, so the zero padding of a file under 16 bytes does not reach
    // imageKind.
    head.resize(file.is_open() ? static_cast<size_t>(file.gcount()) : 0);
    if (head.empty()) {
        return "cannot read cover image '" + path + "' (missing, unreadable or empty)";
    }
    if (!imageKind(head)) {
        *usage = true;
        return "cover image '" + path + "' is not a JPEG, PNG, BMP, GIF or WebP image";
    }
    return std::nullopt;
}

}  // namespace zel::tool
