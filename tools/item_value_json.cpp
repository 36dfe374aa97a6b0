/*
 * Converts an item's bytes to typed JSON. Codes with a fixed layout are decoded first, whatever
 * data type is stated; after them the type decides between text, date and integer. Numbers are
 * read by readItemInteger, and integer() then turns them into a boolean, a code with its name, or
 * a plain number. Other bytes become null.
 */
#include "item_value_json.h"

#include <zelmp4/zelmp4.h>

#include "item_data_types.h"
#include "item_keys.h"
#include "item_value_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

using Json = nlohmann::ordered_json;

// Does no bounds check: the caller must know that from + 1 lies inside bytes.
uint16_t bigEndian16(const std::string& bytes, size_t from) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[from]) << 8 |
                                 static_cast<uint8_t>(bytes[from + 1]));
}

// trkn and disk: [number, total]; trkn carries two more bytes of padding.
Json numberPair(const std::string& bytes, size_t minimumSize) {
    if (bytes.size() < minimumSize) {
        return nullptr;
    }
    return Json::array({bigEndian16(bytes, 2), bigEndian16(bytes, 4)});
}

Json named(int64_t code, const char* name) {
    return {{"code", code}, {"name", name ? Json(name) : Json(nullptr)}};
}

// gnre holds the ID3v1 number plus one.
Json genre(const std::string& bytes) {
    if (bytes.size() != 2) {
        return nullptr;
    }
    const uint16_t number = bigEndian16(bytes, 0);
    return named(number, zelmp4_genre_name(number));
}

Json integer(const std::string& code, int64_t number) {
    // Guards the casts to uint8_t below: 256 would wrap to 0 and be given the name of 0.
    const bool byteSized = number >= 0 && number <= 255;
    // A flag holding some other number, such as 2, stays a number so that nothing is lost.
    if (isFlagCode(code) && (number == 0 || number == 1)) {
        return number == 1;
    }
    if (code == "stik") {
        return named(number, byteSized ? mediaKindName(static_cast<uint8_t>(number)) : nullptr);
    }
    if (code == "rtng") {
        return named(number, byteSized ? ratingName(static_cast<uint8_t>(number)) : nullptr);
    }
    return number;
}

}  // namespace

nlohmann::ordered_json itemValueToJson(const std::string& code, uint32_t dataType,
                                       const std::string& payload) {
    if (code == "trkn") {
        return numberPair(payload, 8);
    }
    if (code == "disk") {
        return numberPair(payload, 6);
    }
    if (code == "gnre") {
        return genre(payload);
    }
    if (dataType == kUtf8Type || dataType == kSortUtf8Type) {
        return toValidUtf8(payload);
    }
    if (dataType == kDateTimeType) {
        return describeItemValue(code, dataType, payload);
    }
    int64_t number = 0;
    // With the implicit type the bytes could be anything, so they are read as a number only for
    // codes known to hold one.
    const bool knownInteger =
        dataType == kIntegerType || dataType == kUnsignedType ||
        (dataType == kImplicitType && (isFlagCode(code) || code == "stik" || code == "rtng"));
    if (knownInteger && readItemInteger(payload, dataType, number)) {
        return integer(code, number);
    }
    return nullptr;
}

}  // namespace zel::tool
