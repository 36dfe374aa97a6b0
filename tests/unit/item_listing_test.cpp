// ZelMp4GetItemValues lists every value of the item list as it lies in the
// file: one record per `data` box, freeform names, and items that hold no
// readable `data` box with their body size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "item_values_fixture.h"

namespace zel::test {
namespace {

TEST(ItemListing, everyValueInFileOrderWithFreeformNamesAndOpaqueItems) {
    TempDir dir;
    // Big enough that a read-only open leaves it in the file.
    Bytes bigPng = bytesOf("\x89PNG");
    bigPng.resize(40 * 1024, 0x5A);
    FileSpec spec;
    spec.items = {
        textItem("\xA9nam", "Title"),
        freeformItem("com.apple.iTunes", "MOOD", "calm"),
        multiDataItem("covr", {{13, bytesOf("\xFF\xD8\xFF")}, {14, bigPng}}),
        emptyItem("xtra"),
        leaf("rawb", bytesOf("\x01\x02\x03")),  // a body that is no run of boxes
        dataItem("tmpo", 21, {0x00, 0x78}),
    };
    const std::string path = writeBuilt(dir, "items.m4a", buildFile(spec));
    const std::vector<ListedItem> listed = listItems(path);
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed[0].code, "\xA9nam");
    EXPECT_EQ(listed[0].payload, bytesOf("Title"));
    EXPECT_EQ(listed[0].type, 1u);
    EXPECT_EQ(listed[0].mean, "-");
    EXPECT_EQ(listed[1].code, "----");
    EXPECT_EQ(listed[1].mean, "com.apple.iTunes");
    EXPECT_EQ(listed[1].name, "MOOD");
    EXPECT_EQ(listed[1].payload, bytesOf("calm"));
    EXPECT_EQ(listed[2].code, "covr");
    EXPECT_EQ(listed[2].type, 13u);
    EXPECT_EQ(listed[3].code, "covr");
    EXPECT_EQ(listed[3].type, 14u);
    EXPECT_EQ(listed[3].payload, bigPng);
    EXPECT_EQ(listed[4].code, "xtra");
    EXPECT_FALSE(listed[4].hasData);
    EXPECT_EQ(listed[4].size, 0u);
    EXPECT_EQ(listed[5].code, "rawb");
    EXPECT_FALSE(listed[5].hasData);
    EXPECT_EQ(listed[5].size, 3u);
    EXPECT_EQ(listed[6].code, "tmpo");
    EXPECT_EQ(listed[6].type, 21u);
    EXPECT_EQ(listed[6].size, 2u);
}

TEST(ItemListing, noItemListGivesNoValuesAndBadArgumentsFail) {
    TempDir dir;
    FileSpec spec;
    spec.noUdta = true;
    const std::string path = writeBuilt(dir, "bare.m4a", buildFile(spec));
    Handle file(MP4Read(path.c_str()));
    ASSERT_TRUE(file);
    ZelMp4ItemValue* values = reinterpret_cast<ZelMp4ItemValue*>(1);
    uint32_t count = 9;
    EXPECT_TRUE(ZelMp4GetItemValues(file.get(), &values, &count));
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(ZelMp4GetItemValues(MP4_INVALID_FILE_HANDLE, &values, &count));
    EXPECT_FALSE(ZelMp4GetItemValues(file.get(), nullptr, &count));
}

}  // namespace
}  // namespace zel::test
