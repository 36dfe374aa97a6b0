// The `data` boxes of iTunes items, and the values a tag set holds in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/container.h"
#include "mp4/items/item_table.h"

namespace zel::mp4 {

constexpr FourCc kDataBoxType = fourCc("data");
// A `data` body starts with 4 bytes of type (version byte, 24-bit type) and
// 4 bytes of locale; the payload follows.
constexpr size_t kDataHeaderSize = 8;

struct DataView {
    uint32_t type = 0;  // the 24-bit type
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The payload of a `data` box; false when it is too short for its header.
bool readDataBox(const Box& box, DataView& data);
// The first `data` child of an item; false for an opaque item, an item
// without one, or a first `data` box too short for its header.
bool readFirstData(const Box& item, DataView& data);
Box makeDataBox(uint32_t type, const uint8_t* bytes, size_t size);
// The body of a `data` box up to its payload: type (version 0) and locale 0.
PayloadBytes dataBoxHeader(uint32_t type, size_t payloadSize);

// One field's value, in the member its kind uses.
struct ItemValue {
    bool present = false;
    std::string text;
    MP4TagTrack track{};
    MP4TagDisk disk{};
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint8_t u8 = 0;
};

// Reads a payload as the kind lays it out; a payload too short for the
// values is absent (present false).
ItemValue decodeItemValue(ItemKind kind, const uint8_t* bytes, size_t size);
// Appends the payload that holds a present value.
void appendItemValue(ItemKind kind, const ItemValue& value, PayloadBytes& out);

}  // namespace zel::mp4
