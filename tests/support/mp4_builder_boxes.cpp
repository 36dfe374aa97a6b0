// Byte helpers and box serialization for the test builder.
#include <stdexcept>

#include "support/mp4_builder.h"

namespace zel::test {

// The casts keep the low 8 bits, so the high byte goes first: 0x55C4 is appended as 55 C4.
void appendBe16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void appendBe32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void appendBe64(Bytes& out, uint64_t value) {
    appendBe32(out, uint32_t(value >> 32));
    appendBe32(out, uint32_t(value));
}

void appendBytes(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void appendString(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

uint16_t readBe16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t readBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t readBe64(const uint8_t* p) {
    return (uint64_t(readBe32(p)) << 32) | readBe32(p + 4);
}

BoxSpec leaf(std::string type, Bytes body) {
    BoxSpec box;
    box.type = std::move(type);
    box.body = std::move(body);
    return box;
}

BoxSpec container(std::string type, std::vector<BoxSpec> children) {
    BoxSpec box;
    box.type = std::move(type);
    box.children = std::move(children);
    return box;
}

// Version and flags share one big-endian word; the mask keeps flags from spilling into the version
// byte. Version 1 with flags 0x0E gives 01 00 00 0E. The word goes into the body because the body
// is written before the children.
BoxSpec fullContainer(std::string type, uint8_t version, uint32_t flags, std::vector<BoxSpec> children) {
    BoxSpec box = container(std::move(type), std::move(children));
    appendBe32(box.body, (uint32_t(version) << 24) | (flags & 0xFFFFFF));
    return box;
}

// The size counts the header, so 8 gives an empty body. Anything smaller would wrap in the
// unsigned subtraction.
BoxSpec freeBox(uint64_t totalSize) {
    if (totalSize < 8)
        throw std::invalid_argument("a free box holds at least its 8-byte header");
    return leaf("free", Bytes(totalSize - 8, 0));
}

// Counts the bytes serializeInto will really write and ignores claimedSize, so positions computed
// from it stay true even when a header is made to state another size. The two functions have to
// change together.
uint64_t serializedSize(const BoxSpec& box) {
    uint64_t size = (box.largeHeader ? 16 : 8) + box.body.size() + box.tail.size();
    for (const BoxSpec& child : box.children) size += serializedSize(child);
    return size;
}

namespace {

void serializeInto(const BoxSpec& box, Bytes& out) {
    if (box.type.size() != 4)
        throw std::invalid_argument("box type must be 4 bytes: " + box.type);
    const uint64_t realSize = serializedSize(box);
    // A claimed size changes only the number in the header; the bytes that follow stay the same.
    const uint64_t size = box.claimedSize.value_or(realSize);
    if (box.largeHeader) {
        // A 32-bit size of 1 tells readers that the real size follows the type as 64 bits, which
        // makes the header 16 bytes.
        appendBe32(out, 1);
        appendString(out, box.type);
        appendBe64(out, size);
    } else {
        if (size > 0xFFFFFFFFull)
            throw std::invalid_argument("box too large for a 32-bit header: " + box.type);
        appendBe32(out, uint32_t(size));
        appendString(out, box.type);
    }
    // Fixed fields come before child boxes, and the tail comes after both.
    appendBytes(out, box.body);
    for (const BoxSpec& child : box.children) serializeInto(child, out);
    appendBytes(out, box.tail);
}

}  // namespace

Bytes serialize(const BoxSpec& box) {
    Bytes out;
    out.reserve(size_t(serializedSize(box)));
    serializeInto(box, out);
    return out;
}

Bytes serialize(const std::vector<BoxSpec>& boxes) {
    Bytes out;
    for (const BoxSpec& box : boxes) serializeInto(box, out);
    return out;
}

}  // namespace zel::test
