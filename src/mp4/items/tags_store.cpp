// Applying a tag set to a file's items in memory: only what was set since the
// fetch is written, and every other item keeps its bytes and its place.
#include <optional>
#include <vector>

#include "mp4/items/item_artwork.h"
#include "mp4/items/item_list.h"
#include "mp4/items/keyed_items.h"
#include "mp4/items/tags_state.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

namespace {

// The item that replaces every item of `code`; none removes them.
struct PlannedItem {
    FourCc code = 0;
    std::optional<Box> item;
};

Box makeItem(const ItemSpec& spec, const ItemValue& value) {
    PayloadBytes body = dataBoxHeader(spec.dataType, value.text.size());
    appendItemValue(spec.kind, value, body);
    Box item = Box::container(spec.code);
    item.children.push_back(Box::leaf(kDataBoxType, std::move(body)));
    return item;
}

// One `data` box per image in list order, then the children of the file's
// first `covr` that are not images (a `name`), as they were.
Box makeCoverItem(const std::vector<ArtworkImage>& images, const Box* ilst) {
    Box cover = Box::container(kCoverCode);
    for (const ArtworkImage& image : images) {
        cover.children.push_back(
            makeDataBox(dataTypeOfArtworkType(image.type), image.bytes.data(), image.bytes.size()));
    }
    if (!ilst)
        return cover;
    for (const Box& item : ilst->children) {
        if (item.type != kCoverCode || !item.isContainer)
            continue;
        for (const Box& child : item.children) {
            if (child.type != kDataBoxType)
                cover.children.push_back(child);
        }
        break;
    }
    return cover;
}

// The least that the images take in `covr`.
uint64_t coverBytes(const std::vector<ArtworkImage>& images) {
    uint64_t total = 8;
    for (const ArtworkImage& image : images) total += 8 + kDataHeaderSize + image.bytes.size();
    return total;
}

std::vector<PlannedItem> planItems(const TagSetState& state, const Box* ilst) {
    std::vector<PlannedItem> plan;
    for (const ItemSpec& spec : kItemSpecs) {
        if (!state.setSinceFetch.test(size_t(spec.field)))
            continue;
        const ItemValue& value = state.values[size_t(spec.field)];
        PlannedItem planned{spec.code, std::nullopt};
        if (value.present)
            planned.item = makeItem(spec, value);
        plan.push_back(std::move(planned));
    }
    if (state.artworkChanged) {
        PlannedItem planned{kCoverCode, std::nullopt};
        if (!state.images.empty())
            planned.item = makeCoverItem(state.images, ilst);
        plan.push_back(std::move(planned));
    }
    return plan;
}

// The text fields set since the fetch, for the keyed lists that hold them
// too; a removed field leaves them as they are.
std::vector<KeyedText> keyedTexts(const TagSetState& state) {
    std::vector<KeyedText> texts;
    for (const ItemSpec& spec : kItemSpecs) {
        const ItemValue& value = state.values[size_t(spec.field)];
        if (spec.kind == ItemKind::text && state.setSinceFetch.test(size_t(spec.field)) && value.present)
            texts.push_back({spec.field, value.text});
    }
    return texts;
}

bool changesNothing(const Box* ilst, const PlannedItem& planned) {
    const Box* item = planned.item ? &*planned.item : nullptr;
    return ilst ? replacementChangesNothing(*ilst, planned.code, item) : !item;
}

bool storeTags(const TagSetState& state, Mp4File& file) {
    const Box* ilst = findItemList(file.moov);
    if (state.artworkChanged) {
        // Refused before the images are copied into a new `covr`.
        const uint64_t oldCovers = ilst ? itemsSize(*ilst, kCoverCode) : 0;
        if (file.moov.size() - oldCovers + coverBytes(state.images) > kMaxMoovSize)
            return false;
    }
    std::vector<PlannedItem> plan = planItems(state, ilst);

    std::vector<PlannedItem> changes;
    uint64_t removedBytes = 0;
    uint64_t addedBytes = 0;
    for (PlannedItem& planned : plan) {
        if (changesNothing(ilst, planned))
            continue;
        if (ilst)
            removedBytes += itemsSize(*ilst, planned.code);
        if (planned.item)
            addedBytes += planned.item->size();
        changes.push_back(std::move(planned));
    }
    // The same fields kept in a QuickTime keyed list get the new text too,
    // or players that read that list go on showing the old one.
    const std::vector<KeyedText> texts = keyedTexts(state);
    const KeyedChange keyed = setKeyedTexts(file.moov, texts, false);
    if (changes.empty() && !keyed.changed)
        return true;
    if (!changes.empty())
        addedBytes += itemListCreationSize(file.moov);
    // A `moov` the layer could not open again would lose the file.
    if (int64_t(file.moov.size() - removedBytes + addedBytes) + keyed.growth > int64_t(kMaxMoovSize))
        return false;

    if (!changes.empty()) {
        Box& list = ensureItemList(file.moov);
        for (PlannedItem& planned : changes) replaceItems(list, planned.code, std::move(planned.item));
    }
    setKeyedTexts(file.moov, texts, true);
    file.modified = true;
    return true;
}

}  // namespace

}  // namespace zel::mp4

extern "C" bool MP4TagsStore(const MP4Tags* tags, MP4FileHandle hFile) {
    using namespace zel::mp4;
    try {
        const TagSetState* state = stateOf(tags);
        Mp4File* file = fileFromHandle(hFile);
        if (!state || !file || !file->writable)
            return false;
        return storeTags(*state, *file);
    } catch (...) {
        return false;
    }
}
