/*
 * Converts between milliseconds and the clock text used for chapters. The formatters split a count
 * into hours, minutes, seconds and a three-digit rest, and leave hours unbounded instead of
 * wrapping them at 24. parseChapterStart goes the other way, taking fields from left to right with
 * readDigits, which moves a shared position forward.
 */
#include "time_text.h"

#include <cinttypes>
#include <cstdio>

namespace zel::tool {
namespace {

// Reads 1 to maxDigits decimal digits at text[pos]; the count read, 0 for none.
size_t readDigits(const std::string& text, size_t& pos, size_t maxDigits, uint64_t& value) {
    size_t count = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // A run that is too long counts as no number rather than being cut short, so "0:001:00" is
        // refused.
        if (++count > maxDigits) {
            return 0;
        }
        value = value * 10 + static_cast<uint64_t>(text[pos++] - '0');
    }
    return count;
}

}  // namespace

std::string formatMilliseconds(uint64_t ms) {
    return formatSeconds(ms / 1000, static_cast<uint32_t>(ms % 1000));
}

std::string formatChapterLine(uint64_t ms) {
    char text[48];
    // 5025042 ms is 5025 s and 42 ms, printed as "01:23:45.042".
    const uint64_t seconds = ms / 1000;
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  static_cast<unsigned>(ms % 1000));
    return text;
}

std::string formatSeconds(uint64_t seconds, uint32_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), ms);
    return text;
}

std::optional<uint32_t> parseChapterStart(const std::string& text) {
    size_t pos = 0;
    uint64_t hours = 0, minutes = 0, seconds = 0;
    // The order matters: the end of the text is tested before text[pos++] reads the colon. Seven
    // digits of hours keep the total far inside 64 bits.
    if (readDigits(text, pos, 7, hours) == 0 || pos == text.size() || text[pos++] != ':' ||
        readDigits(text, pos, 2, minutes) == 0 || pos == text.size() || text[pos++] != ':' ||
        readDigits(text, pos, 2, seconds) == 0 || minutes >= 60 || seconds >= 60) {
        return std::nullopt;
    }
    uint64_t ms = 0;
    if (pos < text.size()) {
        const char separator = text[pos++];
        uint64_t digits = 0;
        const size_t count = readDigits(text, pos, 3, digits);
        if ((separator != '.' && separator != ':') || count == 0 || pos != text.size()) {
            return std::nullopt;
        }
        // ".5" is half a second; ":5" is 5 ms.
        ms = separator == ':' ? digits : digits * (count == 1 ? 100 : count == 2 ? 10 : 1);
    }
    // The latest start accepted is 1193:02:47.295, which is 4294967295 ms.
    const uint64_t total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
    if (total > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(total);
}

}  // namespace zel::tool
