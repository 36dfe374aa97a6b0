// The calls that queue edits. Each checks its arguments whole before it
// queues anything, so a refused call leaves the queue as it was.
#include <cstring>

#include "mp4/boxes/four_cc.h"
#include "zelmp4/edit_apply.h"
#include "zelmp4/item_values.h"
#include "zelmp4/snapshot_read.h"

using zel::api::Edit;
using zel::api::EditKind;
using zel::api::ItemData;
using zel::api::Needs;
using zel::api::runCall;

namespace {

// The largest type number that zelmp4_set_data and zelmp4_set_values take, 24 bits wide: 0xFFFFFF
// passes and 0x1000000 is refused with ZELMP4_INVALID.
constexpr uint32_t kMaxDataType = 0xFFFFFF;

// The last step of every item setter. It checks the key and nothing else, so a caller must have
// checked the number, type and size of the values first. The values come in by move, and a refusal
// simply drops them.
int queueItem(zelmp4_file& file, const char* key, std::vector<ItemData> values) {
    Edit edit;
    edit.kind = EditKind::setItem;
    // The target is filled inside a local edit, so a key that fails halfway leaves no trace in the
    // queue. A null key counts as misuse of the call, any other bad key as an invalid value.
    if (!zel::api::parseItemKey(key, edit.target))
        return key == nullptr ? ZELMP4_MISUSE : ZELMP4_INVALID;
    edit.values = std::move(values);
    file.edits.push_back(std::move(edit));
    return ZELMP4_OK;
}

// A text value: checked, then copied without its NUL.
int textValue(const char* text, ItemData& value) {
    // The order matters: null is ruled out before strlen reads the text, and the size is bounded
    // before the UTF-8 check walks over it.
    if (text == nullptr)
        return ZELMP4_MISUSE;
    const size_t length = std::strlen(text);
    if (length > zel::api::kMaxValueBytes)
        return ZELMP4_TOO_BIG;
    if (!zel::api::isUtf8(text, length))
        return ZELMP4_INVALID;
    value.type = ZELMP4_TYPE_UTF8;
    value.bytes.assign(text, text + length);
    return ZELMP4_OK;
}

// Serves both zelmp4_set_cover and zelmp4_add_cover, which differ just in the kind they pass. The
// image is copied into the edit, so the caller may release its buffer as soon as the call returns.
int queueCover(zelmp4_file& file, EditKind kind, const void* data, size_t size, int format) {
    if (data == nullptr)
        return ZELMP4_MISUSE;
    if (size == 0)
        return ZELMP4_INVALID;
    if (size > zel::api::kMaxValueBytes)
        return ZELMP4_TOO_BIG;
    if (format != 0 && format != ZELMP4_TYPE_JPEG && format != ZELMP4_TYPE_PNG && format != ZELMP4_TYPE_BMP &&
        format != ZELMP4_TYPE_GIF)
        return ZELMP4_INVALID;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Edit edit;
    edit.kind = kind;
    // Format 0 asks imageFormat to tell the type from the bytes. Any other format is stored as the
    // caller gave it, without a look at the bytes.
    edit.values.push_back({format != 0 ? uint32_t(format) : zel::api::imageFormat(bytes, size),
                           std::vector<uint8_t>(bytes, bytes + size)});
    file.edits.push_back(std::move(edit));
    return ZELMP4_OK;
}

// Any of the two forms, alone or together.
int chapterKinds(int kinds) {
    // This value is matched whole before the bit test below, so it stands for both forms whatever
    // its own bits are.
    if (kinds == ZELMP4_CHAPTERS_ANY)
        return ZELMP4_CHAPTERS_QT | ZELMP4_CHAPTERS_NERO;
    const int both = ZELMP4_CHAPTERS_QT | ZELMP4_CHAPTERS_NERO;
    // A result of 0 means refusal and never a set of forms, so the caller has one value to test.
    // Any bit outside the two forms refuses the whole argument, even when a valid bit is set
    // beside it.
    return kinds != 0 && (kinds & ~both) == 0 ? kinds : 0;
}

// Queues a whole chapter list as one edit. A count of 0 is valid and queues an empty list, which
// is how zelmp4_remove_chapters works; the two arrays may then be null.
int queueChapters(zelmp4_file& file, int kinds, const char* const* titles, const uint64_t* starts,
                  size_t count) {
    const int forms = chapterKinds(kinds);
    if (forms == 0)
        return ZELMP4_INVALID;
    if (count > 0 && (titles == nullptr || starts == nullptr))
        return ZELMP4_MISUSE;
    // The count is bounded before the reserve below, so an absurd count costs no allocation.
    if (count > zel::api::kMaxChapters)
        return ZELMP4_TOO_BIG;
    Edit edit;
    edit.kind = EditKind::setChapters;
    // Both forms at once are MP4ChapterTypeAny for the layer.
    edit.chapterKinds = forms == (ZELMP4_CHAPTERS_QT | ZELMP4_CHAPTERS_NERO) ? int(MP4ChapterTypeAny) : forms;
    edit.chapters.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (titles[i] == nullptr)
            return ZELMP4_MISUSE;
        const size_t length = std::strlen(titles[i]);
        if (length > zel::api::kMaxChapterTitle)
            return ZELMP4_TOO_BIG;
        // Starts may repeat but not go back: 0, 5000, 5000 passes, while 0, 5000, 4000 is refused
        // at the third entry. The i > 0 test keeps the first entry from reading before the array.
        if (!zel::api::isUtf8(titles[i], length) || (i > 0 && starts[i] < starts[i - 1]))
            return ZELMP4_INVALID;
        edit.chapters.push_back({std::string(titles[i], length), starts[i]});
    }
    // A list none of which a player reaches is no list.
    if (count > 0 && starts[0] >= zel::api::chaptersEndMs(file) && starts[0] > 0)
        return ZELMP4_INVALID;
    // Since starts never go back, the first one speaks for the whole list: with an end of 60000
    // ms, a first start of 60000 is refused and 59999 passes, whatever follows it. A first start
    // of 0 passes even when the end is 0.
    file.edits.push_back(std::move(edit));
    return ZELMP4_OK;
}

}  // namespace

extern "C" {

ZELMP4_API int ZELMP4_CCONV zelmp4_set_text(zelmp4_file* file, const char* key, const char* text) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        std::vector<ItemData> values(1);
        // The text is judged before the key, so a text that is too long gives ZELMP4_TOO_BIG even
        // when the key is bad too.
        if (const int status = textValue(text, values[0]))
            return status;
        return queueItem(f, key, std::move(values));
    });
}

// Queues several texts as the values of one item, in the order given, in a single edit. One bad
// text refuses them all.
ZELMP4_API int ZELMP4_CCONV zelmp4_set_texts(zelmp4_file* file, const char* key, const char* const* texts,
                                             size_t count) {
    // The int casts on the constants give every return in the lambda the same type, which the
    // deduction of its return type needs.
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        if (texts == nullptr || count == 0)
            return int(ZELMP4_MISUSE);
        std::vector<ItemData> values(count);
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            if (const int status = textValue(texts[i], values[i]))
                return status;
            // The limit holds for the sum as well as for each text. Before this addition both
            // sides are within the limit, so the sum stays below twice that and is refused at once
            // if it is over.
            total += values[i].bytes.size();
            if (total > zel::api::kMaxValueBytes)
                return int(ZELMP4_TOO_BIG);
        }
        return queueItem(f, key, std::move(values));
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_integer(zelmp4_file* file, const char* key, int64_t value) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        // The key is parsed here as well as in queueItem, because the item's code decides both the
        // type and the byte width of the value.
        zel::api::ItemTarget target;
        if (!zel::api::parseItemKey(key, target))
            return key == nullptr ? int(ZELMP4_MISUSE) : int(ZELMP4_INVALID);
        std::vector<ItemData> values(1);
        // `gnre` is the one integer item of type 0.
        values[0].type = target.code == zel::mp4::fourCc("gnre") ? ZELMP4_TYPE_IMPLICIT : ZELMP4_TYPE_INTEGER;
        // A value that does not fit the item's width is refused, not cut short.
        if (!zel::api::encodeInteger(value, zel::api::integerWidth(target.code), values[0].bytes))
            return int(ZELMP4_TOO_BIG);
        return queueItem(f, key, std::move(values));
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_pair(zelmp4_file* file, const char* key, uint32_t number,
                                            uint32_t total) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        zel::api::ItemTarget target;
        if (!zel::api::parseItemKey(key, target))
            return key == nullptr ? int(ZELMP4_MISUSE) : int(ZELMP4_INVALID);
        const bool track = target.code == zel::mp4::fourCc("trkn");
        if (!track && target.code != zel::mp4::fourCc("disk"))
            return int(ZELMP4_INVALID);
        // Each number has two bytes in the value: 65535 passes and 65536 is too big. Zero is
        // accepted for either.
        if (number > 0xFFFF || total > 0xFFFF)
            return int(ZELMP4_TOO_BIG);
        std::vector<ItemData> values(1);
        values[0].type = ZELMP4_TYPE_IMPLICIT;
        // `trkn` ends with two more zero bytes than `disk`.
        values[0].bytes.assign(track ? 8 : 6, 0);
        // High byte first, after two zero bytes. Track 3 of 12 becomes 00 00 00 03 00 0C 00 00;
        // disk 1 of 2 becomes 00 00 00 01 00 02.
        values[0].bytes[2] = uint8_t(number >> 8);
        values[0].bytes[3] = uint8_t(number);
        values[0].bytes[4] = uint8_t(total >> 8);
        values[0].bytes[5] = uint8_t(total);
        return queueItem(f, key, std::move(values));
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_bool(zelmp4_file* file, const char* key, int value) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        // The comparison comes before the narrowing: 256 is stored as 1, where a plain cast to one
        // byte would give 0.
        return queueItem(f, key, {ItemData{ZELMP4_TYPE_INTEGER, {uint8_t(value != 0)}}});
    });
}

// Queues two edits, the text genre and the removal of `gnre`, so that a numeric genre does not
// stay beside the new text. zelmp4_pending therefore grows by two.
ZELMP4_API int ZELMP4_CCONV zelmp4_set_genre(zelmp4_file* file, const char* genre) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        std::vector<ItemData> values(1);
        if (const int status = textValue(genre, values[0]))
            return status;
        // The key starts with the single byte 0xA9, not with the two-byte UTF-8 form of that sign.
        // The escape ends at the g, which is no hex digit.
        queueItem(f, "\xA9gen", std::move(values));
        Edit removal;
        removal.kind = EditKind::removeItem;
        removal.target.code = zel::mp4::fourCc("gnre");
        f.edits.push_back(std::move(removal));
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_data(zelmp4_file* file, const char* key, uint32_t type,
                                            const void* data, size_t size) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        if (data == nullptr && size > 0)
            return int(ZELMP4_MISUSE);
        if (type > kMaxDataType)
            return int(ZELMP4_INVALID);
        if (size > zel::api::kMaxValueBytes)
            return int(ZELMP4_TOO_BIG);
        // With null data the size is 0 here, so the range is empty and the item gets a value
        // without bytes.
        const auto* bytes = static_cast<const uint8_t*>(data);
        return queueItem(f, key, {ItemData{type, std::vector<uint8_t>(bytes, bytes + size)}});
    });
}

// Takes the type and the bytes of each value; its locale plays no part.
ZELMP4_API int ZELMP4_CCONV zelmp4_set_values(zelmp4_file* file, const char* key, const zelmp4_value* values,
                                              size_t count) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        if (values == nullptr || count == 0)
            return int(ZELMP4_MISUSE);
        std::vector<ItemData> data(count);
        uint64_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            if (values[i].data == nullptr && values[i].data_size > 0)
                return int(ZELMP4_MISUSE);
            if (values[i].type > kMaxDataType)
                return int(ZELMP4_INVALID);
            total += values[i].data_size;
            // The value's own size is tested beside the total because the addition can wrap: 10
            // plus 2^64 - 5 gives a total of 5, but the size alone is already over the limit.
            if (values[i].data_size > zel::api::kMaxValueBytes || total > zel::api::kMaxValueBytes)
                return int(ZELMP4_TOO_BIG);
            data[i].type = values[i].type;
            data[i].bytes.assign(values[i].data, values[i].data + values[i].data_size);
        }
        return queueItem(f, key, std::move(data));
    });
}

// Only the form of the key is checked; whether the file has such an item is not looked up here.
ZELMP4_API int ZELMP4_CCONV zelmp4_remove(zelmp4_file* file, const char* key) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        Edit edit;
        edit.kind = EditKind::removeItem;
        if (!zel::api::parseItemKey(key, edit.target))
            return key == nullptr ? int(ZELMP4_MISUSE) : int(ZELMP4_INVALID);
        f.edits.push_back(std::move(edit));
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_remove_all(zelmp4_file* file) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        Edit edit;
        // This joins the queue behind the earlier edits and does not clear them; zelmp4_discard
        // does that.
        edit.kind = EditKind::removeAll;
        f.edits.push_back(std::move(edit));
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_cover(zelmp4_file* file, const void* data, size_t size, int format) {
    return runCall(file, Needs::editableFile,
                   [&](zelmp4_file& f) { return queueCover(f, EditKind::setCover, data, size, format); });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_add_cover(zelmp4_file* file, const void* data, size_t size, int format) {
    return runCall(file, Needs::editableFile,
                   [&](zelmp4_file& f) { return queueCover(f, EditKind::addCover, data, size, format); });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_remove_cover(zelmp4_file* file, size_t index) {
    return runCall(file, Needs::editableFile, [&](zelmp4_file& f) {
        Edit edit;
        edit.kind = EditKind::removeCover;
        // The index is stored as given, without comparing it with the number of covers.
        edit.index = index;
        f.edits.push_back(std::move(edit));
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_set_chapters(zelmp4_file* file, int kinds, const char* const* titles,
                                                const uint64_t* starts_ms, size_t count) {
    return runCall(file, Needs::editableFile,
                   [&](zelmp4_file& f) { return queueChapters(f, kinds, titles, starts_ms, count); });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_remove_chapters(zelmp4_file* file, int kinds) {
    return runCall(file, Needs::editableFile,
                   [&](zelmp4_file& f) { return queueChapters(f, kinds, nullptr, nullptr, 0); });
}

// Counts queued edits, not items touched: two texts set for the same key count as two. An open
// file is enough here, as for zelmp4_discard.
ZELMP4_API int ZELMP4_CCONV zelmp4_pending(zelmp4_file* file, size_t* count) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        if (count == nullptr)
            return int(ZELMP4_MISUSE);
        *count = f.edits.size();
        return int(ZELMP4_OK);
    });
}

ZELMP4_API int ZELMP4_CCONV zelmp4_discard(zelmp4_file* file) {
    return runCall(file, Needs::openFile, [&](zelmp4_file& f) {
        f.edits.clear();
        return int(ZELMP4_OK);
    });
}

}  // extern "C"
