// Chapter times as people read and write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel::tool {

// ms as "h:mm:ss.mmm", a form the editor's time strings accept back.
std::string formatMilliseconds(uint64_t ms);

// ms as "HH:MM:SS.mmm", the form of exported chapter lists.
std::string formatChapterLine(uint64_t ms);

// seconds and a count of ms below 1000 as "h:mm:ss.mmm", for lengths whose
// count of ms would not fit 64 bits.
std::string formatSeconds(uint64_t seconds, uint32_t ms);

// The start in ms of "h:m:s", "h:m:s.f" (1 to 3 digits of a decimal
// fraction: ".5" is 500 ms) or "h:m:s:mmm" (1 to 3 digits counting ms);
// minutes and seconds below 60, the whole below 2^32 ms. Absent for any
// other text. The editor reads the digits after "." as a count of ms, so a
// start goes to it as formatMilliseconds gives it.
std::optional<uint32_t> parseChapterStart(const std::string& text);

}  // namespace zel::tool
