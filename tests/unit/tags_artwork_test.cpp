// Cover art in a tag set: kinds, order, and when `covr` is rebuilt.
#include <string>
#include <vector>

#include "unit/tags_fixture.h"

namespace zel::test {
namespace {

// Keeps one tag set for the whole test while the open file may be replaced, so each fetch has to
// overwrite what the previous file left in the set. The file is optional so that it can be closed
// before the next one is written and opened.
class TagsArtwork : public TagsFileTest {
protected:
    // A failed ASSERT in here returns from this helper only, and the calling test carries on.
    void openWithItems(std::vector<BoxSpec> items) {
        // One editor of a file at a time: the last one lets go first.
        file_.reset();
        const std::string path = writeBuilt(fileWithItems(std::move(items)));
        file_.emplace(MP4Modify(path.c_str(), 0));
        ASSERT_NE(file_->handle(), nullptr);
        ASSERT_TRUE(MP4TagsFetch(tags_.get(), file_->handle()));
    }
    // An empty image is passed as a null pointer with size zero. The bytes are a by-value
    // parameter that dies on return, so the tests also depend on the set making its own copy.
    bool add(Bytes bytes, MP4TagArtworkType type = MP4_ART_UNDEFINED) {
        MP4TagArtwork art = {bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), type};
        return MP4TagsAddArtwork(tags_.get(), &art);
    }
    // Changes the open file in memory; the tests then read the item list through the same handle,
    // with no close in between.
    bool store() { return MP4TagsStore(tags_.get(), file_->handle()); }
    mp4::Mp4File& file() { return file_->file(); }
    Bytes imageBytes(uint32_t index) const {
        const auto* p = static_cast<const uint8_t*>(tags_->artwork[index].data);
        return Bytes(p, p + tags_->artwork[index].size);
    }

    TagSet tags_;
    std::optional<OpenedFile> file_;
};

TEST_F(TagsArtwork, KindComesFromTheGivenTypeOrTheFirstBytes) {
    struct KindCase {
        const char* label;
        Bytes bytes;
        MP4TagArtworkType given;
        MP4TagArtworkType shown;
        uint32_t dataType;
    };
    // Detection needs the whole signature: FF D8 FF for JPEG, so two bytes are not enough, all
    // eight bytes for PNG, and exactly GIF87a or GIF89a. Anything else is stored with data type 0.
    // A given type skips detection, and one outside the list is shown back unchanged but also
    // stored as 0.
    const KindCase cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xDB, 0}, MP4_ART_UNDEFINED, MP4_ART_JPEG, 13},
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, MP4_ART_UNDEFINED, MP4_ART_PNG, 14},
        {"BMP", {'B', 'M', 0x36, 0}, MP4_ART_UNDEFINED, MP4_ART_BMP, 27},
        {"GIF87a", bytesOf("GIF87a.."), MP4_ART_UNDEFINED, MP4_ART_GIF, 12},
        {"GIF89a", bytesOf("GIF89a"), MP4_ART_UNDEFINED, MP4_ART_GIF, 12},
        {"GIF88a is no GIF", bytesOf("GIF88a"), MP4_ART_UNDEFINED, MP4_ART_UNDEFINED, 0},
        {"JPEG cut short", {0xFF, 0xD8}, MP4_ART_UNDEFINED, MP4_ART_UNDEFINED, 0},
        {"PNG without its last byte",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A},
         MP4_ART_UNDEFINED,
         MP4_ART_UNDEFINED,
         0},
        {"zero bytes", {}, MP4_ART_UNDEFINED, MP4_ART_UNDEFINED, 0},
        {"given type wins over the bytes", {0xFF, 0xD8, 0xFF}, MP4_ART_PNG, MP4_ART_PNG, 14},
        {"type outside the list", {0xFF, 0xD8, 0xFF}, MP4TagArtworkType(7), MP4TagArtworkType(7), 0},
    };
    for (const KindCase& c : cases) {
        // A fresh file with no items for each case, which is what brings the image count back to
        // one after the add.
        openWithItems({});
        ASSERT_TRUE(add(c.bytes, c.given)) << c.label;
        ASSERT_EQ(tags_->artworkCount, 1u) << c.label;
        EXPECT_EQ(tags_->artwork[0].type, c.shown) << c.label;
        ASSERT_TRUE(store()) << c.label;
        // Compares the whole serialized list, so the zero-byte case also proves that an empty
        // image still gets its own data box.
        EXPECT_EQ(itemListBytes(file()), serialize(ilst({coverItem({{c.dataType, c.bytes}})}))) << c.label;
        file_.reset();
    }
}

TEST_F(TagsArtwork, RemoveAndAddRebuildCovrInPlaceKeepingItsName) {
    const Bytes a = {0xFF, 0xD8, 0xFF, 'a'}, b = {0x89, 'P', 'N', 'G', 'b'}, c = bytesOf("GIF89a-c");
    // Two covr items with 2 + 1 images are fetched as one list of three. The octal \251 is the
    // byte 0xA9; written in hex before "ART", the escape would take in the A as another digit.
    openWithItems({textItem("\251nam", "N"), coverItem({{13, a}, {14, b}}, "front"), textItem("\251ART", "X"),
                   coverItem({{13, a}})});
    ASSERT_EQ(tags_->artworkCount, 3u);
    // The list goes from a, b, a to b, a; index 7 then changes nothing yet still returns true, and
    // adding c gives b, a, c.
    EXPECT_TRUE(MP4TagsRemoveArtwork(tags_.get(), 0));
    EXPECT_TRUE(MP4TagsRemoveArtwork(tags_.get(), 7));  // out of range: nothing
    ASSERT_TRUE(add(c));
    ASSERT_EQ(tags_->artworkCount, 3u);
    EXPECT_EQ(imageBytes(0), b);
    EXPECT_EQ(imageBytes(1), a);
    EXPECT_EQ(imageBytes(2), c);
    ASSERT_TRUE(store());
    // The rebuilt covr takes the place of the first one, between the name and artist items, and
    // keeps its trailing name "front". The second covr is gone, its image merged into the first.
    EXPECT_EQ(itemListBytes(file()),
              serialize(ilst({textItem("\251nam", "N"), coverItem({{14, b}, {13, a}, {12, c}}, "front"),
                              textItem("\251ART", "X")})));
}

TEST_F(TagsArtwork, SetReplacesOneImageInItsPlace) {
    const Bytes a = {0xFF, 0xD8, 0xFF, 'a'}, b = {0x89, 'P', 'N', 'G', 'b'};
    Bytes c = bytesOf("GIF89a-c");
    openWithItems({coverItem({{13, a}, {14, b}})});
    MP4TagArtwork art = {c.data(), uint32_t(c.size()), MP4_ART_UNDEFINED};
    // With two images, index 2 is one past the end. Unlike removal, setting an image out of range
    // reports failure.
    EXPECT_FALSE(MP4TagsSetArtwork(tags_.get(), 2, &art));  // out of range: nothing
    EXPECT_FALSE(MP4TagsSetArtwork(tags_.get(), 0, nullptr));
    ASSERT_TRUE(MP4TagsSetArtwork(tags_.get(), 0, &art));
    ASSERT_EQ(tags_->artworkCount, 2u);
    EXPECT_EQ(tags_->artwork[0].type, MP4_ART_GIF);
    ASSERT_TRUE(store());
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({coverItem({{12, c}, {14, b}})})));
}

TEST_F(TagsArtwork, RemovingEveryImageRemovesCovr) {
    openWithItems({coverItem({{13, {1}}}), textItem("\251nam", "N"), coverItem({{14, {2}}})});
    // Removes from the back, since taking out index 0 first would move the other image down to 0.
    // The two images come from separate covr items.
    ASSERT_TRUE(MP4TagsRemoveArtwork(tags_.get(), 1));
    ASSERT_TRUE(MP4TagsRemoveArtwork(tags_.get(), 0));
    EXPECT_EQ(tags_->artworkCount, 0u);
    // An empty list has a null array as well as a zero count.
    EXPECT_EQ(tags_->artwork, nullptr);
    ASSERT_TRUE(store());
    // With no image left the covr items go altogether; no empty one stays behind.
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251nam", "N")})));
}

TEST_F(TagsArtwork, CovrStaysAsItIsUnlessTheListChanged) {
    // Odd but readable: an image with an unusual type, one with no payload, a
    // trailing name. Nothing short of a change to the list may touch it.
    const BoxSpec cover = coverItem({{13, {0xFF, 0xD8, 0xFF, 1}}, {99, {5, 5}}, {14, {}}}, "art");
    openWithItems({cover});
    // An unrelated change makes the store rewrite the item list, which must carry the cover over
    // byte for byte. The new name item goes in after it.
    MP4TagsSetName(tags_.get(), "N");
    ASSERT_TRUE(store());
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({cover, textItem("\251nam", "N")})));

    // Taking the first image out and putting the same one back is no change.
    openWithItems({coverItem({{13, {0xFF, 0xD8, 0xFF, 1}}})});
    ASSERT_TRUE(MP4TagsRemoveArtwork(tags_.get(), 0));
    ASSERT_TRUE(add({0xFF, 0xD8, 0xFF, 1}));
    ASSERT_TRUE(store());
    // The store compares the resulting images with those in the file instead of noting that calls
    // were made, so an equal list leaves the file unmodified.
    EXPECT_FALSE(file().modified);
}

TEST_F(TagsArtwork, ImagesAreCopiesOwnedByTheSet) {
    openWithItems({});
    Bytes image = {0xFF, 0xD8, 0xFF, 3};
    ASSERT_TRUE(add(image));
    image.assign(image.size(), 0);  // the caller's buffer changes after the call
    // Growing the list must not disturb the first image. A hundred bytes of 7 match no signature,
    // hence the data type 0 expected below.
    ASSERT_TRUE(add(Bytes(100, 7)));
    EXPECT_EQ(imageBytes(0), (Bytes{0xFF, 0xD8, 0xFF, 3}));
    ASSERT_TRUE(store());
    EXPECT_EQ(itemListBytes(file()),
              serialize(ilst({coverItem({{13, {0xFF, 0xD8, 0xFF, 3}}, {0, Bytes(100, 7)}})})));
}

}  // namespace
}  // namespace zel::test
