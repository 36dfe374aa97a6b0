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

constexpr MvhdLayout kMvhdVersion0{12, 16, false, 20 + kMvhdFieldsAfterDuration};
constexpr MvhdLayout kMvhdVersion1{20, 24, true, 32 + kMvhdFieldsAfterDuration};

bool mvhdLayout(const Box& mvhd, MvhdLayout& layout) {
    const PayloadBytes& body = mvhd.payload;
    if (mvhd.isContainer || body.empty() || body[0] > 1)
        return false;
    layout = body[0] == 0 ? kMvhdVersion0 : kMvhdVersion1;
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
        layout = kMvhdVersion1;
    }
    uint8_t* body = mvhd->payload.data();
    if (layout.wideDuration)
        writeU64(body + layout.durationOffset, duration);
    else
        writeU32(body + layout.durationOffset, uint32_t(duration));
    writeU32(body + layout.nextTrackIdOffset, nextTrackId);
    return true;
}

}  // namespace zel::mp4
