// Times between time scales, and in milliseconds: plain arithmetic on the
// numbers a movie holds, rounded down and saturated rather than wrapped.
#pragma once

#include <cstdint>

namespace zel::mp4 {

// A time in units of timeScale, in milliseconds; 0 for a time scale of 0.
inline uint64_t movieTimeToMs(uint64_t time, uint32_t timeScale) {
    if (timeScale == 0)
        return 0;
    // Split so that neither product overflows: (time % scale) * 1000 < 2^42.
    const uint64_t whole = time / timeScale;
    const uint64_t rest = time % timeScale;
    if (whole > UINT64_MAX / 1000)
        return UINT64_MAX;
    return whole * 1000 + rest * 1000 / timeScale;
}

// Milliseconds in a time scale.
inline uint64_t msToMovieTime(uint64_t ms, uint32_t timeScale) {
    const uint64_t whole = ms / 1000;
    const uint64_t rest = ms % 1000;
    if (whole != 0 && timeScale > UINT64_MAX / whole)
        return UINT64_MAX;
    const uint64_t time = whole * timeScale;
    const uint64_t part = rest * timeScale / 1000;
    return time > UINT64_MAX - part ? UINT64_MAX : time + part;
}

// A time in units of fromScale in units of toScale; 0 for a fromScale of 0.
inline uint64_t mediaToMovieTime(uint64_t time, uint32_t fromScale, uint32_t toScale) {
    if (fromScale == 0)
        return 0;
    // Split so that neither product overflows: (time % from) * to < 2^64.
    const uint64_t whole = time / fromScale;
    const uint64_t rest = time % fromScale;
    if (whole != 0 && toScale > UINT64_MAX / whole)
        return UINT64_MAX;
    const uint64_t scaled = whole * toScale;
    const uint64_t part = rest * toScale / fromScale;
    return scaled > UINT64_MAX - part ? UINT64_MAX : scaled + part;
}

}  // namespace zel::mp4
