/*
 * Decodes a `tkhd` payload at offsets chosen by its version byte, and serves callers that hold
 * only the enclosing `trak`. Fields are gathered in a local header and copied out after the last
 * check, so a refused box leaves the caller's header untouched.
 */
#include "mp4/movie/track_header.h"

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

// After version and flags: creation and modification time, track ID, 4
// reserved bytes, duration. Version 0 has 32-bit times and duration,
// version 1 64-bit ones.
struct TkhdLayout {
    size_t idOffset;
    size_t durationOffset;
    bool wide;
};
// Version 0: 4 + 2 x 4 puts the ID at 12, and the ID with its reserved bytes puts the duration at
// 20. Version 1: 4 + 2 x 8 gives 20 and 28.
constexpr TkhdLayout kTkhdVersion0{12, 20, false};
constexpr TkhdLayout kTkhdVersion1{20, 28, true};

}  // namespace

bool readTrackHeader(const Box& tkhd, TrackHeader& header) {
    const PayloadBytes& body = tkhd.payload;
    if (tkhd.isContainer || body.size() < 4 || body[0] > 1)
        return false;
    const TkhdLayout& layout = body[0] == 0 ? kTkhdVersion0 : kTkhdVersion1;
    if (body.size() < layout.idOffset + 4)
        return false;
    TrackHeader read;
    read.id = readU32(body.data() + layout.idOffset);
    read.flags = (uint32_t(body[1]) << 16) | (uint32_t(body[2]) << 8) | body[3];
    const size_t durationEnd = layout.durationOffset + (layout.wide ? 8 : 4);
    // A body that ends after the ID but before the end of the duration is still accepted, with
    // duration left at 0.
    if (body.size() >= durationEnd) {
        read.duration = layout.wide ? readU64(body.data() + layout.durationOffset)
                                    : readU32(body.data() + layout.durationOffset);
    }
    if (read.id == 0)
        return false;
    header = read;
    return true;
}

uint32_t trakTrackId(const Box& trak) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    TrackHeader header;
    return tkhd && readTrackHeader(*tkhd, header) ? header.id : 0;
}

}  // namespace zel::mp4
