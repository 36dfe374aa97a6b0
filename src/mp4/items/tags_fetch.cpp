// Filling a tag set from a file's iTunes items.
#include <array>
#include <vector>

#include "mp4/boxes/big_endian.h"
#include "mp4/items/item_artwork.h"
#include "mp4/items/item_list.h"
#include "mp4/items/tags_state.h"
#include "mp4/mp4_file.h"
#include "mp4/payload_on_disk.h"

namespace zel::mp4 {

namespace {

// A `data` box's type and payload, read from the file when a read-only open
// left it there. False for a box too short for its header or a read error.
bool readData(const Mp4File& file, const Box& box, uint32_t& type, std::vector<uint8_t>& bytes) {
    if (!box.onDisk) {
        DataView data;
        if (!readDataBox(box, data))
            return false;
        type = data.type;
        bytes.assign(data.bytes, data.bytes + data.size);
        return true;
    }
    if (box.type != kDataBoxType)
        return false;
    // A payload is left on disk only when it is far longer than its head.
    type = readU32(box.onDisk->head.data()) & 0xFFFFFFu;
    bytes.resize(size_t(box.onDisk->size - kDataHeaderSize));
    return readPayload(file, box, kDataHeaderSize, bytes.size(), bytes.data());
}

// From the first `data` box of the first item with the code. An item whose
// body is not a run of boxes cannot be read and does not count.
bool fetchValue(const Mp4File& file, const Box& ilst, const ItemSpec& spec, ItemValue& value) {
    value = {};
    for (const Box& item : ilst.children) {
        if (item.type != spec.code || !item.isContainer)
            continue;
        const Box* first = item.child(kDataBoxType);
        if (!first || !first->onDisk) {
            DataView data;
            if (readFirstData(item, data))
                value = decodeItemValue(spec.kind, data.bytes, data.size);
            return true;
        }
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        if (!readData(file, *first, type, bytes))
            return false;
        value = decodeItemValue(spec.kind, bytes.data(), bytes.size());
        return true;
    }
    return true;
}

// Every image of every `covr` item, in order; other children (`name`) are
// not images. Each image is read once, into the place the set keeps it.
bool fetchImages(const Mp4File& file, const Box& ilst, std::vector<ArtworkImage>& images) {
    for (const Box& item : ilst.children) {
        if (item.type != kCoverCode || !item.isContainer)
            continue;
        for (const Box& box : item.children) {
            if (box.type != kDataBoxType || box.isContainer || box.payloadSize() < kDataHeaderSize)
                continue;
            ArtworkImage image;
            uint32_t type = 0;
            if (!readData(file, box, type, image.bytes))
                return false;
            image.type = artworkTypeOfDataType(type);
            images.push_back(std::move(image));
        }
    }
    return true;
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
            for (const ItemSpec& spec : kItemSpecs) {
                if (!fetchValue(*file, *ilst, spec, values[size_t(spec.field)]))
                    return false;
            }
            if (!fetchImages(*file, *ilst, images))
                return false;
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
