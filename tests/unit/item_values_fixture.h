// Every value of a file's item list, copied out of ZelMp4GetItemValues for
// the tests to compare.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "mp4/items/item_listing.h"

namespace zel::test {

// Holds copies throughout, so it stays valid after the handle and the library's array are gone.
// Where there is no payload, size still gives the item's body size, so it can differ from
// payload.size().
struct ListedItem {
    std::string code;
    std::string mean;  // "-" for null
    std::string name;
    bool hasData;
    uint32_t type;
    Bytes payload;
    uint64_t size;
};

inline std::vector<ListedItem> listItems(const std::string& path) {
    Handle file(MP4Read(path.c_str()));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(file);
    ZelMp4ItemValue* values = nullptr;
    uint32_t count = 0;
    EXPECT_TRUE(ZelMp4GetItemValues(file.get(), &values, &count));
    // Frees the array when the function returns, after the loop has copied every value out; a null
    // array is left alone.
    const std::unique_ptr<ZelMp4ItemValue, decltype(&ZelMp4FreeItemValues)> owner(values,
                                                                                  ZelMp4FreeItemValues);
    std::vector<ListedItem> listed;
    for (uint32_t i = 0; i < count; ++i) {
        const ZelMp4ItemValue& v = values[i];
        listed.push_back({v.code, v.mean ? v.mean : "-", v.name ? v.name : "-", v.hasData, v.dataType,
                          v.payload ? Bytes(v.payload, v.payload + v.size) : Bytes{}, v.size});
    }
    return listed;
}

}  // namespace zel::test
