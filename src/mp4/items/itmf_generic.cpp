// The generic item calls: every item of the list as code, meaning, name and
// `data` values, and items added or taken out in the handle's memory, which
// the save at MP4Close writes as it writes every other change.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mp4/boxes/big_endian.h"
#include "mp4/items/item_codec.h"
#include "mp4/items/item_list.h"
#include "mp4/mp4_file.h"
#include "mp4/payload_on_disk.h"

namespace zel::mp4 {
namespace {

// Which box of the list an item came from: its bytes as they stood. An
// index would name another box once the list changed; equal bytes are the
// same item for every purpose a caller has.
struct ItemIdentity {
    // The whole serialised box, as MP4ItmfRemoveItem serialises each candidate to compare.
    std::vector<uint8_t> bytes;
};

// The source needs no NUL of its own; the copy gets one. Null when memory runs out.
char* copyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char* copyPart(const Box& item, FourCc type) {
    const PayloadBytes* part = freeformPart(item, type);
    if (!part)
        return nullptr;
    return copyText(reinterpret_cast<const char*>(part->data()) + kFreeformPartHeader,
                    part->size() - kFreeformPartHeader);
}

// The item's own parts; *item is zeroed first and whole or empty after.
void releaseParts(MP4ItmfItem& item) {
    // The handle was made with new and the other parts with malloc or calloc, so each goes back
    // its own way.
    delete static_cast<ItemIdentity*>(item.__handle);
    std::free(item.code);
    std::free(item.mean);
    std::free(item.name);
    for (uint32_t i = 0; item.dataList.elements && i < item.dataList.size; ++i)
        std::free(item.dataList.elements[i].value);
    std::free(item.dataList.elements);
    // Clearing the pointers keeps a second release from freeing them again.
    item = MP4ItmfItem{};
}

// Copies one box into item. Each allocation is stored in item as soon as it is made, so after
// false or an exception the caller can release a half-filled item with releaseParts.
bool fillItem(const Box& box, MP4ItmfItem& item) {
    item = MP4ItmfItem{};
    const std::string code = fourCcText(box.type);
    item.code = copyText(code.data(), code.size());
    if (!item.code)
        return false;
    if (box.type == kFreeformCode) {
        item.mean = copyPart(box, fourCc("mean"));
        item.name = copyPart(box, fourCc("name"));
    }
    std::vector<DataView> values;
    std::vector<uint32_t> locales;
    for (size_t i = 0; box.isContainer && i < box.children.size(); ++i) {
        DataView data;
        // valueSize has 32 bits, so a larger value is left out rather than cut short.
        if (readDataBox(box.children[i], data) && data.size <= UINT32_MAX) {
            values.push_back(data);
            // The locale is bytes 4 to 7 of the body; readDataBox has just made sure that all 8
            // header bytes are there.
            locales.push_back(readU32(box.children[i].payload.data() + 4));
        }
    }
    auto* identity = new (std::nothrow) ItemIdentity;
    if (!identity)
        return false;
    // Stored before appendTo fills it: if that throws, the identity already belongs to the item
    // and is freed with it.
    item.__handle = identity;
    box.appendTo(identity->bytes);
    if (values.empty())
        return true;
    // Zeroed, so that values not yet allocated are null when a failure releases the whole array.
    item.dataList.elements = static_cast<MP4ItmfData*>(std::calloc(values.size(), sizeof(MP4ItmfData)));
    if (!item.dataList.elements)
        return false;
    item.dataList.size = uint32_t(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        MP4ItmfData& data = item.dataList.elements[i];
        // The type field holds 24 bits; MP4ItmfBasicType holds none past 255.
        data.typeCode = values[i].type <= MP4_ITMF_BT_UNDEFINED ? MP4ItmfBasicType(values[i].type)
                                                                : MP4_ITMF_BT_UNDEFINED;
        data.locale = locales[i];
        data.valueSize = uint32_t(values[i].size);
        // At least 1 byte is asked for, because malloc(0) may return null, which here has to mean
        // failure.
        data.value = static_cast<uint8_t*>(std::malloc(values[i].size ? values[i].size : 1));
        if (!data.value)
            return false;
        if (values[i].size)
            std::memcpy(data.value, values[i].bytes, values[i].size);
    }
    return true;
}

// Shared by the three MP4ItmfGet calls, which differ only in selects. No match gives a list of
// size 0; null means a bad handle or a failure. Every failure after the list is allocated throws,
// so the catch below is the one place that frees it.
template <typename Selects>
MP4ItmfItemList* listItems(MP4FileHandle hFile, Selects selects) {
    Mp4File* file = fileFromHandle(hFile);
    if (!file)
        return nullptr;
    auto* list = static_cast<MP4ItmfItemList*>(std::calloc(1, sizeof(MP4ItmfItemList)));
    if (!list)
        return nullptr;
    try {
        Box* ilst = findItemList(file->moov);
        std::vector<const Box*> chosen;
        for (size_t i = 0; ilst && i < ilst->children.size(); ++i) {
            Box& item = ilst->children[i];
            // Filtering comes before loading, so the big values of items not asked for are not
            // read from disk.
            if (!selects(item))
                continue;
            // A read-only open left big values (covers) in the file.
            if (item.isContainer && !loadChildPayloads(*file, item))
                throw std::bad_alloc();
            // The pointers stay good because items are loaded in place and the list neither grows
            // nor shrinks here.
            chosen.push_back(&item);
        }
        if (chosen.size() > UINT32_MAX)
            throw std::bad_alloc();
        if (!chosen.empty()) {
            list->elements = static_cast<MP4ItmfItem*>(std::calloc(chosen.size(), sizeof(MP4ItmfItem)));
            if (!list->elements)
                throw std::bad_alloc();
            // Set before the items are filled, so that MP4ItmfItemListFree reaches the filled ones
            // after a failure; the rest are still zero.
            list->size = uint32_t(chosen.size());
            for (size_t i = 0; i < chosen.size(); ++i) {
                if (!fillItem(*chosen[i], list->elements[i]))
                    throw std::bad_alloc();
            }
        }
        return list;
    } catch (...) {
        MP4ItmfItemListFree(list);
        return nullptr;
    }
}

// The lengths are compared first, which keeps memcmp inside both texts. The part's text has no NUL
// to stop at.
bool partEquals(const Box& item, FourCc type, const char* text) {
    const PayloadBytes* part = freeformPart(item, type);
    return part && part->size() - kFreeformPartHeader == std::strlen(text) &&
           std::memcmp(part->data() + kFreeformPartHeader, text, part->size() - kFreeformPartHeader) == 0;
}

// Counts bytes, not characters: "\251nam" is 4 bytes and passes, while the same code with © in
// UTF-8 is 5 and fails.
bool isCode(const char* code) {
    return code && std::strlen(code) == 4;
}

// Reads four bytes unchecked, so isCode must have accepted the code before.
FourCc codeOf(const char* code) {
    return (FourCc(uint8_t(code[0])) << 24) | (FourCc(uint8_t(code[1])) << 16) |
           (FourCc(uint8_t(code[2])) << 8) | FourCc(uint8_t(code[3]));
}

// Zero version and flags, then the text without its NUL; freeformPart reads the same layout.
Box freeformPartBox(FourCc type, const char* text) {
    PayloadBytes body(kFreeformPartHeader, 0);
    body.insert(body.end(), text, text + std::strlen(text));
    return Box::leaf(type, std::move(body));
}

// Checks nothing itself: MP4ItmfAddItem has made sure of the code, of mean and name for a freeform
// item, and of the element array.
Box makeItemBox(const MP4ItmfItem& item) {
    const FourCc code = codeOf(item.code);
    Box box = Box::container(code);
    if (code == kFreeformCode) {
        box.children.push_back(freeformPartBox(fourCc("mean"), item.mean));
        box.children.push_back(freeformPartBox(fourCc("name"), item.name));
    }
    for (uint32_t i = 0; i < item.dataList.size; ++i) {
        const MP4ItmfData& data = item.dataList.elements[i];
        std::vector<uint8_t> body;
        appendU32(body, uint32_t(data.typeCode) & 0xFFFFFF);
        appendU32(body, data.locale);
        // An element without a value still becomes a `data` box, whose body is just the 8 bytes of
        // type and locale.
        if (data.value && data.valueSize)
            body.insert(body.end(), data.value, data.value + data.valueSize);
        box.children.push_back(Box::leaf(kDataBoxType, std::move(body)));
    }
    return box;
}

}  // namespace
}  // namespace zel::mp4

extern "C" {

// Gives a zeroed item for the caller to fill. Whatever is put into mean, name or a value must come
// from malloc, since MP4ItmfItemFree passes it to free.
MP4ItmfItem* MP4ItmfItemAlloc(const char* code, uint32_t numData) {
    using namespace zel::mp4;
    auto* item = static_cast<MP4ItmfItem*>(std::calloc(1, sizeof(MP4ItmfItem)));
    if (!item)
        return nullptr;
    item->code = code ? copyText(code, std::strlen(code)) : nullptr;
    if (numData > 0) {
        item->dataList.elements = static_cast<MP4ItmfData*>(std::calloc(numData, sizeof(MP4ItmfData)));
        // The size follows the allocation, so it never promises elements that are not there.
        item->dataList.size = item->dataList.elements ? numData : 0;
    }
    if ((code && !item->code) || (numData > 0 && !item->dataList.elements)) {
        MP4ItmfItemFree(item);
        return nullptr;
    }
    return item;
}

// For items from MP4ItmfItemAlloc only. An item inside a list is part of the list's array and goes
// with MP4ItmfItemListFree.
void MP4ItmfItemFree(MP4ItmfItem* item) {
    if (!item)
        return;
    zel::mp4::releaseParts(*item);
    std::free(item);
}

// Also takes a list that listItems gave up on halfway, with elements still null or partly filled.
void MP4ItmfItemListFree(MP4ItmfItemList* itemList) {
    if (!itemList)
        return;
    for (uint32_t i = 0; itemList->elements && i < itemList->size; ++i)
        zel::mp4::releaseParts(itemList->elements[i]);
    std::free(itemList->elements);
    std::free(itemList);
}

MP4ItmfItemList* MP4ItmfGetItems(MP4FileHandle hFile) {
    return zel::mp4::listItems(hFile, [](const zel::mp4::Box&) { return true; });
}

MP4ItmfItemList* MP4ItmfGetItemsByCode(MP4FileHandle hFile, const char* code) {
    using namespace zel::mp4;
    // A malformed code gives null, whereas a valid code that no item has gives an empty list.
    if (!isCode(code))
        return nullptr;
    const FourCc wanted = codeOf(code);
    return listItems(hFile, [wanted](const Box& item) { return item.type == wanted; });
}

// A null name takes every freeform item with this meaning. The texts are used only during the call
// and are not kept.
MP4ItmfItemList* MP4ItmfGetItemsByMeaning(MP4FileHandle hFile, const char* meaning, const char* name) {
    using namespace zel::mp4;
    if (!meaning)
        return nullptr;
    return listItems(hFile, [meaning, name](const Box& item) {
        return item.type == kFreeformCode && partEquals(item, fourCc("mean"), meaning) &&
               (!name || partEquals(item, fourCc("name"), name));
    });
}

bool MP4ItmfAddItem(MP4FileHandle hFile, const MP4ItmfItem* item) {
    using namespace zel::mp4;
    Mp4File* file = fileFromHandle(hFile);
    if (!file || !file->writable || !item || !isCode(item->code))
        return false;
    // "----" with both mean and name passes, and so does "trkn" with neither. "----" with only a
    // mean, or "trkn" with a name, is refused.
    const bool freeform = codeOf(item->code) == kFreeformCode;
    // A freeform item is known by its meaning and name; no other item has them.
    if (freeform != (item->mean && item->name) || (!freeform && (item->mean || item->name)))
        return false;
    if (item->dataList.size > 0 && !item->dataList.elements)
        return false;
    try {
        // Built before the list is touched, so that running out of memory here leaves `moov` as it
        // was.
        Box box = makeItemBox(*item);
        // The new item goes to the end, and items already there with the same code stay.
        ensureItemList(file->moov).children.push_back(std::move(box));
        file->modified = true;
        return true;
    } catch (...) {
        return false;
    }
}

// Takes an item that one of the MP4ItmfGet calls returned; one from MP4ItmfItemAlloc has no handle
// and is refused. The bytes from the time of listing are searched for, so later edits to item's
// own fields make no difference, and a box that has changed since is not found.
bool MP4ItmfRemoveItem(MP4FileHandle hFile, const MP4ItmfItem* item) {
    using namespace zel::mp4;
    Mp4File* file = fileFromHandle(hFile);
    if (!file || !file->writable || !item || !item->__handle)
        return false;
    try {
        Box* ilst = findItemList(file->moov);
        const std::vector<uint8_t>& wanted = static_cast<const ItemIdentity*>(item->__handle)->bytes;
        for (size_t i = 0; ilst && i < ilst->children.size(); ++i) {
            // Only a box of the same size can hold the same bytes; a cover
            // is not copied to be compared with a name.
            if (ilst->children[i].size() != wanted.size())
                continue;
            std::vector<uint8_t> bytes;
            ilst->children[i].appendTo(bytes);
            if (bytes == wanted) {
                // Only the first equal box goes, so of two identical items one stays. Returning at
                // once also avoids walking on with an index that the erase has shifted.
                ilst->children.erase(ilst->children.begin() + ptrdiff_t(i));
                file->modified = true;
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // extern "C"
