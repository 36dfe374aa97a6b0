// The item list copied out of the container layer's box tree.
#include "mp4/boxes/big_endian.h"
#include "mp4/items/item_codec.h"
#include "mp4/items/item_list.h"
#include "mp4/payload_on_disk.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

using zel::mp4::Box;

std::string partText(const Box& item, zel::mp4::FourCc type) {
    const zel::mp4::PayloadBytes* part = zel::mp4::freeformPart(item, type);
    return part ? std::string(part->begin() + zel::mp4::kFreeformPartHeader, part->end()) : std::string();
}

ItemRecord recordOf(const Box& item) {
    ItemRecord record;
    record.code = item.type;
    record.bodySize = item.bodySize();
    record.freeform = item.type == zel::mp4::kFreeformCode;
    if (record.freeform) {
        record.mean = partText(item, zel::mp4::fourCc("mean"));
        record.name = partText(item, zel::mp4::fourCc("name"));
    }
    for (size_t i = 0; item.isContainer && i < item.children.size(); ++i) {
        const Box& child = item.children[i];
        zel::mp4::DataView data;
        if (child.type != zel::mp4::kDataBoxType || !zel::mp4::readDataBox(child, data))
            continue;
        ItemValueRecord value;
        value.type = data.type;
        value.locale = zel::mp4::readU32(child.payload.data() + 4);
        value.bytes.assign(data.bytes, data.bytes + data.size);
        record.values.push_back(std::move(value));
    }
    return record;
}

}  // namespace

// Read from the layer's box tree: the generic item calls hand out a data
// type as MP4v2's enum, which holds no type past 255.
int readItems(zelmp4_file& file, const std::vector<ItemRecord>*& items) {
    if (!file.snapshot.items) {
        zel::mp4::Mp4File& opened = *zel::mp4::fileFromHandle(file.container);
        std::vector<ItemRecord> records;
        Box* ilst = zel::mp4::findItemList(opened.moov);
        for (size_t i = 0; ilst && i < ilst->children.size(); ++i) {
            Box& item = ilst->children[i];
            // A read-only open left big values (covers) in the file; they
            // cannot be read once another program saved it meanwhile.
            if (item.isContainer && !zel::mp4::loadChildPayloads(opened, item))
                return ZELMP4_CHANGED;
            records.push_back(recordOf(item));
        }
        file.snapshot.items = std::move(records);
    }
    items = &*file.snapshot.items;
    return ZELMP4_OK;
}

std::vector<const ItemValueRecord*> coverValues(const std::vector<ItemRecord>& items) {
    std::vector<const ItemValueRecord*> covers;
    for (const ItemRecord& item : items) {
        if (item.code != zel::mp4::fourCc("covr"))
            continue;
        for (const ItemValueRecord& value : item.values) covers.push_back(&value);
    }
    return covers;
}

const ItemRecord* findItem(const std::vector<ItemRecord>& items, const ItemTarget& target) {
    for (const ItemRecord& item : items) {
        if (item.code != target.code)
            continue;
        if (!target.freeform || (item.mean == target.mean && item.name == target.name))
            return &item;
    }
    return nullptr;
}

}  // namespace zel::api
