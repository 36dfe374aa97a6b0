#include "request_queue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ascii_case.h"
#include "item_edit.h"
#include "item_keys.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// The items the exports' keys write, in the order the exports' editor
// adds those a file lacks (© is the byte 0xA9); the covers come after them.
constexpr const char* kFieldOrder[] = {
    "\251nam", "\251ART", "aART", "\251alb", "\251grp", "\251wrt", "\251cmt", "\251gen", "\251day",
    "\251too", "\251enc", "trkn", "disk",    "tmpo",    "gnre",    "geID",    "cpil",    "pgap",
};

// MP4 chapter titles hold at most this many bytes.
constexpr size_t kMaxChapterTitle = 1023;

struct Queue {
    zelmp4_file* file;
    std::optional<std::string> refused;

    void check(int status, const std::string& what) {
        if (!refused && status != ZELMP4_OK) {
            refused = "the library refused " + what + ": " + zelmp4_status_message(status);
        }
    }
    void remove(const std::string& key) { check(zelmp4_remove(file, key.c_str()), "removing " + key); }
};

std::string lastGenre(const TagRequest& request) {
    std::string value;
    for (const TagEdit& edit : request.edits) {
        value = edit.key == "genre" ? edit.value : value;
    }
    return value;
}

bool removesKey(const TagRequest& request, const std::string& key) {
    return request.removeAll ||
           std::find(request.removals.begin(), request.removals.end(), key) != request.removals.end();
}

// "----" alone names every freeform item: each is removed by its name.
void removeEveryFreeformItem(Queue& queue) {
    size_t count = 0;
    queue.check(zelmp4_item_count(queue.file, &count), "reading the items");
    for (size_t i = 0; i < count; ++i) {
        zelmp4_item* item = nullptr;
        if (zelmp4_item_get(queue.file, i, &item) == ZELMP4_OK && item->mean != nullptr) {
            queue.remove(item->key);
        }
        zelmp4_buffer_free(item);
    }
}

// What the request removes, then the covers it places: the file's first
// cover replaced, the others kept, the added ones after them.
void queueRemovals(const TagRequest& request, Queue& queue) {
    const bool genreOnlyReplaced = !removesKey(request, "genre") && request.writesKey("genre");
    for (const zelmp4_key_info& key : allKeys()) {
        if (!key.exports_key || key.form == ZELMP4_FORM_COVER) {
            continue;
        }
        if (key.form == ZELMP4_FORM_GENRE && genreOnlyReplaced) {
            // A new genre goes to gnre (a known name, as its number) or to
            // the text item; only the other one is cleared, so that a genre
            // written again keeps its place.
            queue.remove(zelmp4_genre_number(lastGenre(request).c_str()) != 0 ? "\xC2\xA9gen" : "gnre");
        } else if (removesKey(request, key.name) ||
                   (key.form == ZELMP4_FORM_GENRE && request.writesKey("genre"))) {
            for (const std::string& code : words(key.item_codes)) {
                queue.remove(code);
            }
        }
    }
    if (request.removeAll) {
        queue.remove("geID");  // the store's genre, which no key names
    }
    if (request.removeAll || request.removeCovers) {
        queue.remove("covr");
    }
    if (!request.addedCovers.empty()) {
        if (const std::string* first = request.firstCover()) {
            const std::string& image = request.coverImages.at(*first);
            queue.check(zelmp4_set_cover(queue.file, image.data(), image.size(), 0), "the cover " + *first);
        }
        for (const std::string& added : request.addedCovers) {
            const std::string& image = request.coverImages.at(added);
            queue.check(zelmp4_add_cover(queue.file, image.data(), image.size(), 0), "the cover " + added);
        }
    }
    if (request.removeAll) {
        queue.check(zelmp4_remove_all(queue.file), "removing every item");
    }
    for (const ItemName& item : request.itemRemovals) {
        if (item.code == "----" && !item.isFreeform()) {
            removeEveryFreeformItem(queue);
        } else {
            queue.remove(itemKeyOf(item));
        }
    }
}

// Each item replaced by the values planned for it, after the items it
// replaces: the item goes at the end of the list.
void queueItems(const std::vector<ItemEdit>& edits, Queue& queue) {
    for (const PlannedItem& planned : planItems(edits)) {
        const std::string key = itemKeyOf(planned.item);
        std::vector<zelmp4_value> values;
        for (const ItemEdit* edit : planned.values) {
            values.push_back({edit->dataType, 0, reinterpret_cast<const uint8_t*>(edit->payload.data()),
                              edit->payload.size()});
        }
        queue.remove(key);
        queue.check(zelmp4_set_values(queue.file, key.c_str(), values.data(), values.size()),
                    planned.values.front()->given);
    }
}

struct FieldValue {
    uint32_t type = 0;
    std::string bytes;
};

std::string bigEndian16(uint32_t value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

// A pair's number and total where the exports' keys find it: copied, left
// by the removals, or as the file holds it.
std::pair<uint32_t, uint32_t> pairBefore(const TagRequest& request, const std::string& code,
                                         const std::string& key, zelmp4_file* file) {
    for (const PlannedItem& copied : planItems(request.copiedItems)) {
        if (copied.item.code == code) {
            const std::string& bytes = copied.values.front()->payload;
            if (bytes.size() < 6) {
                return {0, 0};
            }
            const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
            return {byte(2) << 8 | byte(3), byte(4) << 8 | byte(5)};
        }
    }
    uint32_t number = 0, total = 0;
    if (removesKey(request, key) || zelmp4_get_pair(file, code.c_str(), &number, &total) != ZELMP4_OK) {
        return {0, 0};
    }
    return {number, total};
}

// "N" sets the number and keeps the total, "N/M" sets both.
void applyPair(const std::string& value, std::pair<uint32_t, uint32_t>& pair) {
    const size_t slash = value.find('/');
    pair.first = static_cast<uint32_t>(std::stoul(value.substr(0, slash)));
    if (slash != std::string::npos) {
        pair.second = static_cast<uint32_t>(std::stoul(value.substr(slash + 1)));
    }
}

// The exports' keys as their editor writes them: the last value of each
// item, each in its item's place or, for an item the file lacks, in that
// editor's order; then the first cover.
void queueExportsKeys(const TagRequest& request, Queue& queue) {
    std::map<std::string, FieldValue> values;
    std::map<std::string, std::pair<uint32_t, uint32_t>> pairs;
    const std::string* cover = nullptr;
    for (const TagEdit& edit : request.edits) {
        if (edit.key.empty()) {
            cover = request.addedCovers.empty() ? &edit.value : nullptr;  // else placed with them
            continue;
        }
        const std::optional<zelmp4_key_info> key = findExportsKey(edit.key);
        if (!key) {
            continue;
        }
        const std::string code = codeBytesOf(key->item_key);
        switch (key->form) {
            case ZELMP4_FORM_PAIR: {
                auto [entry, added] = pairs.try_emplace(code);
                if (added) {
                    entry->second = pairBefore(request, code, key->name, queue.file);
                }
                applyPair(edit.value, entry->second);
                break;
            }
            case ZELMP4_FORM_INTEGER:
                values[code] = {ZELMP4_TYPE_INTEGER,
                                bigEndian16(static_cast<uint32_t>(std::stoul(edit.value)))};
                break;
            case ZELMP4_FORM_FLAG:
                values[code] = {ZELMP4_TYPE_INTEGER,
                                std::string(1, equalsIgnoringAsciiCase(edit.value, "yes") ? '\1' : '\0')};
                break;
            case ZELMP4_FORM_GENRE:
                if (const int number = zelmp4_genre_number(edit.value.c_str())) {
                    values["gnre"] = {ZELMP4_TYPE_IMPLICIT, bigEndian16(static_cast<uint32_t>(number))};
                } else {
                    values["\251gen"] = {ZELMP4_TYPE_UTF8, edit.value};
                }
                break;
            default:
                values[code] = {ZELMP4_TYPE_UTF8, edit.value};
                break;
        }
    }
    for (const char* code : kFieldOrder) {
        const std::string key = latin1ToUtf8(code);
        if (const auto pair = pairs.find(code); pair != pairs.end()) {
            queue.check(zelmp4_set_pair(queue.file, key.c_str(), pair->second.first, pair->second.second),
                        "the pair of " + key);
        } else if (const auto value = values.find(code); value != values.end()) {
            queue.check(zelmp4_set_data(queue.file, key.c_str(), value->second.type,
                                        value->second.bytes.data(), value->second.bytes.size()),
                        "the value of " + key);
        }
    }
    if (cover != nullptr) {
        const std::string& image = request.coverImages.at(*cover);
        queue.check(zelmp4_set_cover(queue.file, image.data(), image.size(), 0),
                    "the cover image '" + *cover + "'");
    }
}

// The longest start of title that fits a chapter and does not end inside
// a UTF-8 sequence. A chapter title is UTF-8: a byte that is not is written
// as U+FFFD, which is how every reader shows it.
std::string fittedTitle(const std::string& given) {
    const std::string title = toValidUtf8(given);
    if (title.size() <= kMaxChapterTitle) {
        return title;
    }
    size_t cut = kMaxChapterTitle;
    while (cut > 0 && kMaxChapterTitle - cut < 3 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return title.substr(0, (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80 ? kMaxChapterTitle : cut);
}

void queueChapters(const TagRequest& request, Queue& queue) {
    if (request.chapters.empty()) {
        return;
    }
    std::vector<ChapterEdit> chapters = request.chapters;
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterEdit& a, const ChapterEdit& b) { return a.startMs < b.startMs; });
    std::vector<std::string> titles;
    std::vector<uint64_t> starts;
    for (const ChapterEdit& chapter : chapters) {
        titles.push_back(fittedTitle(chapter.title));
        starts.push_back(chapter.startMs);
    }
    std::vector<const char*> titlePointers;
    for (const std::string& title : titles) {
        titlePointers.push_back(title.c_str());
    }
    queue.check(zelmp4_set_chapters(queue.file, ZELMP4_CHAPTERS_ANY, titlePointers.data(), starts.data(),
                                    starts.size()),
                "the chapters");
}

}  // namespace

std::string itemKeyOf(const ItemName& item) {
    return item.isFreeform() ? "----:" + item.mean + ":" + item.name : latin1ToUtf8(item.code);
}

std::optional<std::string> queueRequest(const TagRequest& request, zelmp4_file* file) {
    Queue queue{file, std::nullopt};
    if (request.hasLayerEdits() || request.writesKey("genre")) {
        queueRemovals(request, queue);
    }
    queueItems(request.copiedItems, queue);
    queueExportsKeys(request, queue);
    queueChapters(request, queue);
    queueItems(request.itemEdits, queue);
    return queue.refused;
}

}  // namespace zel::tool
