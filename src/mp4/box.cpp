#include "box.h"

#include <utility>

#include "big_endian.h"
#include "box_header.h"

namespace zel::mp4 {

namespace {

bool isStructuralContainer(FourCc type) {
    switch (type) {
        case fourCc("moov"):
        case fourCc("trak"):
        case fourCc("mdia"):
        case fourCc("minf"):
        case fourCc("stbl"):
        case fourCc("dinf"):
        case fourCc("edts"):
        case fourCc("udta"):
        case fourCc("tref"):
        case fourCc("gmhd"):
        case fourCc("meta"):
        case fourCc("ilst"):
            return true;
        default:
            return false;
    }
}

// Children that may open a `meta` body. A full `meta` starts with 4 bytes of
// version and flags, so its first child's type sits at body offset 8; in a
// `meta` without them it sits at offset 4.
bool isPlausibleMetaChild(FourCc type) {
    switch (type) {
        case fourCc("hdlr"):
        case fourCc("keys"):
        case fourCc("ilst"):
        case fourCc("free"):
        case fourCc("skip"):
        case fourCc("xml "):
        case fourCc("bxml"):
        case fourCc("iinf"):
        case fourCc("iloc"):
        case fourCc("pitm"):
        case fourCc("idat"):
        case fourCc("uuid"):
            return true;
        default:
            return false;
    }
}

enum class ChildKind { structural, item, itemPart };

bool parseChildren(const uint8_t* body, uint64_t size, unsigned depth, ChildKind kind, Box& parent);
bool parseMeta(const uint8_t* body, uint64_t size, unsigned depth, Box& meta);

// Parses one box whose header was already read into `box`, from its body bytes.
bool parseBody(const uint8_t* body, uint64_t size, unsigned depth, ChildKind kind, Box& box) {
    if (depth > kMaxBoxDepth)
        return false;
    if (kind == ChildKind::itemPart || (kind == ChildKind::structural && !isStructuralContainer(box.type))) {
        box.payload.assign(body, body + size);
        return true;
    }
    if (kind == ChildKind::item) {
        // An item whose body is not exactly a run of boxes is kept as it is.
        Box parsed;
        parsed.type = box.type;
        parsed.largeHeader = box.largeHeader;
        parsed.isContainer = true;
        if (parseChildren(body, size, depth, ChildKind::itemPart, parsed) && parsed.payload.empty()) {
            box = std::move(parsed);
        } else {
            box.payload.assign(body, body + size);
        }
        return true;
    }
    box.isContainer = true;
    if (box.type == fourCc("meta"))
        return parseMeta(body, size, depth, box);
    ChildKind childKind = box.type == fourCc("ilst") ? ChildKind::item : ChildKind::structural;
    return parseChildren(body, size, depth, childKind, box);
}

// Whether the bytes are a run of box headers that each fit, ending with
// fewer than 8 bytes left; only the headers are read.
bool headersChain(const uint8_t* body, uint64_t size) {
    uint64_t pos = 0;
    while (size - pos >= 8) {
        BoxHeader header;
        if (!readBoxHeader(body + pos, size - pos, header) || header.sizeToEnd)
            return false;
        pos += header.size;
    }
    return true;
}

// The form the first child's type suggests is taken unless its headers do
// not chain and the other form's do: a `meta` whose first child is a box
// this layer does not know.
bool parseMeta(const uint8_t* body, uint64_t size, unsigned depth, Box& meta) {
    bool full = !(size >= 8 && isPlausibleMetaChild(readU32(body + 4)));
    if (size < 4)
        full = false;
    const uint64_t preferred = full ? 4 : 0;
    const uint64_t other = full ? 0 : 4;
    if (!headersChain(body + preferred, size - preferred) && size >= other &&
        headersChain(body + other, size - other)) {
        full = !full;
    }
    const uint64_t prefixSize = full ? 4 : 0;
    meta.prefix.assign(body, body + prefixSize);
    return parseChildren(body + prefixSize, size - prefixSize, depth, ChildKind::structural, meta);
}

bool parseChildren(const uint8_t* body, uint64_t size, unsigned depth, ChildKind kind, Box& parent) {
    uint64_t pos = 0;
    while (size - pos >= 8) {
        BoxHeader header;
        if (!readBoxHeader(body + pos, size - pos, header))
            return false;
        // Inside `moov` a size of 0 ("to the end of the file") has no meaning.
        if (header.sizeToEnd)
            return false;
        Box child;
        child.type = header.type;
        child.largeHeader = header.headerSize == 16;
        if (!parseBody(body + pos + header.headerSize, header.size - header.headerSize, depth + 1, kind,
                       child)) {
            return false;
        }
        parent.children.push_back(std::move(child));
        pos += header.size;
    }
    parent.payload.assign(body + pos, body + size);
    return true;
}

}  // namespace

Box Box::leaf(FourCc type, std::vector<uint8_t> payload) {
    Box box;
    box.type = type;
    box.payload = std::move(payload);
    return box;
}

Box Box::container(FourCc type, std::vector<uint8_t> prefix) {
    Box box;
    box.type = type;
    box.isContainer = true;
    box.prefix = std::move(prefix);
    return box;
}

uint64_t Box::size() const {
    uint64_t body = prefix.size() + payload.size();
    for (const Box& c : children) body += c.size();
    return body + boxHeaderSize(body, largeHeader);
}

void Box::appendTo(std::vector<uint8_t>& out) const {
    uint64_t body = prefix.size() + payload.size();
    for (const Box& c : children) body += c.size();
    appendBoxHeader(out, type, body, largeHeader);
    out.insert(out.end(), prefix.begin(), prefix.end());
    for (const Box& c : children) c.appendTo(out);
    out.insert(out.end(), payload.begin(), payload.end());
}

Box* Box::child(FourCc childType) {
    for (Box& c : children) {
        if (c.type == childType)
            return &c;
    }
    return nullptr;
}

const Box* Box::child(FourCc childType) const {
    return const_cast<Box*>(this)->child(childType);
}

Box* Box::find(std::initializer_list<FourCc> path) {
    Box* box = this;
    for (FourCc step : path) {
        box = box->child(step);
        if (!box)
            return nullptr;
    }
    return box;
}

const Box* Box::find(std::initializer_list<FourCc> path) const {
    return const_cast<Box*>(this)->find(path);
}

Box& Box::childOrAppend(FourCc childType, bool asContainer) {
    if (Box* existing = child(childType))
        return *existing;
    children.push_back(asContainer ? container(childType) : leaf(childType));
    return children.back();
}

bool parseMoov(const uint8_t* body, uint64_t size, bool largeHeader, Box& moov) {
    moov = Box::container(fourCc("moov"));
    moov.largeHeader = largeHeader;
    if (size > kMaxMoovSize)
        return false;
    return parseChildren(body, size, 1, ChildKind::structural, moov);
}

}  // namespace zel::mp4
