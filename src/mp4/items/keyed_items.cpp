#include "mp4/items/keyed_items.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "mp4/boxes/big_endian.h"
#include "mp4/items/item_codec.h"

namespace zel::mp4 {

namespace {

// The keys that hold each field: Apple's QuickTime names, then the plain
// names ffmpeg writes (-movflags use_metadata_tags); unused places stay
// empty. A constant table, since the module runs no code of its own at load
// or unload (a function-local static vector registers its destructor).
struct FieldKeys {
    TagField field;
    std::array<std::string_view, 3> names;
};

constexpr FieldKeys kFieldKeys[] = {
    {TagField::name, {"com.apple.quicktime.title", "title"}},
    {TagField::artist, {"com.apple.quicktime.artist", "artist"}},
    {TagField::albumArtist, {"album_artist"}},
    {TagField::album, {"com.apple.quicktime.album", "album"}},
    {TagField::grouping, {"grouping"}},
    {TagField::composer, {"com.apple.quicktime.composer", "composer"}},
    {TagField::comments, {"com.apple.quicktime.comment", "comment"}},
    {TagField::genre, {"com.apple.quicktime.genre", "genre"}},
    // Not `com.apple.quicktime.creationdate`: a camera's capture time, which
    // a release date must not overwrite.
    {TagField::releaseDate, {"com.apple.quicktime.year", "date"}},
    {TagField::encodingTool, {"com.apple.quicktime.software", "encoder"}},
    {TagField::encodedBy, {"encoded_by"}},
};

constexpr uint32_t kDataTypeUtf16 = 2;

bool isKeyedMeta(const Box& box) {
    if (box.type != fourCc("meta") || !box.isContainer)
        return false;
    // `hdlr` body: version and flags, 4 bytes pre-defined, the handler type.
    const Box* hdlr = box.child(fourCc("hdlr"));
    return hdlr && !hdlr->isContainer && hdlr->payload.size() >= 12 &&
           readU32(hdlr->payload.data() + 8) == fourCc("mdta");
}

// `keys`: version and flags, an entry count, then per entry its size (the 8
// bytes of size and namespace included), the namespace and the name.
std::vector<std::string_view> keyNames(const Box& keys) {
    std::vector<std::string_view> names;
    const PayloadBytes& body = keys.payload;
    if (keys.isContainer || body.size() < 8)
        return names;
    const uint32_t count = readU32(body.data() + 4);
    size_t at = 8;
    for (uint32_t i = 0; i < count && body.size() - at >= 8; ++i) {
        const uint32_t size = readU32(body.data() + at);
        if (size < 8 || size > body.size() - at)
            break;
        const bool quickTime = readU32(body.data() + at + 4) == fourCc("mdta");
        names.push_back(quickTime
                            ? std::string_view(reinterpret_cast<const char*>(body.data() + at + 8), size - 8)
                            : std::string_view());
        at += size;
    }
    return names;
}

// The keyed `meta` boxes of `moov`: its own and those of its first `udta`.
std::vector<Box*> keyedMetas(Box& moov) {
    std::vector<Box*> metas;
    for (Box& box : moov.children) {
        if (isKeyedMeta(box))
            metas.push_back(&box);
    }
    if (Box* udta = moov.child(fourCc("udta")); udta && udta->isContainer) {
        for (Box& box : udta->children) {
            if (isKeyedMeta(box))
                metas.push_back(&box);
        }
    }
    return metas;
}

}  // namespace

KeyedChange setKeyedTexts(Box& moov, const std::vector<KeyedText>& texts, bool apply) {
    std::unordered_map<std::string_view, const std::string*> textByKey;
    for (const KeyedText& text : texts) {
        for (const FieldKeys& keys : kFieldKeys) {
            if (keys.field != text.field)
                continue;
            for (std::string_view name : keys.names)
                if (!name.empty())
                    textByKey[name] = &text.text;
        }
    }
    KeyedChange change;
    for (Box* meta : keyedMetas(moov)) {
        const Box* keys = meta->child(fourCc("keys"));
        Box* ilst = meta->child(fourCc("ilst"));
        if (!keys || !ilst || !ilst->isContainer)
            continue;
        const std::vector<std::string_view> names = keyNames(*keys);
        for (Box& item : ilst->children) {
            // Items are named by their 1-based key number.
            if (item.type == 0 || item.type > names.size() || !item.isContainer)
                continue;
            const auto text = textByKey.find(names[item.type - 1]);
            Box* data = item.child(kDataBoxType);
            DataView value;
            if (text == textByKey.end() || !data || !readDataBox(*data, value) ||
                (value.type != kDataTypeUtf8 && value.type != kDataTypeUtf16))
                continue;
            // The type becomes UTF-8; the locale stays.
            PayloadBytes body = {0, 0, 0, uint8_t(kDataTypeUtf8)};
            body.insert(body.end(), data->payload.begin() + 4, data->payload.begin() + kDataHeaderSize);
            body.insert(body.end(), text->second->begin(), text->second->end());
            if (body == data->payload)
                continue;
            change.changed = true;
            change.growth += int64_t(body.size()) - int64_t(data->payload.size());
            if (apply)
                data->payload = std::move(body);
        }
    }
    return change;
}

}  // namespace zel::mp4
