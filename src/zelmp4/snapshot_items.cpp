// The item list copied out of the container layer.
#include <memory>

#include "mp4/boxes/four_cc.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

uint32_t codeOf(const char* code) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(code);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

}  // namespace

int readItems(zelmp4_file& file, const std::vector<ItemRecord>*& items) {
    if (!file.snapshot.items) {
        const std::unique_ptr<MP4ItmfItemList, decltype(&MP4ItmfItemListFree)> list(
            MP4ItmfGetItems(file.container), MP4ItmfItemListFree);
        // The layer fails a listing only when it cannot bring a value in from
        // the file: another program saved it meanwhile, or it cannot be read.
        if (!list)
            return ZELMP4_CHANGED;
        std::vector<ItemRecord> records;
        records.reserve(list->size);
        for (uint32_t i = 0; i < list->size; ++i) {
            const MP4ItmfItem& item = list->elements[i];
            ItemRecord record;
            record.code = codeOf(item.code);
            record.freeform = record.code == zel::mp4::fourCc("----");
            if (record.freeform) {
                record.mean = item.mean ? item.mean : "";
                record.name = item.name ? item.name : "";
            }
            for (uint32_t v = 0; v < item.dataList.size; ++v) {
                const MP4ItmfData& data = item.dataList.elements[v];
                ItemValueRecord value;
                value.type = uint32_t(data.typeCode);
                value.locale = data.locale;
                if (data.value)
                    value.bytes.assign(data.value, data.value + data.valueSize);
                record.values.push_back(std::move(value));
            }
            records.push_back(std::move(record));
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
