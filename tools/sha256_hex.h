// Artworks are identified in reports by the SHA-256 of their bytes.
#pragma once

#include <cstddef>
#include <string>

namespace zel::tool {

// The SHA-256 digest of size bytes at data as 64 lower-case hex digits;
// empty if the digest could not be computed.
std::string sha256Hex(const void* data, size_t size);

}  // namespace zel::tool
