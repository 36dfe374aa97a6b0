// Chapter titles: cutting to a byte limit without splitting a UTF-8
// character, and turning a title stored as UTF-16 into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::mp4 {

// The longest title a chapter list holds, in bytes, without the NUL.
constexpr size_t kMaxChapterTitleBytes = 1023;

// At most maxBytes of text. When the cut would fall inside a UTF-8 sequence,
// the whole partial character is dropped; bytes that are not UTF-8 are kept
// as given up to the limit.
std::string cutAtUtf8Boundary(std::string text, size_t maxBytes);

// A title as stored in a chapter sample: text that starts with a UTF-16
// byte-order mark (FE FF big-endian, FF FE little-endian) is converted to
// UTF-8 (an unpaired surrogate becomes U+FFFD, an odd last byte is dropped);
// any other text is returned byte for byte. The result is cut to
// kMaxChapterTitleBytes.
std::string titleFromSampleText(const uint8_t* text, size_t size);

}  // namespace zel::mp4
