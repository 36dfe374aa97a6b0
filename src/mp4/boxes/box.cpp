#include "mp4/boxes/box.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "mp4/boxes/big_endian.h"
#include "mp4/boxes/box_header.h"
#include "mp4/boxes/box_source.h"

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

// Boxes whose payload the queries read straight from the tree: they stay in
// memory whatever their size.
bool isReadFromTree(FourCc type) {
    switch (type) {
        case fourCc("mvhd"):
        case fourCc("tkhd"):
        case fourCc("mdhd"):
        case fourCc("hdlr"):
        case fourCc("chap"):
        case fourCc("chpl"):
            return true;
        default:
            return false;
    }
}

enum class ChildKind { structural, item, itemPart };

// Parses a `moov` body read from a source; offsets count from its first byte.
class Parser {
public:
    // fileOffset: where the source's first byte lies in the file, when big
    // payloads are to stay there.
    Parser(BoxSource& source, std::optional<uint64_t> fileOffset)
        : source_(source), fileOffset_(fileOffset) {}

    bool parseChildren(uint64_t begin, uint64_t size, unsigned depth, ChildKind kind, Box& parent);

private:
    bool parseBody(uint64_t begin, uint64_t size, unsigned depth, ChildKind kind, Box& box);
    bool parseMeta(uint64_t begin, uint64_t size, unsigned depth, Box& meta);
    bool headersChain(uint64_t begin, uint64_t size);
    bool readLeaf(uint64_t begin, uint64_t size, Box& box);
    template <typename Bytes>
    bool readBytes(uint64_t begin, uint64_t size, Bytes& out) {
        out.resize(size_t(size));
        return source_.read(begin, out.data(), size);
    }
    // The header at `pos`, with `available` bytes up to the end of its parent.
    bool readHeader(uint64_t pos, uint64_t available, BoxHeader& header) {
        uint8_t bytes[16];
        const uint64_t length = available < 16 ? available : 16;
        return source_.read(pos, bytes, length) && readBoxHeader(bytes, available, header);
    }

    BoxSource& source_;
    std::optional<uint64_t> fileOffset_;
};

bool Parser::readLeaf(uint64_t begin, uint64_t size, Box& box) {
    if (fileOffset_ && size >= kMinPayloadLeftOnDisk && !isReadFromTree(box.type)) {
        PayloadOnDisk where;
        where.offset = *fileOffset_ + begin;
        where.size = size;
        if (!source_.read(begin, where.head.data(), where.head.size()))
            return false;
        box.payload.clear();
        box.onDisk = std::make_shared<const PayloadOnDisk>(where);
        return true;
    }
    box.onDisk.reset();
    return readBytes(begin, size, box.payload);
}

// Parses one box whose header was already read into `box`, from its body bytes.
bool Parser::parseBody(uint64_t begin, uint64_t size, unsigned depth, ChildKind kind, Box& box) {
    if (depth > kMaxBoxDepth)
        return false;
    if (kind == ChildKind::itemPart || (kind == ChildKind::structural && !isStructuralContainer(box.type)))
        return readLeaf(begin, size, box);
    if (kind == ChildKind::item) {
        // An item whose body is not exactly a run of boxes is kept as it is.
        Box parsed;
        parsed.type = box.type;
        parsed.largeHeader = box.largeHeader;
        parsed.isContainer = true;
        if (parseChildren(begin, size, depth, ChildKind::itemPart, parsed) && parsed.payload.empty()) {
            box = std::move(parsed);
            return true;
        }
        return readLeaf(begin, size, box);
    }
    box.isContainer = true;
    if (box.type == fourCc("meta"))
        return parseMeta(begin, size, depth, box);
    ChildKind childKind = box.type == fourCc("ilst") ? ChildKind::item : ChildKind::structural;
    return parseChildren(begin, size, depth, childKind, box);
}

// Whether the bytes are a run of box headers that each fit, ending with
// fewer than 8 bytes left; only the headers are read.
bool Parser::headersChain(uint64_t begin, uint64_t size) {
    uint64_t pos = 0;
    while (size - pos >= 8) {
        BoxHeader header;
        if (!readHeader(begin + pos, size - pos, header) || header.sizeToEnd)
            return false;
        pos += header.size;
    }
    return true;
}

// The form the first child's type suggests is taken unless its headers do
// not chain and the other form's do: a `meta` whose first child is a box
// this layer does not know.
bool Parser::parseMeta(uint64_t begin, uint64_t size, unsigned depth, Box& meta) {
    uint8_t firstBytes[8];
    const bool hasFirstBytes = size >= 8;
    if (hasFirstBytes && !source_.read(begin, firstBytes, 8))
        return false;
    bool full = !(hasFirstBytes && isPlausibleMetaChild(readU32(firstBytes + 4)));
    if (size < 4)
        full = false;
    const uint64_t preferred = full ? 4 : 0;
    const uint64_t other = full ? 0 : 4;
    if (!headersChain(begin + preferred, size - preferred) && size >= other &&
        headersChain(begin + other, size - other)) {
        full = !full;
    }
    const uint64_t prefixSize = full ? 4 : 0;
    if (!readBytes(begin, prefixSize, meta.prefix))
        return false;
    return parseChildren(begin + prefixSize, size - prefixSize, depth, ChildKind::structural, meta);
}

bool Parser::parseChildren(uint64_t begin, uint64_t size, unsigned depth, ChildKind kind, Box& parent) {
    uint64_t pos = 0;
    while (size - pos >= 8) {
        BoxHeader header;
        if (!readHeader(begin + pos, size - pos, header))
            return false;
        // Inside `moov` a size of 0 ("to the end of the file") has no meaning.
        if (header.sizeToEnd)
            return false;
        Box child;
        child.type = header.type;
        child.largeHeader = header.headerSize == 16;
        if (!parseBody(begin + pos + header.headerSize, header.size - header.headerSize, depth + 1, kind,
                       child))
            return false;
        parent.children.push_back(std::move(child));
        pos += header.size;
    }
    return readBytes(begin + pos, size - pos, parent.payload);
}

bool parseMoovFrom(BoxSource& source, std::optional<uint64_t> fileOffset, bool largeHeader, Box& moov) {
    moov = Box::container(fourCc("moov"));
    moov.largeHeader = largeHeader;
    if (source.size() > kMaxMoovSize)
        return false;
    return Parser(source, fileOffset).parseChildren(0, source.size(), 1, ChildKind::structural, moov);
}

}  // namespace

Box Box::leaf(FourCc type, PayloadBytes payload) {
    Box box;
    box.type = type;
    box.payload = std::move(payload);
    return box;
}

Box Box::leaf(FourCc type, const std::vector<uint8_t>& payload) {
    return leaf(type, PayloadBytes(payload.begin(), payload.end()));
}

Box Box::container(FourCc type, std::vector<uint8_t> prefix) {
    Box box;
    box.type = type;
    box.isContainer = true;
    box.prefix = std::move(prefix);
    return box;
}

uint64_t Box::bodySize() const {
    uint64_t body = prefix.size() + payloadSize();
    for (const Box& c : children) body += c.size();
    return body;
}

uint64_t Box::size() const {
    const uint64_t body = bodySize();
    return body + boxHeaderSize(body, largeHeader);
}

void Box::appendTo(std::vector<uint8_t>& out) const {
    if (onDisk)
        throw std::logic_error("a payload left on disk cannot be serialised");
    appendBoxHeader(out, type, bodySize(), largeHeader);
    out.insert(out.end(), prefix.begin(), prefix.end());
    for (const Box& c : children) c.appendTo(out);
    out.insert(out.end(), payload.begin(), payload.end());
}

void Box::serialiseTo(ByteSink& out) const {
    if (onDisk)
        throw std::logic_error("a payload left on disk cannot be serialised");
    std::vector<uint8_t> header;
    appendBoxHeader(header, type, bodySize(), largeHeader);
    out.take(header.data(), header.size());
    if (!prefix.empty())
        out.take(prefix.data(), prefix.size());
    for (const Box& c : children) c.serialiseTo(out);
    if (!payload.empty())
        out.take(payload.data(), payload.size());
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
    MemoryBoxSource source(body, size);
    return parseMoovFrom(source, std::nullopt, largeHeader, moov);
}

bool parseMoovInFile(FileIo& io, uint64_t bodyOffset, uint64_t size, bool largeHeader,
                     bool leaveBigPayloadsOnDisk, Box& moov, ByteSink* everyByte) {
    FileBoxSource source(io, bodyOffset, size, everyByte);
    std::optional<uint64_t> fileOffset;
    if (leaveBigPayloadsOnDisk)
        fileOffset = bodyOffset;
    return parseMoovFrom(source, fileOffset, largeHeader, moov) && source.passRest();
}

}  // namespace zel::mp4
