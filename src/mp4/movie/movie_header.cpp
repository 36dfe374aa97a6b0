#include "mp4/movie/movie_header.h"

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

// `mvhd` body: version/flags; version 0: two 32-bit times, time scale,
// 32-bit duration; version 1: two 64-bit times, time scale, 64-bit
// duration. Both then hold 76 bytes of rate, volume, matrix and pre-defined
// fields before the 32-bit next track ID, which ends the body.
constexpr size_t kMvhdFieldsAfterDuration = 76;

struct MvhdLayout {
    size_t timeScaleOffset = 0;
    size_t durationOffset = 0;
    bool wideDuration = false;
    size_t nextTrackIdOffset = 0;
};

bool mvhdLayout(const Box& mvhd, MvhdLayout& layout) {
    const PayloadBytes& body = mvhd.payload;
    if (mvhd.isContainer || body.empty())
        return false;
    if (body[0] == 0) {
        layout = {12, 16, false, 20 + kMvhdFieldsAfterDuration};
    } else if (body[0] == 1) {
        layout = {20, 24, true, 32 + kMvhdFieldsAfterDuration};
    } else {
        return false;
    }
    return body.size() >= layout.nextTrackIdOffset + 4;
}

// Rewrites a version 0 body as version 1: the two times and the duration
// become 64-bit, everything after them stays as it was.
void widenToVersion1(Box& mvhd) {
    const PayloadBytes& body = mvhd.payload;
    PayloadBytes wide = {1, body[1], body[2], body[3]};
    appendU64(wide, readU32(body.data() + 4));
    appendU64(wide, readU32(body.data() + 8));
    appendU32(wide, readU32(body.data() + 12));
    appendU64(wide, readU32(body.data() + 16));
    wide.insert(wide.end(), body.begin() + 20, body.end());
    mvhd.payload = std::move(wide);
}

}  // namespace

bool readMovieHeader(const Box& moov, MovieHeader& header) {
    const Box* mvhd = moov.child(fourCc("mvhd"));
    MvhdLayout layout;
    if (!mvhd || !mvhdLayout(*mvhd, layout))
        return false;
    const uint8_t* body = mvhd->payload.data();
    header.timeScale = readU32(body + layout.timeScaleOffset);
    header.duration =
        layout.wideDuration ? readU64(body + layout.durationOffset) : readU32(body + layout.durationOffset);
    header.nextTrackId = readU32(body + layout.nextTrackIdOffset);
    return true;
}

bool writeMovieHeader(Box& moov, uint64_t duration, uint32_t nextTrackId) {
    Box* mvhd = moov.child(fourCc("mvhd"));
    MvhdLayout layout;
    if (!mvhd || !mvhdLayout(*mvhd, layout))
        return false;
    if (!layout.wideDuration && duration > UINT32_MAX) {
        widenToVersion1(*mvhd);
        mvhdLayout(*mvhd, layout);
    }
    uint8_t* body = mvhd->payload.data();
    if (layout.wideDuration)
        writeU64(body + layout.durationOffset, duration);
    else
        writeU32(body + layout.durationOffset, uint32_t(duration));
    writeU32(body + layout.nextTrackIdOffset, nextTrackId);
    return true;
}

uint64_t movieTimeToMs(uint64_t time, uint32_t timeScale) {
    if (timeScale == 0)
        return 0;
    // Split so that neither product overflows: (time % scale) * 1000 < 2^42.
    uint64_t whole = time / timeScale;
    uint64_t rest = time % timeScale;
    if (whole > UINT64_MAX / 1000)
        return UINT64_MAX;
    return whole * 1000 + rest * 1000 / timeScale;
}

uint64_t msToMovieTime(uint64_t ms, uint32_t timeScale) {
    uint64_t whole = ms / 1000;
    uint64_t rest = ms % 1000;
    if (whole != 0 && timeScale > UINT64_MAX / whole)
        return UINT64_MAX;
    uint64_t time = whole * timeScale;
    uint64_t part = rest * timeScale / 1000;
    return time > UINT64_MAX - part ? UINT64_MAX : time + part;
}

uint64_t mediaToMovieTime(uint64_t time, uint32_t fromScale, uint32_t toScale) {
    if (fromScale == 0)
        return 0;
    // Split so that neither product overflows: (time % from) * to < 2^64.
    uint64_t whole = time / fromScale;
    uint64_t rest = time % fromScale;
    if (whole != 0 && toScale > UINT64_MAX / whole)
        return UINT64_MAX;
    uint64_t scaled = whole * toScale;
    uint64_t part = rest * toScale / fromScale;
    return scaled > UINT64_MAX - part ? UINT64_MAX : scaled + part;
}

}  // namespace zel::mp4
