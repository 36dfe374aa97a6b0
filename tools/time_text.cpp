#include "time_text.h"

#include <cinttypes>
#include <cstdio>

namespace zel::tool {

std::string formatMilliseconds(uint64_t ms) {
    return formatSeconds(ms / 1000, static_cast<uint32_t>(ms % 1000));
}

std::string formatSeconds(uint64_t seconds, uint32_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), ms);
    return text;
}

bool isChapterTime(const std::string& text) {
    // The same readings, in the same order, as the editor makes of a start.
    unsigned h = 0, m = 0, s = 0, f = 0;
    const char* chars = text.c_str();
    return std::sscanf(chars, "%u:%u:%u.%u", &h, &m, &s, &f) == 4 ||
           std::sscanf(chars, "%u:%u:%u:%u", &h, &m, &s, &f) == 4 ||
           std::sscanf(chars, "%u:%u:%u", &h, &m, &s) == 3;
}

}  // namespace zel::tool
