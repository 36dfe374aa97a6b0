// The calls that read: tracks, items, typed values, covers, chapters, layout.
#include "zelmp4/caller_struct.h"
#include "zelmp4/edit_apply.h"
#include "zelmp4/item_values.h"
#include "zelmp4/out_buffer.h"
#include "zelmp4/snapshot_read.h"

using zel::api::Needs;
using zel::api::runCall;

namespace {

// The item list and the item that key names, for the typed getters.
int findKeyed(zelmp4_file& file, const char* key, const zel::api::ItemValueRecord*& first,
              const zel::api::ItemRecord** item = nullptr) {
    // The outputs are written just before ZELMP4_OK is returned. They point into the item list
    // that readItems handed out, so they are for use within the same call, and a getter copies
    // what it gives to the caller.
    zel::api::ItemTarget target;
    if (!zel::api::parseItemKey(key, target))
        return key == nullptr ? ZELMP4_MISUSE : ZELMP4_INVALID;
    const std::vector<zel::api::ItemRecord>* items = nullptr;
    if (const int status = zel::api::readItems(file, items))
        return status;
    const zel::api::ItemRecord* found = zel::api::findItem(*items, target);
    // An item without values counts as not found, which also makes the front() below valid.
    if (found == nullptr || found->values.empty())
        return ZELMP4_NOT_FOUND;
    // The typed getters see the first value alone: of three artists under one key they give the
    // first. zelmp4_item_get shows the rest.
    first = &found->values.front();
    if (item != nullptr)
        *item = found;
    return ZELMP4_OK;
}

// Packs an item into one block: the struct, its array of values, then the texts and bytes they
// point to. The work has two passes, first reserving room for each piece, then allocating and
// writing, so a piece added to one pass must be added to the other.
zelmp4_item* itemBlock(const zel::api::ItemRecord& item) {
    const std::string key = zel::api::itemKeyText(item.code, item.freeform ? &item.mean : nullptr,
                                                  item.freeform ? &item.name : nullptr);
    // The fixed part covers the struct and the array, so an item with two values takes
    // sizeof(zelmp4_item) plus twice sizeof(zelmp4_value) before any text.
    zel::api::BlockWriter writer(sizeof(zelmp4_item) + item.values.size() * sizeof(zelmp4_value));
    writer.reserveText(key);
    if (item.freeform) {
        writer.reserveText(item.mean);
        writer.reserveText(item.name);
    }
    // The last reservation; the size of the block is settled once allocate is called on the next
    // line.
    for (const zel::api::ItemValueRecord& value : item.values) writer.reserveBytes(value.bytes.size());
    auto* out = static_cast<zelmp4_item*>(writer.allocate());
    // The array begins right behind the struct, in the room counted in the writer's fixed part.
    auto* values = reinterpret_cast<zelmp4_value*>(out + 1);
    out->size = sizeof(zelmp4_item);
    // The code is split high byte first, so 0x74726B6E gives 74 72 6B 6E, the letters of `trkn` in
    // reading order on any machine.
    for (int i = 0; i < 4; ++i) out->code_bytes[i] = uint8_t(item.code >> (24 - 8 * i));
    out->key = writer.putText(key);
    if (item.freeform) {
        out->mean = writer.putText(item.mean);
        out->name = writer.putText(item.name);
    }
    out->value_count = uint32_t(item.values.size());
    out->body_size = item.bodySize;
    // Without values the pointer is null, not an address just behind the struct where no array
    // lies.
    out->values = item.values.empty() ? nullptr : values;
    for (size_t i = 0; i < item.values.size(); ++i) {
        const zel::api::ItemValueRecord& value = item.values[i];
        values[i].type = value.type;
        values[i].locale = value.locale;
        // An empty value keeps its place in the array, with size 0 and null data, so value_count
        // matches the item's list.
        values[i].data_size = value.bytes.size();
        values[i].data =
            value.bytes.empty() ? nullptr : writer.putBytes(value.bytes.data(), value.bytes.size());
    }
    return out;
}

// Packs a chapter and its title into one block, in the same reserve, allocate and write order as
// itemBlock.
zelmp4_chapter* chapterBlock(const zel::api::ChapterRecord& chapter) {
    zel::api::BlockWriter writer(sizeof(zelmp4_chapter));
    writer.reserveText(chapter.title);
    auto* out = static_cast<zelmp4_chapter*>(writer.allocate());
    out->size = sizeof(zelmp4_chapter);
    out->start_ms = chapter.startMs;
    out->duration_ms = chapter.durationMs;
    out->title = writer.putText(chapter.title);
    out->title_length = chapter.title.size();
    return out;
}

// Reading takes exactly one of these three values. The edit calls are looser: they also accept the
// two forms combined as bits.
bool isChapterKind(int kind) {
    return kind == ZELMP4_CHAPTERS_ANY || kind == ZELMP4_CHAPTERS_QT || kind == ZELMP4_CHAPTERS_NERO;
}

}  // namespace

extern "C" {

// The count is set to 0 before the tracks are read, so a failed read leaves 0 and not an old
// value. The other count calls do the same.
ZELMP4_API int ZELMP4_CCONV zelmp4_track_count(zelmp4_file* file, size_t* count) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (count == nullptr)
            return int(ZELMP4_MISUSE);
        *count = 0;
        const std::vector<zelmp4_track>* tracks = nullptr;
        if (const int status = zel::api::readTracks(f, tracks))
            return status;
        *count = tracks->size();
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_track_get(zelmp4_file* file, size_t index, zelmp4_track* track) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        const std::vector<zelmp4_track>* tracks = nullptr;
        if (track == nullptr)
            return int(ZELMP4_MISUSE);
        if (const int status = zel::api::readTracks(f, tracks))
            return status;
        // Indexes run from 0 to the count less one; the first index past the end gives
        // ZELMP4_NOT_FOUND, so a caller can also loop until it sees that.
        if (index >= tracks->size())
            return int(ZELMP4_NOT_FOUND);
        return zel::api::copyToCaller((*tracks)[index], track);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_item_count(zelmp4_file* file, size_t* count) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (count == nullptr)
            return int(ZELMP4_MISUSE);
        *count = 0;
        const std::vector<zel::api::ItemRecord>* items = nullptr;
        if (const int status = zel::api::readItems(f, items))
            return status;
        *count = items->size();
        return int(ZELMP4_OK);
    });
}

// The index runs over the same list that zelmp4_item_count measures. The pointer is cleared before
// anything can fail, so it is null unless a block was made.
ZELMP4_API int ZELMP4_CCONV zelmp4_item_get(zelmp4_file* file, size_t index, zelmp4_item** item) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (item == nullptr)
            return int(ZELMP4_MISUSE);
        *item = nullptr;
        const std::vector<zel::api::ItemRecord>* items = nullptr;
        if (const int status = zel::api::readItems(f, items))
            return status;
        if (index >= items->size())
            return int(ZELMP4_NOT_FOUND);
        *item = itemBlock((*items)[index]);
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_get_text(zelmp4_file* file, const char* key, char** text, size_t* length) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (text == nullptr)
            return int(ZELMP4_MISUSE);
        *text = nullptr;
        // The length is optional. It is cleared together with the text and set last, so the two
        // agree on every failure.
        if (length != nullptr)
            *length = 0;
        const zel::api::ItemValueRecord* value = nullptr;
        if (const int status = findKeyed(f, key, value))
            return status;
        std::string decoded;
        // Two failures stay distinct: ZELMP4_NOT_FOUND when there is no value under the key,
        // ZELMP4_INVALID when there is one that does not read as text.
        if (!zel::api::textOf(*value, decoded))
            return int(ZELMP4_INVALID);
        *text = zel::api::copyOut(decoded.data(), decoded.size());
        if (length != nullptr)
            *length = decoded.size();
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_get_integer(zelmp4_file* file, const char* key, int64_t* value) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (value == nullptr)
            return int(ZELMP4_MISUSE);
        *value = 0;
        const zel::api::ItemValueRecord* first = nullptr;
        if (const int status = findKeyed(f, key, first))
            return status;
        // The result goes straight into the caller's variable, which was set to 0 above. A value
        // that is no integer gives ZELMP4_INVALID, so 0 counts as a real value just with
        // ZELMP4_OK.
        return zel::api::integerOf(*first, *value) ? int(ZELMP4_OK) : int(ZELMP4_INVALID);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_get_pair(zelmp4_file* file, const char* key, uint32_t* number,
                                            uint32_t* total) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        // Both outputs are required, unlike the optional length of zelmp4_get_text.
        if (number == nullptr || total == nullptr)
            return int(ZELMP4_MISUSE);
        *number = *total = 0;
        const zel::api::ItemValueRecord* first = nullptr;
        if (const int status = findKeyed(f, key, first))
            return status;
        return zel::api::pairOf(*first, *number, *total) ? int(ZELMP4_OK) : int(ZELMP4_INVALID);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_get_bool(zelmp4_file* file, const char* key, int* value) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (value == nullptr)
            return int(ZELMP4_MISUSE);
        *value = 0;
        const zel::api::ItemValueRecord* first = nullptr;
        if (const int status = findKeyed(f, key, first))
            return status;
        // The number is read at full width and then reduced to 0 or 1, so a stored 2 reads as 1
        // and no high bits are lost in an int.
        int64_t number = 0;
        if (!zel::api::integerOf(*first, number))
            return int(ZELMP4_INVALID);
        *value = number != 0;
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_get_genre(zelmp4_file* file, char** genre) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (genre == nullptr)
            return int(ZELMP4_MISUSE);
        *genre = nullptr;
        const std::vector<zel::api::ItemRecord>* items = nullptr;
        if (const int status = zel::api::readItems(f, items))
            return status;
        std::string name;
        // The whole item list is searched, not one key, and any failure to get a name from it is
        // ZELMP4_NOT_FOUND.
        if (!zel::api::genreOf(*items, name))
            return int(ZELMP4_NOT_FOUND);
        *genre = zel::api::copyOut(name.data(), name.size());
        return int(ZELMP4_OK);
    });
}

// Counts images, not items: each value that coverValues returns is one cover, with the index
// zelmp4_cover_get expects.
ZELMP4_API int ZELMP4_CCONV zelmp4_cover_count(zelmp4_file* file, size_t* count) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (count == nullptr)
            return int(ZELMP4_MISUSE);
        *count = 0;
        const std::vector<zel::api::ItemRecord>* items = nullptr;
        if (const int status = zel::api::readItems(f, items))
            return status;
        *count = zel::api::coverValues(*items).size();
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_cover_get(zelmp4_file* file, size_t index, void** data, size_t* size,
                                             int* format) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (data == nullptr || size == nullptr)
            return int(ZELMP4_MISUSE);
        *data = nullptr;
        *size = 0;
        if (format != nullptr)
            *format = 0;
        const std::vector<zel::api::ItemRecord>* items = nullptr;
        if (const int status = zel::api::readItems(f, items))
            return status;
        const std::vector<const zel::api::ItemValueRecord*> covers = zel::api::coverValues(*items);
        if (index >= covers.size())
            return int(ZELMP4_NOT_FOUND);
        // The local list holds pointers to values owned by the item list, so the image is copied
        // out for the caller below.
        const zel::api::ItemValueRecord& cover = *covers[index];
        *data = zel::api::copyOut(cover.bytes.data(), cover.bytes.size());
        *size = cover.bytes.size();
        // The format is the type number stored with the image; the bytes are not examined here.
        if (format != nullptr)
            *format = int(cover.type);
        return int(ZELMP4_OK);
    });
}

// Both outputs are cleared before the kind is checked, so even a refused kind leaves them at 0.
// The found argument may be null.
ZELMP4_API int ZELMP4_CCONV zelmp4_chapter_count(zelmp4_file* file, int kind, size_t* count, int* found) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (count == nullptr)
            return int(ZELMP4_MISUSE);
        *count = 0;
        if (found != nullptr)
            *found = 0;
        if (!isChapterKind(kind))
            return int(ZELMP4_INVALID);
        const zel::api::ChapterSnapshot* chapters = nullptr;
        if (const int status = zel::api::readChapters(f, kind, chapters))
            return status;
        *count = chapters->chapters.size();
        if (found != nullptr)
            *found = chapters->found;
        return int(ZELMP4_OK);
    });
}

// The index belongs to the list of the given kind, so a caller should pass the same kind here as
// to zelmp4_chapter_count.
ZELMP4_API int ZELMP4_CCONV zelmp4_chapter_get(zelmp4_file* file, int kind, size_t index,
                                               zelmp4_chapter** chapter) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (chapter == nullptr)
            return int(ZELMP4_MISUSE);
        *chapter = nullptr;
        if (!isChapterKind(kind))
            return int(ZELMP4_INVALID);
        const zel::api::ChapterSnapshot* chapters = nullptr;
        if (const int status = zel::api::readChapters(f, kind, chapters))
            return status;
        if (index >= chapters->chapters.size())
            return int(ZELMP4_NOT_FOUND);
        *chapter = chapterBlock(chapters->chapters[index]);
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_layout_get(zelmp4_file* file, zelmp4_layout* layout) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (layout == nullptr)
            return int(ZELMP4_MISUSE);
        // readLayout returns no status, so the result of the call is that of the copy.
        return zel::api::copyToCaller(zel::api::readLayout(f), layout);
    });
}

// Gives the time that zelmp4_set_chapters measures a list against: a first start at or past it,
// unless 0, is refused there.
ZELMP4_API int ZELMP4_CCONV zelmp4_chapters_end(zelmp4_file* file, uint64_t* end_ms) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (end_ms == nullptr)
            return int(ZELMP4_MISUSE);
        *end_ms = zel::api::chaptersEndMs(f);
        // The end is already written at this point, so it stays set even when the call then
        // returns an error.
        const std::vector<zelmp4_track>* tracks = nullptr;
        if (const int status = zel::api::readTracks(f, tracks))
            return status;
        // One audio or video track is enough. A file with neither still gets its end value, but
        // with ZELMP4_NOT_FOUND to say that no such track stands behind it.
        for (const zelmp4_track& track : *tracks) {
            if (track.kind == ZELMP4_TRACK_AUDIO || track.kind == ZELMP4_TRACK_VIDEO)
                return int(ZELMP4_OK);
        }
        return int(ZELMP4_NOT_FOUND);
    });
}

}  // extern "C"
