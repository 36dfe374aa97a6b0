// ZelMp4GetItemValues: the item list walked as it lies in `moov`, every value
// copied into one block so that the caller may close the file first.
#include "mp4/items/item_listing.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/items/item_codec.h"
#include "mp4/items/item_list.h"
#include "mp4/mp4_file.h"
#include "mp4/payload_on_disk.h"

namespace zel::mp4 {
namespace {

// One record before it is copied out. Its pointers borrow from the item list, so the list must
// stay unchanged until ZelMp4GetItemValues has copied them.
struct Collected {
    FourCc code = 0;
    const PayloadBytes* mean = nullptr;
    const PayloadBytes* name = nullptr;
    bool hasData = false;
    uint32_t dataType = 0;
    const uint8_t* payload = nullptr;
    uint64_t size = 0;
};

// Gives one entry per readable `data` box, each starting from the item's code, mean and name. A
// `covr` with two images gives two entries; an item without a readable `data` box gives one, with
// hasData false.
std::vector<Collected> collect(const Box& ilst) {
    std::vector<Collected> values;
    for (const Box& item : ilst.children) {
        Collected base;
        base.code = item.type;
        if (item.type == kFreeformCode) {
            base.mean = freeformPart(item, fourCc("mean"));
            base.name = freeformPart(item, fourCc("name"));
        }
        bool anyData = false;
        // An opaque item has no children to walk, so the loop ends at once and the item is listed
        // by its body size.
        for (size_t i = 0; item.isContainer && i < item.children.size(); ++i) {
            DataView data;
            if (!readDataBox(item.children[i], data))
                continue;
            Collected value = base;
            value.hasData = true;
            value.dataType = data.type;
            value.payload = data.bytes;
            value.size = data.size;
            values.push_back(value);
            anyData = true;
        }
        if (!anyData) {
            base.size = item.bodySize();
            values.push_back(base);
        }
    }
    return values;
}

// The room copyText takes for the same part: a 20-byte payload is 4 header bytes and 16 of text,
// so 17 with the NUL. The two must agree, or the block is too small for what is written.
size_t textBytes(const PayloadBytes* part) {
    return part ? part->size() - kFreeformPartHeader + 1 : 0;
}

// Copies text after the full-box header with a NUL into out; returns it.
const char* copyText(const PayloadBytes* part, char*& out) {
    // A missing part takes no room and leaves out where it is, matching the 0 from textBytes.
    if (!part)
        return nullptr;
    char* text = out;
    const size_t length = part->size() - kFreeformPartHeader;
    std::memcpy(text, part->data() + kFreeformPartHeader, length);
    text[length] = '\0';
    out += length + 1;
    return text;
}

}  // namespace
}  // namespace zel::mp4

extern "C" {

bool ZelMp4GetItemValues(MP4FileHandle hFile, ZelMp4ItemValue** values, uint32_t* count) {
    // The outputs are cleared before any check, so each failing return leaves null and 0 behind.
    if (values)
        *values = nullptr;
    if (count)
        *count = 0;
    zel::mp4::Mp4File* file = zel::mp4::fileFromHandle(hFile);
    if (!file || !values || !count)
        return false;
    try {
        zel::mp4::Box* ilst = zel::mp4::findItemList(file->moov);
        if (!ilst)
            return true;
        // A read-only open left big values (covers) in the file.
        for (zel::mp4::Box& item : ilst->children) {
            // Loading comes before collect, which takes pointers into the payloads and reads their
            // sizes.
            if (item.isContainer && !zel::mp4::loadChildPayloads(*file, item))
                return false;
        }
        const std::vector<zel::mp4::Collected> collected = zel::mp4::collect(*ilst);
        if (collected.empty())
            return true;
        if (collected.size() > UINT32_MAX)
            return false;
        // The records, then every payload, mean and name after them.
        size_t bytes = collected.size() * sizeof(ZelMp4ItemValue);
        // Without data, size is the item's body size and nothing is copied for it, so hasData
        // multiplies it to 0. Two images of 10 and 20 bytes need two records and 30 bytes.
        for (const zel::mp4::Collected& value : collected)
            bytes += value.size * value.hasData + zel::mp4::textBytes(value.mean) +
                     zel::mp4::textBytes(value.name);
        auto* block = static_cast<ZelMp4ItemValue*>(std::malloc(bytes));
        if (!block)
            return false;
        // The records stand first because they need the alignment malloc gives; the bytes and text
        // behind them need none.
        char* out = reinterpret_cast<char*>(block + collected.size());
        for (size_t i = 0; i < collected.size(); ++i) {
            const zel::mp4::Collected& value = collected[i];
            ZelMp4ItemValue& record = block[i];
            const std::string code = zel::mp4::fourCcText(value.code);
            std::memcpy(record.code, code.data(), 4);
            record.code[4] = '\0';
            // out moves on through mean, name and payload of each record in turn, ending at the
            // end of the block.
            record.mean = zel::mp4::copyText(value.mean, out);
            record.name = zel::mp4::copyText(value.name, out);
            record.hasData = value.hasData;
            record.dataType = value.dataType;
            record.size = value.size;
            record.payload = nullptr;
            if (value.hasData) {
                record.payload = reinterpret_cast<const uint8_t*>(out);
                if (value.size > 0)
                    std::memcpy(out, value.payload, value.size);
                out += value.size;
            }
        }
        *values = block;
        *count = uint32_t(collected.size());
        return true;
    } catch (...) {
        return false;
    }
}

// One free is enough, as the text and payload pointers of the records point into the same block.
void ZelMp4FreeItemValues(ZelMp4ItemValue* values) {
    std::free(values);
}

}  // extern "C"
