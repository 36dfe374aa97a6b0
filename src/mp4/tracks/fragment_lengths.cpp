#include "mp4/tracks/fragment_lengths.h"

#include <algorithm>
#include <utility>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box_header.h"

namespace zel::mp4 {

namespace {

// A `moof` bigger than this is not read: its length is left out.
constexpr uint64_t kMaxMoofSize = 64ull << 20;

// Calls visit(type, body, bodySize) for each box in [p, p + size); stops at
// a box that does not fit.
template <typename Visit>
void forEachBox(const uint8_t* p, uint64_t size, Visit visit) {
    for (uint64_t pos = 0; pos < size;) {
        BoxHeader header;
        if (!readBoxHeader(p + pos, size - pos, header))
            return;
        visit(header.type, p + pos + header.headerSize, header.size - header.headerSize);
        pos += header.size;
    }
}

// Calls visit(type, body, bodySize) for each child of moov/mvex, which the
// parse keeps as one opaque leaf.
template <typename Visit>
void forEachMovieExtendsBox(const Box& moov, Visit visit) {
    const Box* mvex = moov.child(fourCc("mvex"));
    if (mvex && !mvex->isContainer)
        forEachBox(mvex->payload.data(), mvex->payload.size(), visit);
}

// Per track ID, the `trex` default sample duration. `trex`: version and
// flags, track ID, default sample description index, default duration.
std::unordered_map<uint32_t, uint32_t> defaultDurations(const Box& moov) {
    std::unordered_map<uint32_t, uint32_t> durations;
    forEachMovieExtendsBox(moov, [&](FourCc type, const uint8_t* body, uint64_t size) {
        if (type == fourCc("trex") && size >= 16)
            durations.emplace(readU32(body + 4), readU32(body + 12));
    });
    return durations;
}

uint64_t saturatedAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The total sample duration of one `trun`: version and flags, sample count,
// then the optional data offset (flag 0x1) and first sample flags (0x4),
// then per sample the fields that flags 0x100 (duration), 0x200 (size),
// 0x400 (flags) and 0x800 (composition offset) name, 4 bytes each.
bool trunDuration(const uint8_t* body, uint64_t size, uint32_t defaultDuration, uint64_t& duration) {
    if (size < 8)
        return false;
    const uint32_t flags = readU32(body) & 0xFFFFFF;
    const uint64_t count = readU32(body + 4);
    uint64_t at = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
    if (!(flags & 0x100)) {
        duration = count * defaultDuration;
        return true;
    }
    uint64_t entrySize = 0;
    for (uint32_t field : {0x100u, 0x200u, 0x400u, 0x800u}) entrySize += (flags & field) ? 4 : 0;
    if (at > size || count > (size - at) / entrySize)
        return false;
    duration = 0;
    for (uint64_t i = 0; i < count; ++i, at += entrySize) duration += readU32(body + at);
    return true;
}

struct FragmentReader {
    const std::unordered_map<uint32_t, uint32_t> trexDurations;
    FragmentEnds running;  // where each track's next fragment starts without a `tfdt`
    FragmentEnds ends;

    // `tfhd`: version and flags, track ID, then the optional base data
    // offset (flag 0x1, 8 bytes), sample description index (0x2), default
    // sample duration (0x8), each 4 bytes.
    void readTraf(const uint8_t* traf, uint64_t size) {
        bool haveHeader = false;
        uint32_t trackId = 0;
        uint32_t defaultDuration = 0;
        bool haveStart = false;
        uint64_t start = 0;
        uint64_t duration = 0;
        forEachBox(traf, size, [&](FourCc type, const uint8_t* body, uint64_t bodySize) {
            if (type == fourCc("tfhd") && bodySize >= 8 && !haveHeader) {
                const uint32_t flags = readU32(body) & 0xFFFFFF;
                trackId = readU32(body + 4);
                const auto trex = trexDurations.find(trackId);
                defaultDuration = trex == trexDurations.end() ? 0 : trex->second;
                const uint64_t at = 8 + ((flags & 0x1) ? 8 : 0) + ((flags & 0x2) ? 4 : 0);
                if (flags & 0x8) {
                    if (bodySize < at + 4)
                        return;
                    defaultDuration = readU32(body + at);
                }
                haveHeader = true;
            } else if (type == fourCc("tfdt") && bodySize >= 8) {
                // Version 1 holds a 64-bit base media decode time.
                haveStart = body[0] != 1 || bodySize >= 12;
                start = body[0] == 1 ? (haveStart ? readU64(body + 4) : 0) : readU32(body + 4);
            } else if (type == fourCc("trun") && haveHeader) {
                uint64_t runDuration = 0;
                if (trunDuration(body, bodySize, defaultDuration, runDuration))
                    duration = saturatedAdd(duration, runDuration);
            }
        });
        if (!haveHeader)
            return;
        const uint64_t end = saturatedAdd(haveStart ? start : running[trackId], duration);
        running[trackId] = end;
        uint64_t& last = ends[trackId];
        last = std::max(last, end);
    }
};

uint32_t movieTimeScaleOf(const Box& moov) {
    // `mvhd`: version and flags, then two times of 4 bytes (version 0) or 8
    // (version 1) before the time scale.
    const Box* mvhd = moov.child(fourCc("mvhd"));
    if (!mvhd || mvhd->isContainer || mvhd->payload.empty())
        return 0;
    const size_t at = mvhd->payload[0] == 1 ? 20 : 12;
    return mvhd->payload.size() < at + 4 ? 0 : readU32(mvhd->payload.data() + at);
}

// `mehd`: version and flags, then the fragment duration, 64 bits in version
// 1, else 32; in the movie's time scale. 0 when there is none.
uint64_t movieExtendsDuration(const Box& moov) {
    uint64_t duration = 0;
    forEachMovieExtendsBox(moov, [&](FourCc type, const uint8_t* body, uint64_t size) {
        if (type != fourCc("mehd") || size < 8)
            return;
        if (body[0] == 1)
            duration = size >= 12 ? readU64(body + 4) : 0;
        else
            duration = readU32(body + 4);
    });
    return duration;
}

// A time in one time scale, in another (rounded down, saturated).
uint64_t rescaled(uint64_t time, uint32_t from, uint32_t to) {
    // Split so that no product exceeds 64 bits.
    const uint64_t whole = time / from;
    const uint64_t part = time % from;
    if (to != 0 && whole > UINT64_MAX / to)
        return UINT64_MAX;
    return saturatedAdd(whole * to, part * to / from);
}

// False when a `moof` cannot be read: a fragment left out would make the
// track look shorter than it is.
bool readFragmentEnds(FileIo& io, const std::vector<TopLevelBox>& topLevel, const Box& moov,
                      const std::vector<TrackInfo>& tracks, FragmentEnds& ends) {
    FragmentReader reader{defaultDurations(moov), {}, {}};
    for (const TrackInfo& track : tracks) reader.running[track.id] = track.duration;
    std::vector<uint8_t> moof;
    for (const TopLevelBox& box : topLevel) {
        if (box.type != fourCc("moof") || box.runsPastEnd || box.size - box.headerSize > kMaxMoofSize)
            continue;
        moof.resize(size_t(box.size - box.headerSize));
        if (!io.readAt(box.offset + box.headerSize, moof.data(), moof.size()))
            return false;
        forEachBox(moof.data(), moof.size(), [&](FourCc type, const uint8_t* body, uint64_t size) {
            if (type == fourCc("traf"))
                reader.readTraf(body, size);
        });
    }
    ends = std::move(reader.ends);
    return true;
}

// A `sidx` bigger than this is not read: 65535 references take 786 KB.
constexpr uint64_t kMaxSegmentIndexSize = 1ull << 20;

// The length a `sidx` gives its track: the sum of its subsegment durations,
// in the track's time scale. `sidx`: version and flags, reference ID, time
// scale, the earliest presentation time and first offset (4 bytes each in
// version 0, 8 in version 1), 2 reserved bytes, the reference count (16
// bits), then 12 bytes per reference: type and size, subsegment duration,
// stream access point fields. False when it does not parse.
bool segmentIndexLength(const uint8_t* body, uint64_t size, const std::vector<TrackInfo>& tracks,
                        uint32_t& trackId, uint64_t& length) {
    if (size < 12)
        return false;
    trackId = readU32(body + 4);
    const uint32_t timeScale = readU32(body + 8);
    const uint64_t countAt = 12 + (body[0] == 0 ? 8 : 16) + 2;
    if (timeScale == 0 || size < countAt + 2)
        return false;
    const uint64_t count = readU16(body + countAt);
    if (count > (size - countAt - 2) / 12)
        return false;
    uint64_t duration = 0;
    for (uint64_t i = 0; i < count; ++i) duration += readU32(body + countAt + 2 + 12 * i + 4);
    const auto track =
        std::find_if(tracks.begin(), tracks.end(), [&](const TrackInfo& t) { return t.id == trackId; });
    if (track == tracks.end() || track->timeScale == 0)
        return false;
    length = rescaled(duration, timeScale, track->timeScale);
    return true;
}

// An initialization segment with its segment index (a DASH on-demand
// header: `sidx` after the `moov`, no fragment): each track's length is
// in its first `sidx` (a later one indexes part of the same time). False
// when one cannot be read.
bool readSegmentIndexEnds(FileIo& io, const std::vector<TopLevelBox>& topLevel,
                          const std::vector<TrackInfo>& tracks, FragmentEnds& ends) {
    std::vector<uint8_t> sidx;
    for (const TopLevelBox& box : topLevel) {
        if (box.type != fourCc("sidx") || box.runsPastEnd || box.size - box.headerSize > kMaxSegmentIndexSize)
            continue;
        sidx.resize(size_t(box.size - box.headerSize));
        if (!io.readAt(box.offset + box.headerSize, sidx.data(), sidx.size()))
            return false;
        uint32_t trackId = 0;
        uint64_t length = 0;
        if (segmentIndexLength(sidx.data(), sidx.size(), tracks, trackId, length))
            ends.emplace(trackId, length);
    }
    return true;
}

bool holdsFragments(const std::vector<TopLevelBox>& topLevel) {
    return std::any_of(topLevel.begin(), topLevel.end(),
                       [](const TopLevelBox& box) { return box.type == fourCc("moof"); });
}

}  // namespace

bool applyFragmentedLengths(FileIo& io, const std::vector<TopLevelBox>& topLevel, const Box& moov,
                            std::vector<TrackInfo>& tracks, std::optional<FragmentEnds>& cache) {
    const uint64_t movieExtends = movieExtendsDuration(moov);
    const uint32_t movieTimeScale = movieTimeScaleOf(moov);
    const bool fromMovieExtends = movieExtends != 0 && movieTimeScale != 0;
    if (!fromMovieExtends && !cache) {
        FragmentEnds ends;
        const bool read = holdsFragments(topLevel) ? readFragmentEnds(io, topLevel, moov, tracks, ends)
                                                   : readSegmentIndexEnds(io, topLevel, tracks, ends);
        if (!read)
            return false;
        cache = std::move(ends);
    }
    for (TrackInfo& track : tracks) {
        uint64_t length = 0;
        if (fromMovieExtends) {
            length = rescaled(movieExtends, movieTimeScale, track.timeScale);
        } else if (const auto end = cache->find(track.id); end != cache->end()) {
            length = end->second;
        }
        track.duration = std::max(track.duration, length);
    }
    return true;
}

}  // namespace zel::mp4
