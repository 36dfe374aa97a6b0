// Reading, re-pointing and shifting the offsets of `saio` tables.
#include "mp4/save/aux_info_offsets.h"

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box_header.h"
#include "mp4/movie/track_header.h"

namespace zel::mp4 {

namespace {

// `saio`: version and flags; with flag 0x000001 an aux_info_type and its
// parameter (u32 each); a u32 count; then the offsets, u32 in version 0
// and u64 in version 1.
struct SaioTable {
    // Index in the payload of the first offset: 8 without the flagged fields, 16 with them.
    size_t firstAt = 0;
    uint32_t count = 0;
    // Sets the entry size, 8 bytes when true and 4 when false, so it has to change together with
    // the payload's version byte.
    bool wide = false;
};

// The table may be partly filled when this returns false, so its fields count only after true.
bool readSaioTable(const PayloadBytes& payload, SaioTable& table) {
    if (payload.size() < 8)
        return false;
    table.wide = payload[0] == 1;
    const size_t countAt = (readU32(payload.data()) & 0x000001) ? 12 : 4;
    if (payload.size() < countAt + 4)
        return false;
    table.count = readU32(payload.data() + countAt);
    table.firstAt = countAt + 4;
    const uint64_t entrySize = table.wide ? 8 : 4;
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing. A 20-byte version-0 payload without the flag has 12 bytes after firstAt, so a
    // count of 3 passes and 4 fails. Trailing bytes are accepted.
    return payload[0] <= 1 && table.count <= (payload.size() - table.firstAt) / entrySize;
}

uint64_t readOffset(const PayloadBytes& payload, const SaioTable& table, uint32_t i) {
    const uint8_t* at = payload.data() + table.firstAt + size_t(i) * (table.wide ? 8 : 4);
    return table.wide ? readU64(at) : readU32(at);
}

// A narrow table keeps only the low 32 bits of the value, so callers widen the table before they
// write anything larger.
void writeOffset(PayloadBytes& payload, const SaioTable& table, uint32_t i, uint64_t value) {
    uint8_t* at = payload.data() + table.firstAt + size_t(i) * (table.wide ? 8 : 4);
    table.wide ? writeU64(at, value) : writeU32(at, uint32_t(value));
}

// Rewrites a version-0 table as version 1, with the same offsets.
void widen(PayloadBytes& payload, SaioTable& table) {
    PayloadBytes wide(payload.begin(), payload.begin() + long(table.firstAt));
    wide[0] = 1;
    // The old entries are still read as 4 bytes here, which is why table.wide changes only after
    // the payload is replaced. Two entries at firstAt 8 turn 16 bytes into 24; firstAt itself
    // stays valid.
    for (uint32_t i = 0; i < table.count; ++i) appendU64(wide, readOffset(payload, table, i));
    wide.insert(wide.end(), payload.begin() + long(table.firstAt + size_t(table.count) * 4), payload.end());
    payload = std::move(wide);
    table.wide = true;
}

Box* trakWithId(Box& moov, uint32_t id) {
    for (Box& box : moov.children) {
        if (box.type == fourCc("trak") && box.isContainer && trakTrackId(box) == id)
            return &box;
    }
    return nullptr;
}

// Follows a path from its track down, and gives null as soon as a step finds no match or has to
// descend into a leaf.
Box* resolve(Box& moov, const TrackBoxPath& path) {
    Box* box = trakWithId(moov, path.trackId);
    for (const auto& [type, ordinal] : path.steps) {
        if (!box || !box->isContainer)
            return nullptr;
        Box* next = nullptr;
        uint32_t seen = 0;
        for (Box& c : box->children) {
            // The ordinal counts only siblings of the same type, from 0, since seen advances only
            // when the type matches. Adding or removing boxes of other types does not disturb the
            // path.
            if (c.type == type && seen++ == ordinal) {
                next = &c;
                break;
            }
        }
        box = next;
    }
    return box;
}

// Where `target` starts in `box` serialised from `start`; false when it is
// not in it.
bool startOf(const Box& box, const Box* target, uint64_t start, uint64_t& at) {
    if (&box == target) {
        at = start;
        return true;
    }
    if (!box.isContainer)
        return false;
    // Children begin after the box's header and its prefix, the bytes a container holds ahead of
    // them.
    uint64_t position = start + boxHeaderSize(box.bodySize(), box.largeHeader) + box.prefix.size();
    for (const Box& c : box.children) {
        if (startOf(c, target, position, at))
            return true;
        position += c.size();
    }
    return false;
}

// The leaf of a `trak`'s `stbl` holding file offset `value` of a `moov`
// starting at moovOffset. Only such a leaf, other than the chunk offset
// tables a save rewrites, keeps its bytes through every edit.
bool locate(const Box& moov, uint64_t moovOffset, uint64_t value, TrackBoxPath& path, uint64_t& delta) {
    const Box* box = &moov;
    uint64_t start = moovOffset;
    path = TrackBoxPath{};
    std::vector<FourCc> types;
    while (box->isContainer) {
        uint64_t position = start + boxHeaderSize(box->bodySize(), box->largeHeader) + box->prefix.size();
        const Box* inside = nullptr;
        uint32_t ordinal = 0;
        for (const Box& c : box->children) {
            // Testing value >= position first keeps the subtraction from wrapping. A value in a
            // container's own header or prefix matches no child, and the search fails.
            if (value >= position && value - position < c.size()) {
                inside = &c;
                break;
            }
            position += c.size();
        }
        if (!inside)
            return false;
        for (const Box& c : box->children) {
            if (&c == inside)
                break;
            ordinal += c.type == inside->type;
        }
        // The track is recorded by its ID rather than its position, so the path still resolves
        // after other tracks are added or removed.
        if (box == &moov) {
            if (inside->type != fourCc("trak") || !inside->isContainer)
                return false;
            path.trackId = trakTrackId(*inside);
        } else {
            path.steps.emplace_back(inside->type, ordinal);
            types.push_back(inside->type);
        }
        box = inside;
        start = position;
    }
    // The path leaves out the trak, so a leaf directly in stbl has exactly four steps: mdia, minf,
    // stbl and the leaf.
    const bool inSampleTable = types.size() == 4 && types[0] == fourCc("mdia") &&
                               types[1] == fourCc("minf") && types[2] == fourCc("stbl");
    if (!inSampleTable || box->type == fourCc("stco") || box->type == fourCc("co64"))
        return false;
    // Counted from the start of the leaf's header, as startOf reports it: a leaf at 5000 with an
    // offset of 5016 gives 16, and if the leaf later lands at 9000 the offset becomes 9016.
    delta = value - start;
    return true;
}

// The pointers lead into the tree, so they hold only while its boxes stay where they are.
std::vector<const Box*> saiosOf(const Box& trak) {
    std::vector<const Box*> all;
    const Box* stbl = trak.find({fourCc("mdia"), fourCc("minf"), fourCc("stbl")});
    if (!stbl || !stbl->isContainer)
        return all;
    for (const Box& c : stbl->children) {
        if (c.type == fourCc("saio") && !c.isContainer)
            all.push_back(&c);
    }
    return all;
}

}  // namespace

AuxInfoAnchors anchorAuxInfoOffsets(const Box& moov, uint64_t moovOffset) {
    AuxInfoAnchors anchors;
    const uint64_t moovEnd = moovOffset + moov.size();
    for (const Box& trak : moov.children) {
        if (trak.type != fourCc("trak") || !trak.isContainer)
            continue;
        const std::vector<const Box*> saios = saiosOf(trak);
        for (uint32_t ordinal = 0; ordinal < saios.size(); ++ordinal) {
            SaioTable table;
            if (!readSaioTable(saios[ordinal]->payload, table))
                continue;
            AuxInfoAnchors::Saio saio;
            saio.path = {trakTrackId(trak), {{fourCc("mdia"), 0}, {fourCc("minf"), 0}, {fourCc("stbl"), 0}}};
            saio.path.steps.emplace_back(fourCc("saio"), ordinal);
            for (uint32_t i = 0; i < table.count; ++i) {
                const uint64_t value = readOffset(saios[ordinal]->payload, table, i);
                // An offset outside the moov gets no entry, so pointAuxInfoOffsets leaves it as it
                // stands.
                if (value < moovOffset || value >= moovEnd)
                    continue;
                TrackBoxPath target;
                uint64_t delta = 0;
                if (!locate(moov, moovOffset, value, target, delta)) {
                    // The offset points into the moov but at no leaf that can be followed; it is
                    // flagged for the caller and gets no entry.
                    anchors.unanchored = true;
                    continue;
                }
                size_t index = 0;
                // Offsets into the same leaf share one target, so its new position is worked out
                // once however many entries point there.
                while (index < anchors.targets.size() && (anchors.targets[index].trackId != target.trackId ||
                                                          anchors.targets[index].steps != target.steps))
                    ++index;
                if (index == anchors.targets.size())
                    anchors.targets.push_back(std::move(target));
                saio.entries.push_back({i, index, delta});
            }
            if (!saio.entries.empty())
                anchors.saios.push_back(std::move(saio));
        }
    }
    return anchors;
}

bool pointAuxInfoOffsets(Box& moov, const AuxInfoAnchors& anchors, uint64_t moovAt) {
    // Positions are all taken before any table is written. A table widened below makes them out of
    // date for whatever follows it, hence the caller's repeat.
    std::vector<uint64_t> targetAt(anchors.targets.size());
    for (size_t i = 0; i < anchors.targets.size(); ++i) {
        Box* target = resolve(moov, anchors.targets[i]);
        if (!target || !startOf(moov, target, moovAt, targetAt[i]))
            targetAt[i] = UINT64_MAX;
    }
    for (const AuxInfoAnchors::Saio& anchored : anchors.saios) {
        Box* saio = resolve(moov, anchored.path);
        SaioTable table;
        // The track went with its `saio`: nothing is left to point.
        if (!saio || !readSaioTable(saio->payload, table))
            continue;
        for (const AuxInfoAnchors::Entry& entry : anchored.entries) {
            // Entries handled before this one have already been rewritten, so after false the tree
            // holds a mix of old and new offsets.
            if (entry.index >= table.count || targetAt[entry.target] == UINT64_MAX)
                return false;
            const uint64_t value = targetAt[entry.target] + entry.delta;
            if (!table.wide && value > kMax32)
                widen(saio->payload, table);
            writeOffset(saio->payload, table, entry.index, value);
        }
    }
    return true;
}

bool shiftAuxInfoOffsets(PayloadBytes& saio, uint64_t from, int64_t shift) {
    SaioTable table;
    if (!readSaioTable(saio, table))
        return false;
    for (uint32_t i = 0; i < table.count; ++i) {
        const uint64_t value = readOffset(saio, table, i);
        if (value < from)
            continue;
        // A negative shift works through unsigned wraparound: 1000 with a shift of -200 adds 2^64
        // - 200 and gives 800.
        const uint64_t moved = value + uint64_t(shift);
        // Widening in mid-loop is sound because widen copies the current entries, those already
        // shifted included, and keeps their indexes.
        if (!table.wide && moved > kMax32)
            widen(saio, table);
        writeOffset(saio, table, i, moved);
    }
    return true;
}

}  // namespace zel::mp4
