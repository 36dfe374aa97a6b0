// The generic item calls: lists of items by code or freeform meaning, with
// every value (a cover left on disk by a read-only open included); an item
// added or removed in memory and written by the save at close; refusals
// that change nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "item_values_fixture.h"

namespace zel::test {
namespace {

using ItemList = std::unique_ptr<MP4ItmfItemList, decltype(&MP4ItmfItemListFree)>;
using Item = std::unique_ptr<MP4ItmfItem, decltype(&MP4ItmfItemFree)>;

// Bigger than a read-only open keeps in memory.
const Bytes kBigCover = [] {
    // 40 * 1024 gives 40960 bytes, the number the listing test expects to find in the text of
    // describe().
    Bytes bytes(40 * 1024, 0x5A);
    // FF D8 is how JPEG data starts, which fits the type 13 that richFile() gives this cover.
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    return bytes;
}();

// The two `soar` items stand apart, so a selection by code has to go through the whole list and a
// removal has to tell them apart by value. The two freeform items share their mean and differ in
// name, and the `covr` item holds two values of different types.
FileSpec richFile() {
    FileSpec spec;
    spec.items = {
        textItem("\xA9nam", "Title"),
        textItem("soar", "Artist, The"),
        freeformItem("com.apple.iTunes", "MOOD", "calm"),
        freeformItem("com.apple.iTunes", "iTunNORM", "0000"),
        multiDataItem("covr", {{13, kBigCover}, {14, bytesOf("\x89PNG")}}),
        textItem("soar", "Second sort artist"),
    };
    return spec;
}

// The length is passed along because a value is counted bytes without a terminator: "id1" is
// stored as three bytes with a valueSize of 3.
std::string valueOf(const MP4ItmfData& data) {
    return std::string(reinterpret_cast<const char*>(data.value), data.valueSize);
}

// "code[ mean:name]=value|value" for each item of a list.
std::vector<std::string> describe(const MP4ItmfItemList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.size; ++i) {
        const MP4ItmfItem& item = list.elements[i];
        std::string line = item.code;
        // Mean and name are taken as a pair: once mean is set, name is read without a check of its
        // own.
        if (item.mean) {
            line += std::string(" ") + item.mean + ":" + item.name;
        }
        // The first value follows "=", later ones follow "|", and the type code stands before the
        // value. Above 100 bytes the size replaces the content, so the `covr` item of richFile()
        // becomes "covr=13:40960 bytes|14:" and then the four PNG bytes. An item without values
        // ends after its code or name.
        for (uint32_t v = 0; v < item.dataList.size; ++v) {
            const MP4ItmfData& data = item.dataList.elements[v];
            line += (v ? "|" : "=") + std::to_string(data.typeCode) + ":" +
                    (data.valueSize > 100 ? std::to_string(data.valueSize) + " bytes" : valueOf(data));
        }
        out.push_back(line);
    }
    return out;
}

TEST(ItmfGeneric, listsEveryItemAndSelectsByCodeAndMeaning) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    Handle file(MP4Read(path.c_str()));
    ASSERT_TRUE(file);
    // The list belongs to the caller. As it is declared after the handle, it is freed before the
    // handle closes.
    const ItemList all(MP4ItmfGetItems(file.get()), MP4ItmfItemListFree);
    ASSERT_TRUE(all);
    EXPECT_EQ(describe(*all),
              (std::vector<std::string>{"\xA9nam=1:Title", "soar=1:Artist, The",
                                        "---- com.apple.iTunes:MOOD=1:calm",
                                        "---- com.apple.iTunes:iTunNORM=1:0000",
                                        "covr=13:40960 bytes|14:\x89PNG", "soar=1:Second sort artist"}));
    // The cover's bytes come from the file, as they are there.
    EXPECT_EQ(Bytes(all->elements[4].dataList.elements[0].value,
                    all->elements[4].dataList.elements[0].value + kBigCover.size()),
              kBigCover);
    const ItemList soar(MP4ItmfGetItemsByCode(file.get(), "soar"), MP4ItmfItemListFree);
    ASSERT_TRUE(soar);
    EXPECT_EQ(soar->size, 2u);
    const ItemList mood(MP4ItmfGetItemsByMeaning(file.get(), "com.apple.iTunes", "MOOD"),
                        MP4ItmfItemListFree);
    ASSERT_TRUE(mood);
    EXPECT_EQ(describe(*mood), (std::vector<std::string>{"---- com.apple.iTunes:MOOD=1:calm"}));
    // A null name matches whatever name the item has, so MOOD and iTunNORM are both found under
    // the one mean.
    const ItemList anyName(MP4ItmfGetItemsByMeaning(file.get(), "com.apple.iTunes", nullptr),
                           MP4ItmfItemListFree);
    ASSERT_TRUE(anyName);
    EXPECT_EQ(anyName->size, 2u);
    // A well-formed code that no item uses gives an empty list, while the three-letter code below
    // gives null. A caller can thus tell "nothing found" from "bad request".
    const ItemList none(MP4ItmfGetItemsByCode(file.get(), "cprt"), MP4ItmfItemListFree);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size, 0u);
    EXPECT_EQ(MP4ItmfGetItemsByCode(file.get(), "soa"), nullptr);
}

// A data type past 255 (the field holds 24 bits) is listed as undefined: the
// enum cannot hold it, and converting to it anyway is undefined behaviour.
TEST(ItmfGeneric, aTypePastTheEnumsRangeIsListedAsUndefined) {
    // 0x010203 is 66051, which has to come back as 255. The second value keeps its type 1, so one
    // odd type does not spoil its neighbour in the same item.
    TempDir dir;
    FileSpec spec;
    spec.items = {multiDataItem("\xA9nam", {{0x010203, bytesOf("odd")}, {1, bytesOf("Title")}})};
    const std::string path = writeBuilt(dir, "wide-type.m4a", buildFile(spec));
    Handle file(MP4Read(path.c_str()));
    ASSERT_TRUE(file);
    const ItemList all(MP4ItmfGetItems(file.get()), MP4ItmfItemListFree);
    ASSERT_TRUE(all);
    EXPECT_EQ(describe(*all), (std::vector<std::string>{"\xA9nam=255:odd|1:Title"}));
}

TEST(ItmfGeneric, removesTheListedItemAndAddsNewOnesWrittenAtClose) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    {
        Handle file(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(file);
        // The elements of this list also serve as the names of the items to remove, so the list
        // has to outlive both removal calls.
        const ItemList soar(MP4ItmfGetItemsByCode(file.get(), "soar"), MP4ItmfItemListFree);
        ASSERT_TRUE(soar && soar->size == 2);
        // The second of two items of one code, named by what it holds.
        ASSERT_TRUE(MP4ItmfRemoveItem(file.get(), &soar->elements[1]));
        // The list is a snapshot and still holds the removed item. The second call must fail
        // rather than fall back on the other `soar`, whose value differs.
        EXPECT_FALSE(MP4ItmfRemoveItem(file.get(), &soar->elements[1])) << "removed twice";

        const Item added(MP4ItmfItemAlloc("----", 2), MP4ItmfItemFree);
        ASSERT_TRUE(added);
        // Mean, name and values are heap copies from strdup and malloc, not literals, since they
        // hang on an item that is handed to MP4ItmfItemFree at the end of the scope.
        added->mean = strdup("com.apple.iTunes");
        added->name = strdup("MusicBrainz Artist Id");
        for (uint32_t v = 0; v < 2; ++v) {
            MP4ItmfData& data = added->dataList.elements[v];
            data.typeCode = MP4_ITMF_BT_UTF8;
            data.value = static_cast<uint8_t*>(malloc(3));
            std::memcpy(data.value, v ? "id2" : "id1", 3);
            data.valueSize = 3;
        }
        ASSERT_TRUE(MP4ItmfAddItem(file.get(), added.get()));
        // A new item has no place in the file yet: there is nothing to remove.
        EXPECT_FALSE(MP4ItmfRemoveItem(file.get(), added.get()));
        // The close writes the file, so it has to succeed before mutagen reads the path below.
        ASSERT_TRUE(file.close());
    }
    // A reader independent of this library checks the result. It joins mean and name into one key
    // and lists both values of the added item under it, in their order.
    const nlohmann::json tags = mutagenDump(path)["tags"];
    EXPECT_EQ(tags["soar"], nlohmann::json::array({"Artist, The"})) << tags;
    EXPECT_EQ(tags["----:com.apple.iTunes:MusicBrainz Artist Id"], nlohmann::json::array({"id1", "id2"}))
        << tags;
    EXPECT_EQ(tags["----:com.apple.iTunes:MOOD"], nlohmann::json::array({"calm"})) << tags;
    EXPECT_EQ(tags["covr"].size(), 2u) << tags;
}

TEST(ItmfGeneric, refusesMisnamedItemsAndReadOnlyHandlesChangingNothing) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    {
        Handle reader(MP4Read(path.c_str()));
        const ItemList soar(MP4ItmfGetItemsByCode(reader.get(), "soar"), MP4ItmfItemListFree);
        ASSERT_TRUE(soar && soar->size == 2);
        EXPECT_FALSE(MP4ItmfRemoveItem(reader.get(), &soar->elements[0]));
        const Item item(MP4ItmfItemAlloc("cprt", 0), MP4ItmfItemFree);
        EXPECT_FALSE(MP4ItmfAddItem(reader.get(), item.get()));
    }
    Handle file(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(file);
    // Three ways to misname an item: a code of three characters, a freeform code without mean and
    // name, and a plain code that carries both.
    const Item shortCode(MP4ItmfItemAlloc("abc", 0), MP4ItmfItemFree);
    const Item unnamedFreeform(MP4ItmfItemAlloc("----", 0), MP4ItmfItemFree);
    const Item namedCode(MP4ItmfItemAlloc("soar", 0), MP4ItmfItemFree);
    namedCode->mean = strdup("com.apple.iTunes");
    namedCode->name = strdup("MOOD");
    for (const MP4ItmfItem* item : {shortCode.get(), unnamedFreeform.get(), namedCode.get()}) {
        EXPECT_FALSE(MP4ItmfAddItem(file.get(), item)) << item->code;
    }
    EXPECT_FALSE(MP4ItmfAddItem(file.get(), nullptr));
    // The flag is still false after four refusals, so none of them left a partial edit in memory.
    EXPECT_FALSE(file.file().modified);
}

}  // namespace
}  // namespace zel::test
