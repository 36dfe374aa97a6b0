/*
 * Turns a finished file report into one JSON object, section by section, with small helpers that
 * map an absent optional to null. Members are kept in the order they are written here, since Json
 * is the ordered kind. Lists start as explicit arrays, so that a section without entries gives []
 * and not null.
 */
#include "report_json.h"

#include <zelmp4/zelmp4.h>

#include "item_value_json.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json orNull(const std::optional<T>& value) {
    // Both arms are made Json because the conditional needs one common type.
    return value ? Json(*value) : Json(nullptr);
}

Json textOrNull(const std::optional<std::string>& text) {
    // File text may hold bytes that are not UTF-8, which JSON cannot carry and on which the
    // library's dump throws by default, so it is repaired first.
    return text ? Json(toValidUtf8(*text)) : Json(nullptr);
}

Json pairOrNull(const std::optional<NumberPair>& pair) {
    // Number first, then total: track 3 of 12 becomes [3,12].
    return pair ? Json::array({pair->first, pair->second}) : Json(nullptr);
}

Json tracksToJson(const std::vector<TrackReport>& tracks) {
    Json list = Json::array();
    for (const TrackReport& track : tracks) {
        // The duration counts units of the track's timescale, not milliseconds: 88200 at a
        // timescale of 44100 is two seconds.
        list.push_back({{"id", track.id},
                        {"type", textOrNull(track.type)},
                        {"timescale", track.timescale},
                        {"duration", orNull(track.duration)}});
    }
    return list;
}

Json flagOrNull(const std::optional<uint8_t>& flag) {
    // Any byte but 0 is true, so a stored 2 reads as true here, while the text report shows the 2.
    return flag ? Json(*flag != 0) : Json(nullptr);
}

// The genre as a script reads it: the text item, or else the name of the
// numbered one (which genreType gives as its number).
Json genreOrNull(const TagReport& tags, const std::optional<std::string>& text) {
    // The name is looked up only when there is no text item and a number is present. A number
    // without a known name falls through to null, and genreType still shows it.
    if (const char* name = !text && tags.genreType ? zelmp4_genre_name(*tags.genreType) : nullptr) {
        return name;
    }
    return textOrNull(text);
}

Json tagsToJson(const TagReport& tags) {
    Json object = Json::object();
    for (const auto& [name, text] : tags.texts) {
        // The std::string makes this a comparison of characters, not of pointers.
        object[name] = std::string(name) == "genre" ? genreOrNull(tags, text) : textOrNull(text);
    }
    object["track"] = pairOrNull(tags.track);
    object["disk"] = pairOrNull(tags.disk);
    object["tempo"] = orNull(tags.tempo);
    object["genreType"] = orNull(tags.genreType);
    object["genreID"] = orNull(tags.genreID);
    object["compilation"] = flagOrNull(tags.compilation);
    object["gapless"] = flagOrNull(tags.gapless);
    return object;
}

Json artworksToJson(const std::vector<ArtworkReport>& artworks) {
    Json list = Json::array();
    for (const ArtworkReport& artwork : artworks) {
        list.push_back({{"size", artwork.size}, {"type", artwork.type}, {"sha256", artwork.sha256}});
    }
    return list;
}

Json chaptersToJson(const FileReport& report) {
    Json list = Json::array();
    for (const ChapterReport& chapter : report.chapters) {
        list.push_back(chapterToJson(chapter.title, chapter.start, chapter.duration));
    }
    return {{"kind", textOrNull(report.chapterKind)}, {"list", list}};
}

// The bytes in hexadecimal, up to a size a reader can take in; an image's
// are left to the artworks (size and digest).
constexpr size_t kRawHexLimit = 1024;

Json rawOrNull(const ItemReport& item) {
    // Null stands for a value without a type as well as for one over the limit; exactly 1024 bytes
    // still pass and give 2048 digits. The size member tells a reader how large a value left out
    // here is.
    if (!item.type || item.payload.size() > kRawHexLimit) {
        return nullptr;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : item.payload) {
        // The cast comes first because char may be signed: the byte 0xA9 would otherwise be
        // negative and index before the table. It gives "a9".
        hex += kDigits[static_cast<uint8_t>(byte) >> 4];
        hex += kDigits[static_cast<uint8_t>(byte) & 0xF];
    }
    return hex;
}

Json itemsToJson(const std::optional<std::vector<ItemReport>>& items) {
    // Null says the items could not be listed; an empty list says there are none.
    if (!items) {
        return nullptr;
    }
    Json list = Json::array();
    for (const ItemReport& item : *items) {
        list.push_back(
            {{"code", latin1ToUtf8(item.code)},
             {"name", textOrNull(item.name)},
             {"type", orNull(item.type)},
             {"size", item.size},
             {"text", textOrNull(item.text)},
             {"raw", rawOrNull(item)},
             {"value", item.type ? itemValueToJson(item.code, *item.type, item.payload) : Json(nullptr)}});
    }
    return list;
}

}  // namespace

nlohmann::ordered_json chapterToJson(const std::string& title, uint64_t start, uint64_t duration) {
    return {{"title", toValidUtf8(title)}, {"start", start}, {"duration", duration}};
}

nlohmann::ordered_json reportToJson(const FileReport& report) {
    return {{"tracks", tracksToJson(report.tracks)},
            {"tags", tagsToJson(report.tags)},
            {"artworks", artworksToJson(report.artworks)},
            {"chapters", chaptersToJson(report)},
            {"items", itemsToJson(report.items)}};
}

}  // namespace zel::tool
