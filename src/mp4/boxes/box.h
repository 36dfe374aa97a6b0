// An in-memory MP4 box tree: the parsed `moov` and everything under it.
//
// Boxes the layer understands as containers hold children; every other box
// is kept as opaque bytes and written back unchanged. Serialising an
// unchanged tree gives back the original bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "mp4/boxes/file_io.h"
#include "mp4/boxes/four_cc.h"
#include "mp4/boxes/payload_bytes.h"

namespace zel::mp4 {

class ByteSink;

// Where the payload of a leaf lies that a read-only open left in the file.
struct PayloadOnDisk {
    static constexpr size_t kHeadSize = 16;
    uint64_t offset = 0;  // in the file
    uint64_t size = 0;
    // Its first bytes: the version, flags and entry counts that opening checks.
    std::array<uint8_t, kHeadSize> head{};
};

struct Box {
    FourCc type = 0;
    // Written with a 64-bit size field (size 1 plus the 64-bit size), as read.
    bool largeHeader = false;
    bool isContainer = false;
    // Container: bytes between the header and the first child (4 bytes of
    // version and flags for a full `meta`). Empty for a leaf.
    std::vector<uint8_t> prefix;
    // Leaf: the whole body after the header (a `uuid` box keeps its user type
    // here). Container: bytes after the last child that do not form a box
    // (a QuickTime `udta` may end with 4 zero bytes).
    PayloadBytes payload;
    std::vector<Box> children;
    // Set only by a read-only open, for a big leaf that no call reads at open
    // (cover data, sample tables, unknown boxes): `payload` is then empty and
    // the call that needs the bytes loads them (payload_on_disk.h). Shared
    // and never changed, so that a box stays small and cheap to copy.
    std::shared_ptr<const PayloadOnDisk> onDisk;

    static Box leaf(FourCc type, PayloadBytes payload = {});
    // A copy of the bytes: for payloads built elsewhere.
    static Box leaf(FourCc type, const std::vector<uint8_t>& payload);
    static Box container(FourCc type, std::vector<uint8_t> prefix = {});

    // Size of the whole box, header included.
    uint64_t size() const;
    // Everything after the header: prefix, payload and children.
    uint64_t bodySize() const;
    // The payload's size, in memory or on disk.
    uint64_t payloadSize() const { return onDisk ? onDisk->size : payload.size(); }
    // Throws std::logic_error for a tree holding a payload left on disk, which
    // only a read-only handle has and never writes.
    void appendTo(std::vector<uint8_t>& out) const;
    // The same bytes handed over in order, held nowhere at once.
    void serialiseTo(ByteSink& out) const;

    // First child with this type; null when there is none.
    Box* child(FourCc type);
    const Box* child(FourCc type) const;
    // Follows a path of first children: moov.find({udta, meta, ilst}).
    Box* find(std::initializer_list<FourCc> path);
    const Box* find(std::initializer_list<FourCc> path) const;
    // Returns the first child of this type, appending an empty one if none.
    Box& childOrAppend(FourCc type, bool asContainer);
};

// Limits that every parse honours.
constexpr unsigned kMaxBoxDepth = 32;
constexpr uint64_t kMaxMoovSize = 256ull << 20;
// A read-only open leaves payloads of at least this many bytes in the file.
constexpr uint64_t kMinPayloadLeftOnDisk = 16 * 1024;

// Parses the body of `moov` (the bytes after its header) into a tree.
// Fails (false) when any box is smaller than its header, runs past its
// parent, or nesting exceeds kMaxBoxDepth.
bool parseMoov(const uint8_t* body, uint64_t size, bool largeHeader, Box& moov);
// The same for the `moov` body of `size` bytes at `bodyOffset` in the file,
// read in pieces. leaveBigPayloadsOnDisk (read-only opens) keeps the
// payloads of big leaves that no call reads at open in the file; otherwise
// the tree is the one parseMoov gives. With `everyByte`, each byte of the
// body passes through it once, in order, whether or not the parse needed it.
bool parseMoovInFile(FileIo& io, uint64_t bodyOffset, uint64_t size, bool largeHeader,
                     bool leaveBigPayloadsOnDisk, Box& moov, ByteSink* everyByte = nullptr);

}  // namespace zel::mp4
