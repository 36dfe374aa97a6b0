// Four-character codes of MP4 boxes, held with their first byte as the most
// significant byte ('moov' is 0x6D6F6F76, '©nam' is 0xA96E616D).
#pragma once

#include <cstdint>
#include <string>

namespace zel::mp4 {

using FourCc = uint32_t;

// fourCc("moov"); for codes with the byte 0xA9 write "\xA9nam".
constexpr FourCc fourCc(const char (&code)[5]) {
    return (FourCc(uint8_t(code[0])) << 24) | (FourCc(uint8_t(code[1])) << 16) |
           (FourCc(uint8_t(code[2])) << 8) | FourCc(uint8_t(code[3]));
}

inline std::string fourCcText(FourCc code) {
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

}  // namespace zel::mp4
