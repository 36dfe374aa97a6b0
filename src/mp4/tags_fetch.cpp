// Filling a tag set from a file's iTunes items.
#include <array>
#include <vector>

#include "item_artwork.h"
#include "item_list.h"
#include "mp4_file.h"
#include "tags_state.h"

namespace zel::mp4 {

namespace {

// From the first `data` box of the first item with the code. An item whose
// body is not a run of boxes cannot be read and does not count.
ItemValue fetchValue(const Box& ilst, const ItemSpec& spec) {
    for (const Box& item : ilst.children) {
        if (item.type != spec.code || !item.isContainer)
            continue;
        DataView data;
        if (!readFirstData(item, data))
            return {};
        return decodeItemValue(spec.kind, data.bytes, data.size);
    }
    return {};
}

// Every image of every `covr` item, in order; other children (`name`) are
// not images.
std::vector<ArtworkImage> fetchImages(const Box& ilst) {
    std::vector<ArtworkImage> images;
    for (const Box& item : ilst.children) {
        if (item.type != kCoverCode || !item.isContainer)
            continue;
        for (const Box& box : item.children) {
            DataView data;
            if (!readDataBox(box, data))
                continue;
            images.push_back(
                {std::vector<uint8_t>(data.bytes, data.bytes + data.size), artworkTypeOfDataType(data.type)});
        }
    }
    return images;
}

}  // namespace

}  // namespace zel::mp4

extern "C" bool MP4TagsFetch(const MP4Tags* tags, MP4FileHandle hFile) {
    using namespace zel::mp4;
    try {
        TagSetState* state = stateOf(tags);
        const Mp4File* file = fileFromHandle(hFile);
        if (!state || !file)
            return false;
        std::array<ItemValue, kTagFieldCount> values;
        std::vector<ArtworkImage> images;
        if (const Box* ilst = findItemList(file->moov)) {
            for (const ItemSpec& spec : kItemSpecs) values[size_t(spec.field)] = fetchValue(*ilst, spec);
            images = fetchImages(*ilst);
        }
        // Nothing below can fail.
        state->reserveArtwork(images.size());
        state->values = std::move(values);
        state->images = std::move(images);
        state->setSinceFetch.reset();
        state->artworkChanged = false;
        state->publishAll();
        return true;
    } catch (...) {
        return false;
    }
}
