#include "mp4/tracks/tracks.h"

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

// `tkhd` body: version (1 byte), flags (3); version 0 then has 32-bit creation
// and modification times before the track ID, version 1 has 64-bit ones.
bool readTrackId(const Box& tkhd, uint32_t& id) {
    const std::vector<uint8_t>& body = tkhd.payload;
    if (tkhd.isContainer || body.size() < 4)
        return false;
    size_t idOffset = body[0] == 0 ? 12 : body[0] == 1 ? 20 : 0;
    if (idOffset == 0 || body.size() < idOffset + 4)
        return false;
    id = readU32(body.data() + idOffset);
    return id != 0;
}

// `mdhd` body: version 0: times (2 x 32 bits), time scale, duration (32 bits);
// version 1: times (2 x 64 bits), time scale, duration (64 bits).
bool readMediaHeader(const Box& mdhd, uint32_t& timeScale, uint64_t& duration) {
    const std::vector<uint8_t>& body = mdhd.payload;
    if (mdhd.isContainer || body.size() < 4)
        return false;
    if (body[0] == 0) {
        if (body.size() < 20)
            return false;
        timeScale = readU32(body.data() + 12);
        duration = readU32(body.data() + 16);
        return true;
    }
    if (body[0] == 1) {
        if (body.size() < 32)
            return false;
        timeScale = readU32(body.data() + 20);
        duration = readU64(body.data() + 24);
        return true;
    }
    return false;
}

// `hdlr` body: version and flags, 4 bytes pre-defined, then the handler type.
bool readHandler(const Box& hdlr, FourCc& handler) {
    if (hdlr.isContainer || hdlr.payload.size() < 12)
        return false;
    handler = readU32(hdlr.payload.data() + 8);
    return true;
}

}  // namespace

bool readTrackInfo(Box& trak, TrackInfo& info) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    const Box* mdhd = trak.find({fourCc("mdia"), fourCc("mdhd")});
    const Box* hdlr = trak.find({fourCc("mdia"), fourCc("hdlr")});
    if (!tkhd || !mdhd || !hdlr)
        return false;
    TrackInfo read;
    if (!readTrackId(*tkhd, read.id) || !readMediaHeader(*mdhd, read.timeScale, read.duration) ||
        !readHandler(*hdlr, read.handler)) {
        return false;
    }
    read.trak = &trak;
    info = read;
    return true;
}

std::vector<TrackInfo> usableTracks(Box& moov) {
    std::vector<TrackInfo> tracks;
    for (Box& box : moov.children) {
        TrackInfo info;
        if (box.type == fourCc("trak") && box.isContainer && readTrackInfo(box, info))
            tracks.push_back(info);
    }
    return tracks;
}

uint32_t trakId(const Box& trak) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    if (!tkhd || tkhd->isContainer || tkhd->payload.empty())
        return 0;
    const size_t at = tkhd->payload[0] == 1 ? 20 : 12;
    return tkhd->payload.size() < at + 4 ? 0 : readU32(tkhd->payload.data() + at);
}

}  // namespace zel::mp4
