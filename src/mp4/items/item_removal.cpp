// ZelMp4RemoveItems and ZelMp4RemoveAllItems: items taken out of the live
// item list; every other box of `moov` stays as it is.
#include "mp4/items/item_removal.h"

#include <algorithm>
#include <string_view>

#include "mp4/items/item_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {
namespace {

// Packs the code with its first byte highest: "\251nam" becomes 0xA96E616D. Without the uint8_t
// casts, a signed char 0xA9 would extend its sign over the higher bytes.
FourCc selectorCode(const ZelMp4ItemSelector& selector) {
    return (FourCc(uint8_t(selector.code[0])) << 24) | (FourCc(uint8_t(selector.code[1])) << 16) |
           (FourCc(uint8_t(selector.code[2])) << 8) | FourCc(uint8_t(selector.code[3]));
}

// Compares the whole text after the part's header, length included, so a prefix does not match.
// text must not be null.
bool partIs(const Box& item, FourCc type, const char* text) {
    const PayloadBytes* part = freeformPart(item, type);
    if (!part)
        return false;
    const std::string_view held(reinterpret_cast<const char*>(part->data()) + kFreeformPartHeader,
                                part->size() - kFreeformPartHeader);
    return held == text;
}

// With no mean, the code alone decides. Otherwise name is not null either, since wellFormed has
// passed the selector.
bool selects(const ZelMp4ItemSelector& selector, const Box& item) {
    if (item.type != selectorCode(selector))
        return false;
    if (!selector.mean)
        return true;
    return partIs(item, fourCc("mean"), selector.mean) && partIs(item, fourCc("name"), selector.name);
}

// Mean and name come together or not at all, and only with "----". A "----" selector with neither
// is valid and names every freeform item.
bool wellFormed(const ZelMp4ItemSelector& selector) {
    if ((selector.mean == nullptr) != (selector.name == nullptr))
        return false;
    return !selector.mean || selectorCode(selector) == kFreeformCode;
}

// The live item list of a file open for modification; null without one.
template <typename Selects>
size_t removeFrom(Mp4File& file, Selects selectsItem) {
    Box* ilst = findItemList(file.moov);
    if (!ilst)
        return 0;
    // The kept items move forward in their old order. They must be counted before the erase, which
    // invalidates kept.
    const auto kept = std::remove_if(ilst->children.begin(), ilst->children.end(), selectsItem);
    const size_t removed = size_t(ilst->children.end() - kept);
    ilst->children.erase(kept, ilst->children.end());
    if (removed > 0)
        file.modified = true;
    return removed;
}

void report(size_t* removed, size_t count) {
    if (removed)
        *removed = count;
}

}  // namespace
}  // namespace zel::mp4

extern "C" {

bool ZelMp4RemoveItems(MP4FileHandle hFile, const ZelMp4ItemSelector* selectors, size_t count,
                       size_t* removed) {
    using namespace zel::mp4;
    // Set first, so that a refused call reports 0 removed.
    report(removed, 0);
    Mp4File* file = fileFromHandle(hFile);
    if (!file || !file->writable || (!selectors && count > 0))
        return false;
    // Every selector is checked before the first removal, so a bad one at the end cannot leave the
    // list half edited.
    for (size_t i = 0; i < count; ++i) {
        if (!wellFormed(selectors[i]))
            return false;
    }
    // An item that several selectors name is removed and counted once. With a count of 0 nothing
    // matches, and the call succeeds with 0 removed.
    report(removed, removeFrom(*file, [&](const Box& item) {
               return std::any_of(selectors, selectors + count, [&](const ZelMp4ItemSelector& selector) {
                   return selects(selector, item);
               });
           }));
    return true;
}

bool ZelMp4RemoveAllItems(MP4FileHandle hFile, size_t* removed) {
    using namespace zel::mp4;
    report(removed, 0);
    Mp4File* file = fileFromHandle(hFile);
    if (!file || !file->writable)
        return false;
    // Empties the list but leaves the `ilst` box itself in place.
    report(removed, removeFrom(*file, [](const Box&) { return true; }));
    return true;
}

}  // extern "C"
