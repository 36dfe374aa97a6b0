// The iTunes items a tag set models: one table from each field to the item
// code that holds it, how its payload is laid out, and its `data` type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/boxes/four_cc.h"

namespace zel::mp4 {

// Types of a `data` box (the 24 bits after its version byte).
constexpr uint32_t kDataTypeImplicit = 0;
constexpr uint32_t kDataTypeUtf8 = 1;
constexpr uint32_t kDataTypeGif = 12;
constexpr uint32_t kDataTypeJpeg = 13;
constexpr uint32_t kDataTypePng = 14;
constexpr uint32_t kDataTypeInteger = 21;  // big-endian signed integer
constexpr uint32_t kDataTypeBmp = 27;

enum class ItemKind : uint8_t {
    text,       // the bytes as given, no NUL
    trackPair,  // 0x0000, index u16, total u16, 0x0000
    diskPair,   // 0x0000, index u16, total u16
    u16,
    u32,
    u8,
};

// In the order of the table below.
enum class TagField : uint8_t {
    name,
    artist,
    albumArtist,
    album,
    grouping,
    composer,
    comments,
    genre,
    releaseDate,
    encodingTool,
    encodedBy,
    track,
    disk,
    tempo,
    genreType,
    genreId,
    compilation,
    gapless,
};
constexpr size_t kTagFieldCount = 18;

struct ItemSpec {
    TagField field;
    FourCc code;
    ItemKind kind;
    uint32_t dataType;
};

// "\251" is the byte 0xA9 (©) that opens the codes of text items.
inline constexpr ItemSpec kItemSpecs[kTagFieldCount] = {
    {TagField::name, fourCc("\251nam"), ItemKind::text, kDataTypeUtf8},
    {TagField::artist, fourCc("\251ART"), ItemKind::text, kDataTypeUtf8},
    {TagField::albumArtist, fourCc("aART"), ItemKind::text, kDataTypeUtf8},
    {TagField::album, fourCc("\251alb"), ItemKind::text, kDataTypeUtf8},
    {TagField::grouping, fourCc("\251grp"), ItemKind::text, kDataTypeUtf8},
    {TagField::composer, fourCc("\251wrt"), ItemKind::text, kDataTypeUtf8},
    {TagField::comments, fourCc("\251cmt"), ItemKind::text, kDataTypeUtf8},
    {TagField::genre, fourCc("\251gen"), ItemKind::text, kDataTypeUtf8},
    {TagField::releaseDate, fourCc("\251day"), ItemKind::text, kDataTypeUtf8},
    {TagField::encodingTool, fourCc("\251too"), ItemKind::text, kDataTypeUtf8},
    {TagField::encodedBy, fourCc("\251enc"), ItemKind::text, kDataTypeUtf8},
    {TagField::track, fourCc("trkn"), ItemKind::trackPair, kDataTypeImplicit},
    {TagField::disk, fourCc("disk"), ItemKind::diskPair, kDataTypeImplicit},
    {TagField::tempo, fourCc("tmpo"), ItemKind::u16, kDataTypeInteger},
    {TagField::genreType, fourCc("gnre"), ItemKind::u16, kDataTypeImplicit},
    {TagField::genreId, fourCc("geID"), ItemKind::u32, kDataTypeInteger},
    {TagField::compilation, fourCc("cpil"), ItemKind::u8, kDataTypeInteger},
    {TagField::gapless, fourCc("pgap"), ItemKind::u8, kDataTypeInteger},
};

constexpr bool itemSpecsInFieldOrder() {
    for (size_t i = 0; i < kTagFieldCount; ++i) {
        if (size_t(kItemSpecs[i].field) != i)
            return false;
    }
    return true;
}
static_assert(itemSpecsInFieldOrder(), "kItemSpecs is indexed by TagField");

inline const ItemSpec& itemSpec(TagField field) {
    return kItemSpecs[size_t(field)];
}

// Artwork is a list rather than one value: one `data` box per image.
constexpr FourCc kCoverCode = fourCc("covr");

}  // namespace zel::mp4
