// ZelMp4RemoveItems and ZelMp4RemoveAllItems take items out of the item
// list by code or freeform name, keep every other item in order, and leave
// chapters and media alone; the save at close writes the change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "item_values_fixture.h"
#include "mp4/items/item_removal.h"

namespace zel::test {
namespace {

// "code" or "code mean:name" for each value left in the file, in order.
std::vector<std::string> itemsLeft(const std::string& path) {
    std::vector<std::string> left;
    // listItems opens the path through a read handle of its own, so these strings show what is on
    // disk, not an edit still pending in another handle.
    for (const ListedItem& item : listItems(path))
        left.push_back(item.mean != "-" ? item.code + " " + item.mean + ":" + item.name : item.code);
    return left;
}

// Eight items that hold nine values, since the one covr item carries two data boxes. The two soar
// items stand apart, and MOOD appears under two different meanings, so a removal that matches too
// little or too much shows up in what is left.
FileSpec richFile() {
    FileSpec spec;
    spec.items = {
        textItem("\xA9nam", "Title"),
        textItem("soar", "Artist, The"),
        freeformItem("com.apple.iTunes", "MOOD", "calm"),
        textItem("\xA9lyr", "la la"),
        freeformItem("com.apple.iTunes", "iTunNORM", "0000"),
        freeformItem("org.example", "MOOD", "other"),
        multiDataItem("covr", {{13, bytesOf("\xFF\xD8\xFF")}, {14, bytesOf("\x89PNG")}}),
        textItem("soar", "Second sort artist"),
    };
    spec.qtChapters = {{"Intro", 500}, {"Main", 500}};
    spec.neroChapters = {{0, "Intro"}, {5000000, "Main"}};  // in udta, beside the items
    return spec;
}

// Copies exactly four characters and no terminator, so code must point to at least four. The mean
// and name pointers are borrowed, not copied, and must outlive the selector; the callers here pass
// literals.
ZelMp4ItemSelector selector(const char* code, const char* mean = nullptr, const char* name = nullptr) {
    ZelMp4ItemSelector s{};
    std::copy(code, code + 4, s.code);
    s.mean = mean;
    s.name = name;
    return s;
}

TEST(ItemRemoval, removesByCodeAndByFreeformNameKeepingTheRestInOrder) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    {
        Handle file(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(file);
        // One plain code and one full freeform name in a single call. The first matches both soar
        // items and the second only the com.apple.iTunes MOOD, which gives 2 + 1 = 3 removed.
        const ZelMp4ItemSelector selectors[] = {selector("soar"),
                                                selector("----", "com.apple.iTunes", "MOOD")};
        size_t removed = 0;
        ASSERT_TRUE(ZelMp4RemoveItems(file.get(), selectors, 2, &removed));
        EXPECT_EQ(removed, 3u);
        // The edit reaches the disk at close, so the checks that reopen the path have to come
        // after this.
        ASSERT_TRUE(file.close());
    }
    // Both near misses survive: iTunNORM shares the meaning but not the name, and org.example:MOOD
    // shares the name but not the meaning. The covr item is listed twice because each of its data
    // boxes counts as a value.
    EXPECT_EQ(itemsLeft(path),
              (std::vector<std::string>{"\xA9nam", "\xA9lyr", "---- com.apple.iTunes:iTunNORM",
                                        "---- org.example:MOOD", "covr", "covr"}));
    // A second reader, independent of the library under test, confirms that the saved file parses
    // and holds the same items.
    const nlohmann::json tags = mutagenDump(path)["tags"];
    EXPECT_FALSE(tags.contains("soar")) << tags;
    EXPECT_FALSE(tags.contains("----:com.apple.iTunes:MOOD")) << tags;
    EXPECT_TRUE(tags.contains("----:org.example:MOOD")) << tags;
}

TEST(ItemRemoval, removeAllLeavesNoItemButKeepsChaptersAndMedia) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    // Taken before the edit as the reference for the audio; an empty hash would make the
    // comparison at the end pass for nothing.
    const std::string mediaBefore = streamHash(path, "-map 0:a");
    ASSERT_FALSE(mediaBefore.empty());
    {
        Handle file(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(file);
        size_t removed = 0;
        ASSERT_TRUE(ZelMp4RemoveAllItems(file.get(), &removed));
        // The count is of items, not values: covr adds one here although it lists as two.
        EXPECT_EQ(removed, 8u);
        ASSERT_TRUE(file.close());
    }
    EXPECT_TRUE(itemsLeft(path).empty());
    const nlohmann::json dump = mutagenDump(path);
    EXPECT_TRUE(dump["tags"].empty()) << dump;
    // The chapters in udta sit beside the item list, so emptying the list must not take their
    // parent box or its other children along.
    ASSERT_EQ(dump["chapters"].size(), 2u) << dump;
    EXPECT_EQ(dump["chapters"][1]["title"], "Main");
    EXPECT_EQ(ffprobeJson(path)["chapters"].size(), 2u);
    EXPECT_EQ(streamHash(path, "-map 0:a"), mediaBefore);
    EXPECT_EQ(ffprobeErrors(path), "");
}

TEST(ItemRemoval, nothingSelectedLeavesTheFileUnwritten) {
    TempDir dir;
    const Bytes built = buildFile(richFile());
    const std::string path = writeBuilt(dir, "rich.m4a", built);
    FileSpec bare;
    bare.noUdta = true;
    const std::string barePath = writeBuilt(dir, "bare.m4a", buildFile(bare));
    // Two ways to have nothing to remove: a full item list where no selector matches, and a file
    // with no udta at all. Both count as success.
    for (const std::string& target : {path, barePath}) {
        Handle file(MP4Modify(target.c_str(), 0));
        ASSERT_TRUE(file);
        const ZelMp4ItemSelector selectors[] = {selector("cprt"),
                                                selector("----", "com.apple.iTunes", "NONE")};
        // Starts at 9 so that the zero checked below can only come from the call having written
        // it.
        size_t removed = 9;
        EXPECT_TRUE(ZelMp4RemoveItems(file.get(), selectors, 2, &removed));
        EXPECT_EQ(removed, 0u);
        // The flag must stay clear, or the save at close would rewrite a file that did not change.
        EXPECT_FALSE(file.file().modified);
    }
    Handle file(MP4Modify(barePath.c_str(), 0));
    size_t removed = 9;
    EXPECT_TRUE(ZelMp4RemoveAllItems(file.get(), &removed));
    EXPECT_EQ(removed, 0u);
    EXPECT_FALSE(file.file().modified);
    // The handle on this path went out of scope with its pass of the loop, so the comparison also
    // covers whatever closing it did.
    EXPECT_EQ(readFile(path), built);
}

TEST(ItemRemoval, refusesReadOnlyHandlesAndHalfFreeformSelectorsChangingNothing) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "rich.m4a", buildFile(richFile()));
    {
        Handle reader(MP4Read(path.c_str()));
        ASSERT_TRUE(reader);
        const ZelMp4ItemSelector soar = selector("soar");
        EXPECT_FALSE(ZelMp4RemoveItems(reader.get(), &soar, 1, nullptr));
        EXPECT_FALSE(ZelMp4RemoveAllItems(reader.get(), nullptr));
    }
    EXPECT_FALSE(ZelMp4RemoveAllItems(MP4_INVALID_FILE_HANDLE, nullptr));
    Handle file(MP4Modify(path.c_str(), 0));
    ASSERT_TRUE(file);
    // A null selector array with a count of one is refused rather than read.
    EXPECT_FALSE(ZelMp4RemoveItems(file.get(), nullptr, 1, nullptr));
    // A valid selector first: a refusal must not have applied it.
    const ZelMp4ItemSelector halfNamed[] = {selector("soar"), selector("----", "com.apple.iTunes")};
    EXPECT_FALSE(ZelMp4RemoveItems(file.get(), halfNamed, 2, nullptr));
    // The opposite mismatch: a meaning and name given with a code that is not freeform.
    const ZelMp4ItemSelector namedNotFreeform = selector("soar", "com.apple.iTunes", "MOOD");
    EXPECT_FALSE(ZelMp4RemoveItems(file.get(), &namedNotFreeform, 1, nullptr));
    EXPECT_FALSE(file.file().modified);
    // Read from disk while the editing handle is still open; the flag above covers the state in
    // memory. Nine is the full set of values, with covr counted twice.
    EXPECT_EQ(itemsLeft(path).size(), 9u);
}

}  // namespace
}  // namespace zel::test
