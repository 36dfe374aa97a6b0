// Filling a tag set from the items of a file.
#include <functional>
#include <string>
#include <vector>

#include "unit/tags_fixture.h"

namespace zel::test {
namespace {

using FieldReader = std::function<std::optional<std::string>(const MP4Tags&)>;

// A null pointer becomes nullopt and any other value its decimal text, so a field that is missing
// can be told from one that holds 0: "pgap" with the byte 0 must give "0", while an empty "cpil"
// gives nothing. std::to_string takes the one-byte flags as integers, so 1 prints as "1" and not
// as a control character.
template <typename T>
std::optional<std::string> numberOf(const T* number) {
    return number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt;
}

// Joins the two halves of a number pair into one comparable string, so index 3 of total 12 reads
// "3/12" and a swap of the two would show.
template <typename Pair>
std::optional<std::string> pairOf(const Pair* pair) {
    // The pointer is null when the fetch found no usable pair, so it has to be tested before
    // either member is read.
    if (!pair)
        return std::nullopt;
    return std::to_string(pair->index) + "/" + std::to_string(pair->total);
}

// These readers reduce fields of different C types to one optional string, which lets a single
// table and a single loop check them all. Each takes the whole set, because the pointers inside it
// are only filled in by the fetch that runs later.
const FieldReader kName = [](const MP4Tags& t) { return textOf(t.name); };
const FieldReader kArtist = [](const MP4Tags& t) { return textOf(t.artist); };
const FieldReader kAlbum = [](const MP4Tags& t) { return textOf(t.album); };
const FieldReader kGenre = [](const MP4Tags& t) { return textOf(t.genre); };
const FieldReader kReleaseDate = [](const MP4Tags& t) { return textOf(t.releaseDate); };
const FieldReader kEncodingTool = [](const MP4Tags& t) { return textOf(t.encodingTool); };
const FieldReader kTrack = [](const MP4Tags& t) { return pairOf(t.track); };
const FieldReader kDisk = [](const MP4Tags& t) { return pairOf(t.disk); };
const FieldReader kTempo = [](const MP4Tags& t) { return numberOf(t.tempo); };
const FieldReader kGenreType = [](const MP4Tags& t) { return numberOf(t.genreType); };
const FieldReader kGenreId = [](const MP4Tags& t) { return numberOf(t.genreID); };
const FieldReader kCompilation = [](const MP4Tags& t) { return numberOf(t.compilation); };
const FieldReader kGapless = [](const MP4Tags& t) { return numberOf(t.gapless); };

// One file and the single field to look at in it. An expected value of nullopt means that the
// fetch succeeds and leaves the field null; it does not stand for a failed fetch.
struct FetchCase {
    const char* label;
    std::vector<BoxSpec> items;
    FieldReader field;
    std::optional<std::string> expected;
};

// googletest builds a new fixture object for each test, so every test gets its own directory.
// Within one test, writeBuilt() reuses the name "in.m4a" unless it is given another.
class TagsFetch : public TagsFileTest {};

// Malformed or missing items must cost only the field concerned: the loop demands a successful
// fetch for every row, including those whose data is too short.
TEST_F(TagsFetch, ReadsEachKindFromTheFirstDataBoxOfTheFirstItem) {
    // Kept apart from the empty string, which counts as a value here: an item with zero bytes of
    // text must give "", while an item with no data box gives this.
    const std::optional<std::string> absent;
    // Numbers are big-endian: the "geID" bytes 0, 0, 1, 0x2C give 256 + 44 = 300. In a "trkn" the
    // index sits in bytes 2 and 3 and the total in bytes 4 and 5, so six bytes are enough for 3/12
    // and five are not. With several data boxes or several items the first one wins, but an item
    // that cannot be parsed into boxes does not count as the first.
    const FetchCase cases[] = {
        {"text", {textItem("\251nam", "Song")}, kName, "Song"},
        {"empty text is a value", {dataItem("\251nam", 1, {})}, kName, ""},
        {"UTF-16 kept byte for byte",
         {dataItem("\251"
                   "ART",
                   2, {0xFE, 0xFF, 0x65, 0xE5})},
         kArtist,
         "\xFE\xFF\x65\xE5"},
        {"type 0 text",
         {dataItem("\251"
                   "alb",
                   0, bytesOf("Album"))},
         kAlbum,
         "Album"},
        {"several data boxes",
         {multiDataItem("\251gen", {{1, bytesOf("Rock")}, {1, bytesOf("Pop")}})},
         kGenre,
         "Rock"},
        {"two items",
         {textItem("\251"
                   "day",
                   "2001"),
          textItem("\251"
                   "day",
                   "2002")},
         kReleaseDate,
         "2001"},
        {"item without data", {emptyItem("\251nam")}, kName, absent},
        {"opaque item is passed over",
         {leaf("\251nam", bytesOf("junk")), textItem("\251nam", "Real")},
         kName,
         "Real"},
        {"data box shorter than its header",
         {container("\251too", {leaf("data", {0, 0, 0, 1, 0})})},
         kEncodingTool,
         absent},
        {"freeform item is not the field",
         {freeformItem("com.apple.iTunes", "ARTIST", "X")},
         kArtist,
         absent},
        {"trkn", {trackItem(3, 12)}, kTrack, "3/12"},
        {"trkn of 6 bytes", {dataItem("trkn", 0, {0, 0, 0, 3, 0, 12})}, kTrack, "3/12"},
        {"trkn too short", {dataItem("trkn", 0, {0, 0, 0, 3, 0})}, kTrack, absent},
        {"disk", {diskItem(1, 2)}, kDisk, "1/2"},
        {"disk too short", {dataItem("disk", 0, {0, 0, 0, 1})}, kDisk, absent},
        {"tmpo", {dataItem("tmpo", 21, {0, 120})}, kTempo, "120"},
        {"tmpo too short", {dataItem("tmpo", 21, {120})}, kTempo, absent},
        {"gnre", {dataItem("gnre", 0, {0, 18})}, kGenreType, "18"},
        {"geID", {dataItem("geID", 21, {0, 0, 1, 0x2C})}, kGenreId, "300"},
        {"geID too short", {dataItem("geID", 21, {0, 1, 0x2C})}, kGenreId, absent},
        {"cpil", {dataItem("cpil", 21, {1})}, kCompilation, "1"},
        {"cpil empty", {dataItem("cpil", 21, {})}, kCompilation, absent},
        {"pgap", {dataItem("pgap", 21, {0})}, kGapless, "0"},
    };
    for (const FetchCase& c : cases) {
        // The path string is a temporary that lives until the end of this statement, long enough
        // for the open. The handle closes at the end of each pass, before the next case writes to
        // the same path.
        OpenedFile file(MP4Read(writeBuilt(fileWithItems(c.items)).c_str()));
        ASSERT_NE(file.handle(), nullptr) << c.label;
        // A new set for each case, so that a value left from the previous row cannot pass for one
        // that was fetched.
        TagSet tags;
        ASSERT_TRUE(MP4TagsFetch(tags.get(), file.handle())) << c.label;
        EXPECT_EQ(c.field(*tags.get()), c.expected) << c.label;
    }
}

// Images are listed in file order across all cover items, even with another item between them. The
// first cover gives two images and the second four, so six are expected.
TEST_F(TagsFetch, ListsEveryImageOfEveryCoverItemWithItsType) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1};
    const Bytes png = {0x89, 'P', 'N', 'G', 2};
    const Bytes bmp = {'B', 'M', 3};
    const Bytes other = {4, 4};
    const Bytes gif = bytesOf("GIF89a5");
    // The number beside each image is the type code of its data box, and the table below shows
    // what it turns into: 13 is JPEG, 14 PNG, 27 BMP, 12 GIF and 0 undefined. The last image has
    // no bytes, yet still counts as an entry with its type.
    FileSpec spec = fileWithItems({
        coverItem({{13, jpeg}, {14, png}}, "cover name"),
        textItem("\251nam", "Song"),
        coverItem({{27, bmp}, {0, other}, {12, gif}, {13, {}}}),
    });
    OpenedFile file(MP4Read(writeBuilt(spec).c_str()));
    ASSERT_NE(file.handle(), nullptr);
    TagSet tags;
    ASSERT_TRUE(MP4TagsFetch(tags.get(), file.handle()));

    struct Expected {
        Bytes bytes;
        MP4TagArtworkType type;
    };
    const std::vector<Expected> expected = {
        {jpeg, MP4_ART_JPEG},       {png, MP4_ART_PNG}, {bmp, MP4_ART_BMP},
        {other, MP4_ART_UNDEFINED}, {gif, MP4_ART_GIF}, {{}, MP4_ART_JPEG},
    };
    // This must stop the test on a mismatch, because the loop below indexes the artwork array up
    // to the expected size.
    ASSERT_EQ(tags->artworkCount, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MP4TagArtwork& art = tags->artwork[i];
        const auto* bytes = static_cast<const uint8_t*>(art.data);
        EXPECT_EQ(Bytes(bytes, bytes + art.size), expected[i].bytes) << i;
        EXPECT_EQ(art.type, expected[i].type) << i;
    }
}

// The same item is put in differently shaped surroundings, and only its place and the boxes around
// it decide whether it is found. A list that is not accepted leaves the name null, and the fetch
// still succeeds.
TEST_F(TagsFetch, ReadsOnlyTheItunesItemList) {
    const BoxSpec named = textItem("\251nam", "Found");
    struct ScopeCase {
        const char* label;
        FileSpec spec;
        std::optional<std::string> expected;
    };
    std::vector<ScopeCase> cases;
    {
        FileSpec s = fileWithItems({named});
        s.fullMeta = false;  // as some encoders write the iTunes `meta`
        cases.push_back({"meta without version and flags", s, "Found"});
    }
    {
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({ilst({named})}, false)};
        cases.push_back({"meta without version, flags and handler", s, "Found"});
    }
    {
        // Differs from the case above only by the "keys" box, and that is enough for a meta
        // without a handler to be no longer taken for an iTunes one.
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({leaf("keys", {0, 0, 0, 0, 0, 0, 0, 0}), ilst({named})}, false)};
        cases.push_back({"version-less meta of keys without a handler", s, std::nullopt});
    }
    {
        // The version-less meta comes first and has a name of its own, so "Found" proves that the
        // full form is preferred over the order in the file.
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({hdlr("mdir"), ilst({textItem("\251nam", "Version-less")})}, false),
                               meta({hdlr("mdir"), ilst({named})})};
        cases.push_back({"the full iTunes meta before a version-less one", s, "Found"});
    }
    {
        // Handler and list are both right here; only the place is wrong, since the list is looked
        // for below udta.
        FileSpec s;
        s.noUdta = true;
        s.extraMoovChildren = {meta({hdlr("mdir"), ilst({named})})};
        cases.push_back({"meta directly in moov", s, std::nullopt});
    }
    {
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({hdlr("mdta"), ilst({named})})};
        cases.push_back({"meta with an mdta handler", s, std::nullopt});
    }
    {
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({hdlr("ID32"), leaf("ID32", {0, 0, 0, 0, 0x15, 0xC7}), ilst({named})})};
        cases.push_back({"meta with an ID32 handler", s, std::nullopt});
    }
    {
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({ilst({named})})};
        cases.push_back({"meta without a handler", s, "Found"});
    }
    {
        // The QuickTime meta in front also has an item list with a name, so a search that stopped
        // at the first meta would return "Other" or nothing.
        FileSpec s;
        s.noMeta = true;
        s.extraUdtaChildren = {meta({hdlr("mdta"), ilst({textItem("\251nam", "Other")})}, false),
                               meta({hdlr("mdir"), ilst({named})})};
        cases.push_back({"iTunes meta after a QuickTime one", s, "Found"});
    }
    {
        FileSpec s = fileWithItems({named});
        s.extraMoovChildren = {androidMeta({{"com.android.version", "11"}})};
        cases.push_back({"beside an Android meta", s, "Found"});
    }
    for (const ScopeCase& c : cases) {
        OpenedFile file(MP4Read(writeBuilt(c.spec).c_str()));
        ASSERT_NE(file.handle(), nullptr) << c.label;
        TagSet tags;
        ASSERT_TRUE(MP4TagsFetch(tags.get(), file.handle())) << c.label;
        EXPECT_EQ(textOf(tags->name), c.expected) << c.label;
    }
}

TEST_F(TagsFetch, ReplacesEverythingTheSetHeld) {
    // Both files are open at the same time, so they need different names; with the default name
    // the second would overwrite the first.
    OpenedFile withName(MP4Read(writeBuilt(fileWithItems({textItem("\251nam", "A")}), "a.m4a").c_str()));
    // Opened for modification because the set is stored into it at the end, which a read-only
    // handle would refuse.
    OpenedFile without(MP4Modify(writeBuilt(fileWithItems({}), "b.m4a").c_str(), 0));
    ASSERT_NE(withName.handle(), nullptr);
    ASSERT_NE(without.handle(), nullptr);
    TagSet tags;
    ASSERT_TRUE(MP4TagsFetch(tags.get(), withName.handle()));
    // Makes sure that the set really holds a name, as the null check after the second fetch would
    // prove nothing otherwise.
    ASSERT_EQ(textOf(tags->name), "A");
    const uint16_t tempo = 90;
    // The tempo and the artwork are set by hand, so the second fetch has to drop pending edits as
    // well as fetched values.
    MP4TagsSetTempo(tags.get(), &tempo);
    uint8_t image[] = {1, 2, 3};
    MP4TagArtwork art = {image, sizeof image, MP4_ART_PNG};
    MP4TagsAddArtwork(tags.get(), &art);

    ASSERT_TRUE(MP4TagsFetch(tags.get(), without.handle()));
    EXPECT_EQ(tags->name, nullptr);
    EXPECT_EQ(tags->tempo, nullptr);
    EXPECT_EQ(tags->artworkCount, 0u);
    // What was set before the fetch is forgotten: storing writes nothing.
    ASSERT_TRUE(MP4TagsStore(tags.get(), without.handle()));
    EXPECT_FALSE(without.file().modified);
}

// Needs no file, hence the plain TEST. Each call gets one bad argument or more and must report
// failure through its return value; valid values go along with the null set, so that the set is
// the reason for the refusal.
TEST(TagsArguments, NullSetOrHandleFailsCleanly) {
    TagSet tags;
    const char* text = "x";
    const uint16_t u16 = 1;
    const uint32_t u32 = 1;
    const uint8_t u8 = 1;
    const MP4TagTrack pair = {1, 2};
    const MP4TagDisk disk = {1, 2};
    MP4TagArtwork art = {nullptr, 0, MP4_ART_UNDEFINED};

    EXPECT_FALSE(MP4TagsFetch(nullptr, MP4_INVALID_FILE_HANDLE));
    EXPECT_FALSE(MP4TagsFetch(tags.get(), MP4_INVALID_FILE_HANDLE));
    EXPECT_FALSE(MP4TagsStore(nullptr, MP4_INVALID_FILE_HANDLE));
    EXPECT_FALSE(MP4TagsStore(tags.get(), MP4_INVALID_FILE_HANDLE));
    EXPECT_FALSE(MP4TagsSetName(nullptr, text));
    EXPECT_FALSE(MP4TagsSetEncodedBy(nullptr, text));
    EXPECT_FALSE(MP4TagsSetTrack(nullptr, &pair));
    EXPECT_FALSE(MP4TagsSetDisk(nullptr, &disk));
    EXPECT_FALSE(MP4TagsSetTempo(nullptr, &u16));
    EXPECT_FALSE(MP4TagsSetGenreType(nullptr, &u16));
    EXPECT_FALSE(MP4TagsSetGenreID(nullptr, &u32));
    EXPECT_FALSE(MP4TagsSetCompilation(nullptr, &u8));
    EXPECT_FALSE(MP4TagsSetGapless(nullptr, &u8));
    EXPECT_FALSE(MP4TagsAddArtwork(nullptr, &art));
    EXPECT_FALSE(MP4TagsRemoveArtwork(nullptr, 0));
    EXPECT_FALSE(MP4TagsAddArtwork(tags.get(), nullptr));
    art.size = 4;  // bytes claimed, none given
    EXPECT_FALSE(MP4TagsAddArtwork(tags.get(), &art));
    // Neither of the refused artworks may leave an entry behind in the set.
    EXPECT_EQ(tags->artworkCount, 0u);
    // Returns nothing to check, so the test passes here simply by coming back from the call.
    MP4TagsFree(nullptr);
}

}  // namespace
}  // namespace zel::test
