// An in-memory MP4 box tree: the parsed `moov` and everything under it.
//
// Boxes the layer understands as containers hold children; every other box
// is kept as opaque bytes and written back unchanged. Serialising an
// unchanged tree gives back the original bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "four_cc.h"

namespace zel::mp4 {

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
    std::vector<uint8_t> payload;
    std::vector<Box> children;

    static Box leaf(FourCc type, std::vector<uint8_t> payload = {});
    static Box container(FourCc type, std::vector<uint8_t> prefix = {});

    // Size of the whole box, header included.
    uint64_t size() const;
    void appendTo(std::vector<uint8_t>& out) const;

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

// Parses the body of `moov` (the bytes after its header) into a tree.
// Fails (false) when any box is smaller than its header, runs past its
// parent, or nesting exceeds kMaxBoxDepth.
bool parseMoov(const uint8_t* body, uint64_t size, bool largeHeader, Box& moov);

}  // namespace zel::mp4
