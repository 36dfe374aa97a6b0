// SHA-256 (FIPS 180-4) of a block of bytes, computed here: the tool loads no
// library for a digest it may not need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel::tool {

std::array<uint8_t, 32> sha256Digest(const void* data, size_t size);

}  // namespace zel::tool
