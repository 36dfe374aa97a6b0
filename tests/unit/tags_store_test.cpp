// Applying a tag set to a file: only what was set changes, in place.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "unit/tags_fixture.h"

namespace zel::test {
namespace {

// Fixture that keeps one tag set and at most one open file. A test opens a file through it, calls
// setters on tags_, stores, and then compares the tree in memory with the serialized form of the
// boxes it expects. file_ is declared after tags_, so the file closes before the tags are freed.
class TagsStore : public TagsFileTest {
protected:
    // Opens a file holding these items for modification and fetches its tags.
    void openWithItems(std::vector<BoxSpec> items) { openSpec(fileWithItems(std::move(items))); }
    // This returns void because the fatal asserts of GoogleTest leave the function without a
    // value.
    void openSpec(const FileSpec& spec) {
        // The argument is evaluated before emplace destroys an older file, and writeBuilt uses the
        // same name in.m4a for each call. A test that opens several files in a loop therefore
        // calls file_.reset() at the end of a round, or the old handle would still be open while
        // its file is overwritten.
        file_.emplace(MP4Modify(writeBuilt(spec).c_str(), 0));
        ASSERT_NE(file_->handle(), nullptr);
        // The fetch comes before the setters, so tags_ starts from what the file holds and the
        // store has to work out which fields were set since.
        ASSERT_TRUE(MP4TagsFetch(tags_.get(), file_->handle()));
    }
    bool store() { return MP4TagsStore(tags_.get(), file_->handle()); }
    mp4::Mp4File& file() { return file_->file(); }

    TagSet tags_;
    std::optional<OpenedFile> file_;
};

TEST_F(TagsStore, EveryFieldSurvivesCloseAndReopen) {
    // The file starts with a name and a track of 9 of 9, so the store has to replace two items and
    // add the others in a single call.
    const std::string path = writeBuilt(fileWithItems({textItem("\251nam", "Old"), trackItem(9, 9)}));
    const MP4TagTrack track = {3, 12};
    const MP4TagDisk disk = {1, 2};
    const uint16_t tempo = 128, genreType = 18;
    const uint32_t genreId = 1234567;
    // Gapless is set to 0 and the last text below is empty. Both have to come back as present
    // fields, since a zero or an empty text is a value and differs from a missing item.
    const uint8_t compilation = 1, gapless = 0;
    // The image buffers are not const because the data pointer of MP4TagArtwork is not const
    // either.
    uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 7, 7};
    uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 9};
    // The order matches that of `fetched` further down, and the two arrays are compared by index.
    // A field added to one has to go to the same place in the other.
    const char* texts[11] = {"Name",     "Artist", "Album Artist", "Album", "Grouping", "Composer",
                             "Comments", "Genre",  "2024-05-01",   "Tool",  ""};
    {
        // The inner scope closes the writing handle before the file is opened again, and the
        // values are then read into a second tag set. Nothing compared below can come from the
        // memory the setters filled.
        OpenedFile file(MP4Modify(path.c_str(), 0));
        ASSERT_NE(file.handle(), nullptr);
        TagSet tags;
        ASSERT_TRUE(MP4TagsFetch(tags.get(), file.handle()));
        EXPECT_TRUE(MP4TagsSetName(tags.get(), texts[0]));
        EXPECT_TRUE(MP4TagsSetArtist(tags.get(), texts[1]));
        EXPECT_TRUE(MP4TagsSetAlbumArtist(tags.get(), texts[2]));
        EXPECT_TRUE(MP4TagsSetAlbum(tags.get(), texts[3]));
        EXPECT_TRUE(MP4TagsSetGrouping(tags.get(), texts[4]));
        EXPECT_TRUE(MP4TagsSetComposer(tags.get(), texts[5]));
        EXPECT_TRUE(MP4TagsSetComments(tags.get(), texts[6]));
        EXPECT_TRUE(MP4TagsSetGenre(tags.get(), texts[7]));
        EXPECT_TRUE(MP4TagsSetReleaseDate(tags.get(), texts[8]));
        EXPECT_TRUE(MP4TagsSetEncodingTool(tags.get(), texts[9]));
        EXPECT_TRUE(MP4TagsSetEncodedBy(tags.get(), texts[10]));
        EXPECT_TRUE(MP4TagsSetTrack(tags.get(), &track));
        EXPECT_TRUE(MP4TagsSetDisk(tags.get(), &disk));
        EXPECT_TRUE(MP4TagsSetTempo(tags.get(), &tempo));
        EXPECT_TRUE(MP4TagsSetGenreType(tags.get(), &genreType));
        EXPECT_TRUE(MP4TagsSetGenreID(tags.get(), &genreId));
        EXPECT_TRUE(MP4TagsSetCompilation(tags.get(), &compilation));
        EXPECT_TRUE(MP4TagsSetGapless(tags.get(), &gapless));
        // The first cover is given without a type and is read back as MP4_ART_JPEG, so the type
        // has to be settled without help from the caller. The second one states its type.
        MP4TagArtwork first = {jpeg, sizeof jpeg, MP4_ART_UNDEFINED};
        MP4TagArtwork second = {png, sizeof png, MP4_ART_PNG};
        EXPECT_TRUE(MP4TagsAddArtwork(tags.get(), &first));
        EXPECT_TRUE(MP4TagsAddArtwork(tags.get(), &second));
        ASSERT_TRUE(MP4TagsStore(tags.get(), file.handle()));
        EXPECT_TRUE(file.file().modified);
    }
    OpenedFile reopened(MP4Read(path.c_str()));
    ASSERT_NE(reopened.handle(), nullptr);
    TagSet back;
    ASSERT_TRUE(MP4TagsFetch(back.get(), reopened.handle()));
    const char* const fetched[11] = {back->name,        back->artist,       back->albumArtist, back->album,
                                     back->grouping,    back->composer,     back->comments,    back->genre,
                                     back->releaseDate, back->encodingTool, back->encodedBy};
    // textOf turns a null pointer into an empty optional, so a lost field fails the comparison
    // instead of being read through, and it also differs from the empty text at index 10.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(textOf(fetched[i]), std::string(texts[i])) << i;
    // A fatal assert, because the lines below read through these pointers.
    ASSERT_TRUE(back->track && back->disk && back->tempo && back->genreType && back->genreID &&
                back->compilation && back->gapless);
    EXPECT_EQ(back->track->index, 3);
    EXPECT_EQ(back->track->total, 12);
    EXPECT_EQ(back->disk->index, 1);
    EXPECT_EQ(back->disk->total, 2);
    EXPECT_EQ(*back->tempo, 128);
    EXPECT_EQ(*back->genreType, 18);
    EXPECT_EQ(*back->genreID, 1234567u);
    EXPECT_EQ(*back->compilation, 1);
    EXPECT_EQ(*back->gapless, 0);
    ASSERT_EQ(back->artworkCount, 2u);
    EXPECT_EQ(back->artwork[0].type, MP4_ART_JPEG);
    EXPECT_EQ(Bytes(jpeg, jpeg + sizeof jpeg),
              Bytes(static_cast<uint8_t*>(back->artwork[0].data),
                    static_cast<uint8_t*>(back->artwork[0].data) + back->artwork[0].size));
    EXPECT_EQ(back->artwork[1].type, MP4_ART_PNG);
    EXPECT_EQ(back->artwork[1].size, sizeof png);
}

// Two of eight items are set. The other six are kinds that a rewrite from parsed values could
// damage: a freeform item, an unknown code, a body that is no run of boxes, a cover built with an
// extra text, and a tempo in four bytes where the store itself writes two. They have to stay byte
// for byte and in their places.
TEST_F(TagsStore, RewritesSetItemsWhereTheyStandAndKeepsTheRest) {
    const BoxSpec freeform = freeformItem("com.apple.iTunes", "iTunNORM", "0000 1111");
    const BoxSpec artist = textItem("\251ART", "Artist");
    const BoxSpec unknown = dataItem("xid ", 1, bytesOf("label:id"));
    const BoxSpec opaque = leaf("zzzz", bytesOf("not boxes"));
    const BoxSpec cover = coverItem({{13, {0xFF, 0xD8, 0xFF}}}, "front");
    const BoxSpec wideTempo = dataItem("tmpo", 21, {0, 0, 0, 99});
    openWithItems(
        {textItem("\251nam", "Old"), freeform, artist, unknown, trackItem(1, 2), opaque, cover, wideTempo});
    const MP4TagTrack track = {3, 4};
    MP4TagsSetName(tags_.get(), "New");
    MP4TagsSetTrack(tags_.get(), &track);
    ASSERT_TRUE(store());
    EXPECT_TRUE(file().modified);
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251nam", "New"), freeform, artist, unknown,
                                                     trackItem(3, 4), opaque, cover, wideTempo})));
}

// Three items share the name code: one with an unreadable body, one with a single value and one
// with two. The new text takes the place of the first, although that one held nothing usable, and
// the other two disappear, so no reader can still meet an old name.
TEST_F(TagsStore, CollapsesAllItemsOfACodeIntoTheFirst) {
    openWithItems({leaf("\251nam", bytesOf("junk")), textItem("\251ART", "A"), textItem("\251nam", "B"),
                   multiDataItem("\251nam", {{1, bytesOf("C")}, {1, bytesOf("D")}})});
    MP4TagsSetName(tags_.get(), "E");
    ASSERT_TRUE(store());
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251nam", "E"), textItem("\251ART", "A")})));
}

// Setting a field to null asks for its removal, which is different from leaving it alone. Both
// name items go, though they are not neighbours, and the untouched artist and cover stay.
TEST_F(TagsStore, NullRemovesEveryItemOfTheField) {
    openWithItems({textItem("\251nam", "A"), textItem("\251ART", "X"), textItem("\251nam", "B"),
                   diskItem(1, 1), coverItem({{13, {1}}})});
    MP4TagsSetName(tags_.get(), nullptr);
    MP4TagsSetDisk(tags_.get(), nullptr);
    ASSERT_TRUE(store());
    // The tag set agrees with the file: a removed field reads as null without another fetch.
    EXPECT_EQ(tags_->name, nullptr);
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251ART", "X"), coverItem({{13, {1}}})})));
}

// The fields are set as genre ID, tempo, album but are written as album, tempo, genre ID, so the
// order comes from the store and not from the calls. The free box inside the list keeps its place
// and size and is not used up for the new items. A tempo of 120 takes two bytes, a genre ID of 7
// takes four.
TEST_F(TagsStore, AppendsNewItemsAtTheEnd) {
    openWithItems({textItem("\251ART", "X"), freeBox(16)});
    const uint16_t tempo = 120;
    const uint32_t genreId = 7;
    MP4TagsSetGenreID(tags_.get(), &genreId);
    MP4TagsSetTempo(tags_.get(), &tempo);
    MP4TagsSetAlbum(tags_.get(), "Al");
    ASSERT_TRUE(store());
    EXPECT_EQ(itemListBytes(file()),
              serialize(ilst({textItem("\251ART", "X"), freeBox(16), textItem("\251alb", "Al"),
                              dataItem("tmpo", 21, {0, 120}), dataItem("geID", 21, {0, 0, 0, 7})})));
}

// The values have to be copied when the setter is called. If the tag set kept pointers, the store
// would write "Other", 9 of 9 and a tempo of 1.
TEST_F(TagsStore, SettersCopyWhatTheyAreGiven) {
    openWithItems({});
    char name[] = "First";
    MP4TagTrack track = {3, 4};
    uint16_t tempo = 60;
    MP4TagsSetName(tags_.get(), name);
    MP4TagsSetTrack(tags_.get(), &track);
    MP4TagsSetTempo(tags_.get(), &tempo);
    // The caller reuses its buffers before the store.
    std::strcpy(name, "Other");
    track = {9, 9};
    tempo = 1;
    EXPECT_EQ(textOf(tags_->name), "First");
    ASSERT_TRUE(store());
    EXPECT_EQ(
        itemListBytes(file()),
        serialize(ilst({textItem("\251nam", "First"), trackItem(3, 4), dataItem("tmpo", 21, {0, 60})})));
}

// The modified flag has to follow the bytes of the item list, not the number of setters called.
// Setting a field to the value it has, or removing one that is absent, leaves the flag false and
// the list as it was. The duplicates count as a change even though the text is the same, because
// two items become one.
TEST_F(TagsStore, ChangesTheTreeOnlyWhenAnItemDiffers) {
    struct ModifiedCase {
        const char* label;
        std::vector<BoxSpec> items;
        std::function<void(const MP4Tags*)> edit;
        bool modified;
    };
    const ModifiedCase cases[] = {
        {"nothing set", {textItem("\251nam", "Same")}, [](const MP4Tags*) {}, false},
        {"same value",
         {textItem("\251nam", "Same")},
         [](const MP4Tags* t) { MP4TagsSetName(t, "Same"); },
         false},
        {"absent field removed",
         {textItem("\251nam", "Same")},
         [](const MP4Tags* t) { MP4TagsSetTempo(t, nullptr); },
         false},
        {"nothing to remove and no item list",
         {},
         [](const MP4Tags* t) { MP4TagsSetName(t, nullptr); },
         false},
        {"other value",
         {textItem("\251nam", "Same")},
         [](const MP4Tags* t) { MP4TagsSetName(t, "New"); },
         true},
        {"same value over duplicates",
         {textItem("\251nam", "Same"), textItem("\251nam", "Same")},
         [](const MP4Tags* t) { MP4TagsSetName(t, "Same"); },
         true},
        {"same pair from a short item",
         {dataItem("disk", 0, {0, 0, 0, 1, 0, 2, 0, 0})},
         [](const MP4Tags* t) {
             // The item already holds 1 of 2 in its bytes 0, 1, 0, 2, and the flag is still
             // expected to be true: equal numbers are not enough when the item is not in the form
             // the store writes.
             const MP4TagDisk disk = {1, 2};
             MP4TagsSetDisk(t, &disk);
         },
         true},
    };
    for (const ModifiedCase& c : cases) {
        openWithItems(c.items);
        // Taken after the fetch and before the edit, so the comparison covers the setter and the
        // store together.
        const Bytes before = itemListBytes(file());
        c.edit(tags_.get());
        ASSERT_TRUE(store()) << c.label;
        EXPECT_EQ(file().modified, c.modified) << c.label;
        if (!c.modified) {
            EXPECT_EQ(itemListBytes(file()), before) << c.label;
        }
        // Closes this file before the next round writes its own under the same name.
        file_.reset();
    }
}

// The setter knows the tag set but no file, so it cannot refuse. The refusal comes from the store,
// which gets the handle, and it has to come before the tree is touched.
TEST_F(TagsStore, ReadOnlyHandleRefusesAndKeepsTheTree) {
    OpenedFile file(MP4Read(writeBuilt(fileWithItems({textItem("\251nam", "A")})).c_str()));
    ASSERT_NE(file.handle(), nullptr);
    ASSERT_TRUE(MP4TagsFetch(tags_.get(), file.handle()));
    MP4TagsSetName(tags_.get(), "B");
    EXPECT_FALSE(MP4TagsStore(tags_.get(), file.handle()));
    EXPECT_FALSE(file.file().modified);
    EXPECT_EQ(itemListBytes(file.file()), serialize(ilst({textItem("\251nam", "A")})));
}

// mutagen stops reading `moov` at a version-less `meta` (Android's `mdta`
// keys), so the `udta` of the items goes before one; the keys stay as they are.
TEST_F(TagsStore, UdtaGoesBeforeAVersionlessMetaInMoov) {
    const BoxSpec android = androidMeta({{"com.android.version", "13"}});
    struct PlaceCase {
        const char* label;
        FileSpec spec;
    };
    // Without any `udta` the store has to create one in the right place instead of appending it to
    // `moov`.
    FileSpec withoutUdta;
    withoutUdta.noUdta = true;
    withoutUdta.extraMoovChildren = {android};
    // The copy keeps noUdta, so the one `udta` of this file is the extra one behind the `meta`. It
    // holds no item list yet. The store has to move it as well as fill it, since the order
    // expected below has a single `udta`, ahead of the `meta`.
    FileSpec udtaBehind = withoutUdta;
    udtaBehind.extraMoovChildren = {android,
                                    udta({leaf("\251xyz", bytesOf("\x00\x11\x15\xc7+52.5+013.4/"))})};
    const PlaceCase cases[] = {{"no udta", withoutUdta}, {"udta behind the meta", udtaBehind}};
    for (const PlaceCase& c : cases) {
        openSpec(c.spec);
        MP4TagsSetName(tags_.get(), "N");
        ASSERT_TRUE(store()) << c.label;
        std::vector<std::string> order;
        for (const mp4::Box& box : file().moov.children) order.push_back(mp4::fourCcText(box.type));
        EXPECT_EQ(order, (std::vector<std::string>{"mvhd", "trak", "udta", "meta"})) << c.label;
        // The `meta` is the last child in both cases, and its bytes must equal the ones the file
        // was built from.
        EXPECT_EQ(boxBytes(file().moov.children.back()), serialize(android)) << c.label;
        file_.reset();
    }
}

// A QuickTime movie's `trak` may hold a version-less `meta` (an iPhone's
// keys), which stops the same readers inside the `trak`: the `udta` of the
// items goes before the first `trak`, which stays byte for byte. A full
// `meta` in a `trak` stops nobody, and the order stays.
TEST_F(TagsStore, UdtaGoesBeforeTheTraksWhenATrakHoldsAVersionlessMeta) {
    const BoxSpec keys = androidMeta({{"com.apple.quicktime.video-orientation", "1"}});
    // Builds a file with a second track whose `trak` carries the given `meta`. With items the file
    // has a `udta` with an old name, without them it has no `udta`, so one builder covers both
    // moving and creating it.
    const auto withTrakMeta = [](BoxSpec trakMeta, bool items) {
        FileSpec spec = items ? fileWithItems({textItem("\251nam", "Old")}) : FileSpec{};
        spec.noUdta = !items;
        TrackSpec video;
        video.handler = "vide";
        video.id = 2;
        video.timeScale = 600;
        video.duration = 1800;
        video.extraTrakChildren = {std::move(trakMeta)};
        spec.tracks.push_back(video);
        return spec;
    };
    BoxSpec fullMeta = keys;
    // These four bytes are the one difference from `keys`, so the other order expected in the
    // third case depends on them alone.
    fullMeta.body = Bytes(4, 0);  // version and flags
    struct PlaceCase {
        const char* label;
        FileSpec spec;
        std::vector<std::string> order;
    };
    const std::vector<std::string> udtaFirst = {"mvhd", "udta", "trak", "trak"};
    const PlaceCase cases[] = {
        {"no udta", withTrakMeta(keys, false), udtaFirst},
        {"items in a udta behind the traks", withTrakMeta(keys, true), udtaFirst},
        {"a full meta in the trak", withTrakMeta(fullMeta, true), {"mvhd", "trak", "trak", "udta"}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        openSpec(c.spec);
        // Before the store the children are `mvhd`, `trak`, `trak`, with a `udta` behind them or
        // none, so index 2 is the second track, the one with the `meta`.
        const Bytes trak = boxBytes(file().moov.children[2]);
        MP4TagsSetName(tags_.get(), "N");
        ASSERT_TRUE(store());
        std::vector<std::string> order;
        for (const mp4::Box& box : file().moov.children) order.push_back(mp4::fourCcText(box.type));
        EXPECT_EQ(order, c.order);
        // Once a `udta` has moved to index 1, the same track sits at index 3. Searching from the
        // back for the last `trak` finds it in either order.
        EXPECT_EQ(
            boxBytes(*std::find_if(file().moov.children.rbegin(), file().moov.children.rend(),
                                   [](const mp4::Box& box) { return box.type == mp4::fourCc("trak"); })),
            trak);
        EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251nam", "N")})));
        file_.reset();
    }
}

// A field kept in a QuickTime keyed list as well gets the new text there,
// whatever the list's place and whichever name it uses; every other key,
// a key whose value is no text, and a field removed or left alone stay.
TEST_F(TagsStore, KeyedListsGetTheNewTextOfTheirFields) {
    // Builds the keyed list from its texts and then swaps the last value for a number. A key whose
    // value is no text can be made this way from a helper that takes text pairs.
    const auto keyed = [](std::vector<std::pair<std::string, std::string>> keys, Bytes numberValue) {
        BoxSpec meta = androidMeta(std::move(keys));
        Bytes code;
        // A value in a keyed list has the position of its key as its box type, counted from 1 and
        // stored in four big-endian bytes. With six keys the last value gets the type 0, 0, 0, 6.
        appendBe32(code, uint32_t(meta.children[2].children.size()));  // the last key: a number
        meta.children[2].children.back() = dataItem(std::string(code.begin(), code.end()), 21, numberValue);
        return meta;
    };
    // The title stands here under two names, with and without the QuickTime prefix, and both have
    // to get the new text. The "0" of the comment is a placeholder that `keyed` replaces with the
    // number.
    const std::vector<std::pair<std::string, std::string>> before = {{"com.apple.quicktime.title", "Old"},
                                                                     {"com.apple.quicktime.make", "Phone"},
                                                                     {"artist", "Old Artist"},
                                                                     {"com.apple.quicktime.album", "Kept"},
                                                                     {"title", "Old Plain"},
                                                                     {"comment", "0"}};
    const std::vector<std::pair<std::string, std::string>> after = {
        {"com.apple.quicktime.title", "N\xC3\xA9w"},
        {"com.apple.quicktime.make", "Phone"},
        {"artist", "New Artist"},
        {"com.apple.quicktime.album", "Kept"},
        {"title", "N\xC3\xA9w"},
        {"comment", "0"}};
    // The same list is tried in two places, directly in `moov` and inside `udta`, and the same
    // result is expected from both.
    FileSpec inMoov;
    inMoov.extraMoovChildren = {keyed(before, {7})};
    FileSpec inUdta;
    inUdta.extraUdtaChildren = {keyed(before, {7})};
    for (const FileSpec& spec : {inMoov, inUdta}) {
        openSpec(spec);
        MP4TagsSetName(tags_.get(), "N\xC3\xA9w");
        MP4TagsSetArtist(tags_.get(), "New Artist");
        MP4TagsSetComments(tags_.get(), "a comment");  // its key holds a number: left as it is
        MP4TagsSetAlbum(tags_.get(), nullptr);         // removed: the keyed album stays
        ASSERT_TRUE(store());
        const mp4::Box* moovMeta = nullptr;
        for (const mp4::Box& box : file().moov.children) {
            if (box.type == mp4::fourCc("meta"))
                moovMeta = &box;
        }
        // With no `meta` directly in `moov`, the keyed list is the last child of `udta`.
        const mp4::Box* meta =
            moovMeta ? moovMeta : &file().moov.find({mp4::fourCc("udta")})->children.back();
        // One comparison of the whole box covers the changed texts, the sizes that grew with them,
        // and the keys that had to stay, among them the number 7.
        EXPECT_EQ(boxBytes(*meta), serialize(keyed(after, {7})));
        file_.reset();
    }
}

// Items in a second `udta` (behind one of QuickTime boxes) are edited where
// they are; ffprobe reads every udta, so new items elsewhere stayed hidden
// behind the old ones.
TEST_F(TagsStore, ItemsOfASecondUdtaAreEditedThere) {
    // The first `udta` holds a location text and no `meta`, so a search that stops at the first
    // `udta` would find no items here.
    FileSpec spec;
    spec.noMeta = true;
    spec.extraUdtaChildren = {quickTimeText("\251xyz", "+52.5200+013.4050/")};
    const BoxSpec second =
        udta({meta({hdlr("mdir"), ilst({textItem("\251ART", "Old"), textItem("\251too", "T")})})});
    spec.extraMoovChildren = {second};
    openSpec(spec);
    // The fetch has to look into the second `udta` too, or the store would take the artist for a
    // missing field.
    EXPECT_EQ(textOf(tags_->artist), "Old");
    MP4TagsSetArtist(tags_.get(), "New");
    ASSERT_TRUE(store());
    // The boxes are gathered by a loop over `moov`, so that a third `udta` created by mistake
    // would show in the count below.
    std::vector<Bytes> udtas;
    for (const mp4::Box& box : file().moov.children) {
        if (box.type == mp4::fourCc("udta"))
            udtas.push_back(boxBytes(box));
    }
    ASSERT_EQ(udtas.size(), 2u);
    EXPECT_EQ(udtas[0], serialize(udta({quickTimeText("\251xyz", "+52.5200+013.4050/")})));
    EXPECT_EQ(udtas[1], serialize(udta({meta(
                            {hdlr("mdir"), ilst({textItem("\251ART", "New"), textItem("\251too", "T")})})})));
}

// Each case lacks a different part of the path from `udta` down to `ilst`, or has a `meta` in it
// that is not the one for items. The store must add just what is missing, and the whole `udta` is
// compared so that boxes it should have left alone are checked as well.
TEST_F(TagsStore, CreatesWhatIsMissingOfTheItemList) {
    const BoxSpec added = textItem("\251nam", "N");
    const BoxSpec itunesMeta = meta({hdlr("mdir"), ilst({added})});
    // This handler has a body of its own, ending in a name. If the store replaced it with the
    // handler it creates for a new `meta`, the bytes would differ.
    const BoxSpec ownHandler =
        leaf("hdlr", bytesOf(std::string(8, '\0') + "mdirappl" + std::string(8, '\0') + "tagger"));
    struct CreateCase {
        const char* label;
        FileSpec spec;
        BoxSpec expectedUdta;
    };
    std::vector<CreateCase> cases;
    // Lets a case state its FileSpec inside the push_back call, as the changes it makes to a
    // default one.
    auto with = [](auto change) {
        FileSpec spec;
        change(spec);
        return spec;
    };
    cases.push_back({"no udta", with([](FileSpec& s) { s.noUdta = true; }), udta({itunesMeta})});
    cases.push_back({"empty udta", with([](FileSpec& s) { s.emptyUdta = true; }), udta({itunesMeta})});
    cases.push_back({"udta without meta", with([](FileSpec& s) { s.noMeta = true; }), udta({itunesMeta})});
    cases.push_back({"meta without ilst", with([](FileSpec& s) { s.noIlst = true; }), udta({itunesMeta})});
    cases.push_back({"udta holding only chpl", with([](FileSpec& s) {
                         s.noUdta = true;
                         s.neroChapters = {{0, "One"}};
                     }),
                     udta({chpl({{0, "One"}}), itunesMeta})});
    // The `meta` is there with an empty list but no handler. The handler has to be put in front of
    // the list, which gives the same bytes as a `meta` created from nothing.
    cases.push_back({"meta without hdlr", with([](FileSpec& s) {
                         s.noMeta = true;
                         s.extraUdtaChildren = {meta({ilst({})})};
                     }),
                     udta({itunesMeta})});
    // The missing list goes behind the free box. Neither that box nor the handler is moved or
    // rewritten.
    cases.push_back({"own hdlr kept", with([&](FileSpec& s) {
                         s.noMeta = true;
                         s.extraUdtaChildren = {meta({ownHandler, freeBox(8)})};
                     }),
                     udta({meta({ownHandler, freeBox(8), ilst({added})})})});
    // Edited where it stands, in the form every reader takes.
    cases.push_back({"version-less iTunes meta turned full", with([](FileSpec& s) {
                         s.fullMeta = false;
                         s.items = {textItem("\251nam", "QT"), textItem("\251too", "FAAC")};
                     }),
                     udta({meta({hdlr("mdir"), ilst({added, textItem("\251too", "FAAC")})})})});
    // Readers that take the first `meta` of `udta` (mutagen) must meet the new one.
    const BoxSpec keysMeta = meta({hdlr("mdta"), leaf("keys", {0, 0, 0, 0, 0, 0, 0, 0}), ilst({})}, false);
    // This `meta` has an `ilst` too, but it belongs to the keys. The new item must not land in it,
    // and the new `meta` has to come before it.
    cases.push_back({"QuickTime keys meta left behind the new one", with([&](FileSpec& s) {
                         s.noMeta = true;
                         s.extraUdtaChildren = {keysMeta};
                     }),
                     udta({itunesMeta, keysMeta})});
    // It holds neither a handler nor a list, so nothing marks it as a place for items. Unlike the
    // iTunes `meta` above, it is not turned into the full form.
    const BoxSpec otherMeta =
        meta({leaf("iinf", {0, 0, 0, 0, 0, 0}), leaf("pitm", {0, 0, 0, 0, 0, 1})}, false);
    cases.push_back({"version-less meta of other boxes left as it is", with([&](FileSpec& s) {
                         s.noMeta = true;
                         s.extraUdtaChildren = {otherMeta};
                     }),
                     udta({itunesMeta, otherMeta})});
    {
        // The two boxes that were in the file are marked as having a large header. The `ilst`
        // inside is not, because the store creates it and gives it the ordinary header.
        BoxSpec expected = udta({itunesMeta});
        expected.largeHeader = true;
        expected.children[0].largeHeader = true;
        cases.push_back({"udta and meta with 64-bit headers keep them", with([](FileSpec& s) {
                             s.largeHeaders = true;
                             s.noIlst = true;
                         }),
                         expected});
    }
    for (const CreateCase& c : cases) {
        openSpec(c.spec);
        MP4TagsSetName(tags_.get(), "N");
        ASSERT_TRUE(store()) << c.label;
        EXPECT_TRUE(file().modified) << c.label;
        // The comparison is made on serialized bytes, so it also covers child order, header form
        // and sizes.
        EXPECT_EQ(udtaBytes(file()), serialize(c.expectedUdta)) << c.label;
        file_.reset();
    }
}

// The Android keys name no field of the tag set, so there is nothing in them to update even though
// two fields are set. The name is replaced in `udta` and the new artist goes behind it.
TEST_F(TagsStore, LeavesAnAndroidMetaInMoovAlone) {
    FileSpec spec = fileWithItems({textItem("\251nam", "A")});
    const BoxSpec android = androidMeta({{"com.android.version", "11"}, {"com.android.capture.fps", "30"}});
    spec.extraMoovChildren = {android};
    openSpec(spec);
    MP4TagsSetName(tags_.get(), "B");
    MP4TagsSetArtist(tags_.get(), "C");
    ASSERT_TRUE(store());
    const mp4::Box* moovMeta = file().moov.child(mp4::fourCc("meta"));
    ASSERT_NE(moovMeta, nullptr);
    EXPECT_EQ(boxBytes(*moovMeta), serialize(android));
    EXPECT_EQ(itemListBytes(file()), serialize(ilst({textItem("\251nam", "B"), textItem("\251ART", "C")})));
}

// The setters accept values that could not be written, so the store has to measure the result
// before it changes anything.
TEST_F(TagsStore, ItemsNoMoovCanHoldAreRefusedWithoutAChange) {
    // Our own open refuses a `moov` beyond kMaxMoovSize, so writing one would lose the file.
    struct LimitCase {
        const char* label;
        std::function<bool(const MP4Tags*)> edit;
    };
    const LimitCase cases[] = {
        {"cover",
         [](const MP4Tags* t) {
             // The image alone stays 64 bytes under the limit. It is the boxes around it, together
             // with the rest of `moov`, that pass the limit, so a check of the image size by
             // itself would let it through.
             Bytes image(mp4::kMaxMoovSize - 64, 0xFF);
             MP4TagArtwork art = {image.data(), uint32_t(image.size()), MP4_ART_JPEG};
             return MP4TagsAddArtwork(t, &art);
         }},
        {"text",
         [](const MP4Tags* t) { return MP4TagsSetName(t, std::string(mp4::kMaxMoovSize, 'x').c_str()); }},
    };
    for (const LimitCase& c : cases) {
        openWithItems({textItem("\251nam", "A")});
        const Bytes before = udtaBytes(file());
        // The setter has to succeed, or the refusal below would prove nothing about the store.
        ASSERT_TRUE(c.edit(tags_.get())) << c.label;
        EXPECT_FALSE(store()) << c.label;
        EXPECT_FALSE(file().modified) << c.label;
        // The whole `udta` is compared, not just the item list, so a box added before the refusal
        // would be noticed.
        EXPECT_EQ(udtaBytes(file()), before) << c.label;
        file_.reset();
    }
}

}  // namespace
}  // namespace zel::test
