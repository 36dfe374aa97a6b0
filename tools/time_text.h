// Chapter times as people read and write them.
#pragma once

#include <cstdint>
#include <string>

namespace zel::tool {

// ms as "h:mm:ss.mmm", a form the editor's time strings accept back.
std::string formatMilliseconds(uint64_t ms);

// seconds and a count of ms below 1000 as "h:mm:ss.mmm", for lengths whose
// count of ms would not fit 64 bits.
std::string formatSeconds(uint64_t seconds, uint32_t ms);

// Whether text has one of the forms a chapter start is given in:
// "h:m:s.mmm", "h:m:s:mmm" or "h:m:s". Text of no such form would silently
// start at 0.
bool isChapterTime(const std::string& text);

}  // namespace zel::tool
