/*
 * Converts between `data` boxes and the typed values of a tag set. On the way in, readFirstData
 * picks an item's `data` child, readDataBox checks it and yields a view past its header, and
 * decodeItemValue turns those bytes into the member its kind uses. On the way out, appendItemValue
 * lays a value out as bytes, and makeDataBox or dataBoxHeader puts the type and locale in front.
 * Numbers are big-endian in both directions.
 */
#include "mp4/items/item_codec.h"

#include "mp4/boxes/big_endian.h"

namespace zel::mp4 {

bool readDataBox(const Box& box, DataView& data) {
    if (box.type != kDataBoxType || box.isContainer || box.payload.size() < kDataHeaderSize)
        return false;
    // The mask drops the version byte: a first word of 0x01000015 gives type 21.
    data.type = readU32(box.payload.data()) & 0xFFFFFFu;
    // The view borrows from the box, so it holds only while the box's payload is neither changed
    // nor freed.
    data.bytes = box.payload.data() + kDataHeaderSize;
    data.size = box.payload.size() - kDataHeaderSize;
    return true;
}

bool readFirstData(const Box& item, DataView& data) {
    if (!item.isContainer)
        return false;
    const Box* first = item.child(kDataBoxType);
    return first && readDataBox(*first, data);
}

PayloadBytes dataBoxHeader(uint32_t type, size_t payloadSize) {
    PayloadBytes body;
    // payloadSize only reserves room for what the caller appends; it is not written anywhere.
    body.reserve(kDataHeaderSize + payloadSize);
    appendU32(body, type & 0xFFFFFFu);  // version 0
    appendU32(body, 0);                 // locale
    return body;
}

Box makeDataBox(uint32_t type, const uint8_t* bytes, size_t size) {
    PayloadBytes payload = dataBoxHeader(type, size);
    if (size > 0)
        payload.insert(payload.end(), bytes, bytes + size);
    return Box::leaf(kDataBoxType, std::move(payload));
}

namespace {

// The least size decodeItemValue can read without running past the end. A trackPair needs 6 bytes,
// though appendItemValue writes 8, because the closing 0x0000 is not read.
size_t payloadSizeNeeded(ItemKind kind) {
    switch (kind) {
        case ItemKind::text:
            return 0;
        case ItemKind::trackPair:
        case ItemKind::diskPair:
            return 6;  // the leading 0x0000, index, total
        case ItemKind::u16:
            return 2;
        case ItemKind::u32:
            return 4;
        case ItemKind::u8:
            return 1;
    }
    // A kind outside the enumeration asks for more than any payload has, so it decodes as absent.
    return SIZE_MAX;
}

}  // namespace

ItemValue decodeItemValue(ItemKind kind, const uint8_t* bytes, size_t size) {
    ItemValue value;
    if (size < payloadSizeNeeded(kind))
        return value;
    value.present = true;
    switch (kind) {
        case ItemKind::text:
            // An empty payload is still a present value, with empty text.
            value.text.assign(reinterpret_cast<const char*>(bytes), size);
            break;
        case ItemKind::trackPair:
            // The bytes 00 00 00 03 00 0C 00 00 give track 3 of 12.
            value.track = {readU16(bytes + 2), readU16(bytes + 4)};
            break;
        case ItemKind::diskPair:
            value.disk = {readU16(bytes + 2), readU16(bytes + 4)};
            break;
        case ItemKind::u16:
            value.u16 = readU16(bytes);
            break;
        case ItemKind::u32:
            value.u32 = readU32(bytes);
            break;
        case ItemKind::u8:
            value.u8 = bytes[0];
            break;
    }
    return value;
}

void appendItemValue(ItemKind kind, const ItemValue& value, PayloadBytes& out) {
    switch (kind) {
        case ItemKind::text:
            out.insert(out.end(), value.text.begin(), value.text.end());
            break;
        case ItemKind::trackPair:
            appendU16(out, 0);
            appendU16(out, value.track.index);
            appendU16(out, value.track.total);
            appendU16(out, 0);
            break;
        case ItemKind::diskPair:
            appendU16(out, 0);
            appendU16(out, value.disk.index);
            appendU16(out, value.disk.total);
            break;
        case ItemKind::u16:
            appendU16(out, value.u16);
            break;
        case ItemKind::u32:
            appendU32(out, value.u32);
            break;
        case ItemKind::u8:
            appendU8(out, value.u8);
            break;
    }
}

}  // namespace zel::mp4
