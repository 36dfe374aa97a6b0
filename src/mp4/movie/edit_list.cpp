/*
 * Adds up the segment durations of a track's edit list directly from the box's payload, once the
 * version and entry count have been checked against its bytes.
 */
#include "mp4/movie/edit_list.h"

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

namespace {

// After version/flags and a u32 count, per entry: segment duration, media
// time (32 or 64 bits each), then a 32-bit rate.
constexpr size_t kElstHeaderBytes = 8;
constexpr size_t kElstEntryBytesV0 = 12;
constexpr size_t kElstEntryBytesV1 = 20;

}  // namespace

bool presentedByEditList(const Box& trak, uint64_t& duration) {
    const Box* elst = trak.find({fourCc("edts"), fourCc("elst")});
    if (!elst || elst->isContainer || elst->payload.size() < kElstHeaderBytes || elst->payload[0] > 1)
        return false;
    const PayloadBytes& body = elst->payload;
    const bool wide = body[0] == 1;
    const size_t entryBytes = wide ? kElstEntryBytesV1 : kElstEntryBytesV0;
    const uint32_t count = readU32(body.data() + 4);
    // Dividing the space avoids a product that could overflow: a 32-byte version 0 body has room
    // for (32 - 8) / 12 = 2 entries.
    if (count == 0 || count > (body.size() - kElstHeaderBytes) / entryBytes)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = body.data() + kElstHeaderBytes + size_t(i) * entryBytes;
        uint64_t segment = wide ? readU64(entry) : readU32(entry);
        // Saturates, since 64-bit segments could wrap the sum to a small duration.
        total = segment > UINT64_MAX - total ? UINT64_MAX : total + segment;
    }
    // Written only on success; a false return leaves the caller's value alone.
    duration = total;
    return true;
}

}  // namespace zel::mp4
