// The in-memory box tree: which boxes become containers, and that an
// unchanged tree serialises to the bytes it was parsed from.
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "mp4/boxes/box.h"
#include "mp4/boxes/box_source.h"

namespace zel::test {
namespace {

using mp4::Box;
using mp4::fourCc;

// Parses a whole serialised moov box; the tree when it parses.
std::optional<Box> parseMoovBox(const Bytes& moovBox, bool largeHeader = false) {
    // parseMoov is handed only the body, so the caller has to know the header form: 8 bytes, or 16
    // when a 64-bit size follows the type. The flag goes along as well, because the body alone
    // cannot tell which header the root must be written back with.
    const size_t header = largeHeader ? 16 : 8;
    Box moov;
    if (!mp4::parseMoov(moovBox.data() + header, moovBox.size() - header, largeHeader, moov))
        return std::nullopt;
    return moov;
}

// The slice runs from the first header byte of moov to its end, so it can be compared directly
// with the serialised tree.
Bytes moovOf(const FileSpec& shape) {
    BuiltFile built = buildLaidOut(shape);
    return Bytes(built.bytes.begin() + built.moovOffset,
                 built.bytes.begin() + built.moovOffset + built.moovSize);
}

struct LayoutCase {
    const char* name;
    FileSpec shape;
};

// Each shape goes through the same round trip. The large-header and version-less cases start as
// copies of `tagged`, so the same items are also read under those layouts.
std::vector<LayoutCase> layouts() {
    std::vector<LayoutCase> cases;
    FileSpec tagged;
    // Where a letter that is also a hex digit follows \xA9, the literal is split: in "\xA9" "cmt"
    // the escape would otherwise swallow the c. "\xA9nam" needs no split, as n is not a hex digit.
    tagged.items = {textItem("\xA9nam", "Title"),
                    trackItem(3, 12),
                    freeformItem("com.apple.iTunes", "iTunNORM", "x"),
                    coverItem({{13, Bytes(40, 0xFF)}}, "cover name"),
                    emptyItem("\xA9"
                              "cmt"),
                    multiDataItem("\xA9"
                                  "ART",
                                  {{1, bytesOf("A")}, {1, bytesOf("B")}})};
    cases.push_back({"tagged", tagged});
    FileSpec large = tagged;
    large.largeHeaders = true;
    large.co64 = true;
    cases.push_back({"largeHeadersAndCo64", large});
    FileSpec quickTime = tagged;
    quickTime.fullMeta = false;
    quickTime.freeBeforeIlst = 24;
    quickTime.freeAfterIlst = 40;
    cases.push_back({"metaWithoutVersion", quickTime});
    FileSpec phone;
    phone.extraMoovChildren = {androidMeta({{"com.android.version", "12"}})};
    cases.push_back({"androidMeta", phone});
    FileSpec chapters;
    chapters.qtChapters = {{"One", 1000}, {"Two", 2000}};
    chapters.neroChapters = {{0, "One"}, {10000000, "Two"}};
    chapters.extraUdtaChildren = {leaf("Xtra", Bytes(12, 1)), leaf("name", bytesOf("n"))};
    cases.push_back({"chaptersAndOtherUdtaBoxes", chapters});
    FileSpec empty;
    empty.emptyUdta = true;
    cases.push_back({"emptyUdta", empty});
    FileSpec fragmented;
    fragmented.fragmented = true;
    cases.push_back({"fragmented", fragmented});
    return cases;
}

// Collects what a tree streams, to hold it against its serialisation.
struct CollectedBytes final : mp4::ByteSink {
    Bytes bytes;
    // Appends rather than assigns, so a tree handed over in several pieces still ends up as one
    // run in the order it was streamed.
    void take(const uint8_t* data, uint64_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

// The tree has two ways out, boxBytes and serialiseTo, and both are held against the same original
// bytes, so a change to one that misses the other shows up here.
TEST(ContainerBox, unchangedTreeSerialisesToTheParsedBytes) {
    for (const LayoutCase& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        const Bytes original = moovOf(layout.shape);
        std::optional<Box> moov = parseMoovBox(original, layout.shape.largeHeaders);
        ASSERT_TRUE(moov);
        EXPECT_EQ(boxBytes(*moov), original);
        CollectedBytes streamed;
        moov->serialiseTo(streamed);
        EXPECT_EQ(streamed.bytes, original);
        EXPECT_TRUE(moov->child(fourCc("mvhd")));
        EXPECT_FALSE(moov->child(fourCc("mvhd"))->isContainer);
    }
}

TEST(ContainerBox, metaWithAndWithoutVersionReachesItsItems) {
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "without version");
        FileSpec shape;
        shape.fullMeta = full;
        shape.items = {textItem("\xA9nam", "Title")};
        std::optional<Box> moov = parseMoovBox(moovOf(shape));
        ASSERT_TRUE(moov);
        const Box* meta = moov->find({fourCc("udta"), fourCc("meta")});
        ASSERT_TRUE(meta);
        // The version and flags of a full meta live in `prefix`, apart from the children, so the
        // same find path reaches the items in both forms.
        EXPECT_EQ(meta->prefix.size(), full ? 4u : 0u);
        const Box* item = meta->find({fourCc("ilst"), fourCc("\xA9nam")});
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isContainer);
        ASSERT_EQ(item->children.size(), 1u);
        EXPECT_EQ(item->children[0].type, fourCc("data"));
    }
    // The phone layout: moov/meta without version, hdlr mdta, keys, ilst.
    FileSpec phone;
    phone.extraMoovChildren = {androidMeta({{"com.android.capture.fps", "30"}})};
    std::optional<Box> moov = parseMoovBox(moovOf(phone));
    ASSERT_TRUE(moov);
    const Box* meta = moov->child(fourCc("meta"));
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->prefix.empty());
    EXPECT_TRUE(meta->child(fourCc("keys")));
    EXPECT_TRUE(meta->child(fourCc("ilst")));
}

TEST(ContainerBox, metaStartingWithAnUnknownBoxIsReadInTheFormItsHeadersFit) {
    BoxSpec ilstSpec = ilst({textItem("\xA9nam", "T")});
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "without version");
        // The first child is not hdlr, so the form has to follow from which reading gives sensible
        // headers. Skipping 4 bytes in the version-less form would take the letters "ID32" as a
        // size, far past the parent; not skipping them in the full form would read the zero
        // version and flags as a size of 0.
        std::vector<BoxSpec> children = {leaf("ID32", Bytes(20, 0x49)), hdlr("mdir"), ilstSpec};
        BoxSpec metaSpec = full ? fullContainer("meta", 0, 0, children) : container("meta", children);
        const Bytes moovBytes =
            serialize(container("moov", {leaf("mvhd", Bytes(100, 0)), container("udta", {metaSpec})}));
        std::optional<Box> moov = parseMoovBox(moovBytes);
        ASSERT_TRUE(moov);
        EXPECT_EQ(boxBytes(*moov), moovBytes);
        const Box* meta = moov->find({fourCc("udta"), fourCc("meta")});
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->prefix.size(), full ? 4u : 0u);
        EXPECT_TRUE(meta->find({fourCc("ilst"), fourCc("\xA9nam")}));
    }
}

TEST(ContainerBox, leftoversAndOddItemsAreKeptAsBytes) {
    // A QuickTime udta ending in 4 zero bytes; an item whose body is not a run of boxes.
    BoxSpec oddItem = leaf("\xA9too", bytesOf("not boxes at all"));
    BoxSpec udtaSpec =
        container("udta", {fullContainer("meta", 0, 0, {hdlr("mdir"), container("ilst", {oddItem})})});
    Bytes udtaBytes = serialize(udtaSpec);
    udtaBytes.insert(udtaBytes.end(), 4, 0);
    // The size fields are patched by hand after the four bytes are added. Only the lowest byte is
    // touched here and for moov below, so the whole moov must stay under 256 bytes if this test is
    // extended.
    udtaBytes[3] = uint8_t(udtaBytes[3] + 4);
    Bytes moovBytes = serialize(container("moov", {leaf("mvhd", Bytes(100, 0))}));
    moovBytes.insert(moovBytes.end(), udtaBytes.begin(), udtaBytes.end());
    moovBytes[3] = uint8_t(moovBytes.size());

    std::optional<Box> moov = parseMoovBox(moovBytes);
    ASSERT_TRUE(moov);
    EXPECT_EQ(boxBytes(*moov), moovBytes);
    const Box* udta = moov->child(fourCc("udta"));
    ASSERT_TRUE(udta);
    // A container can hold both children and payload: the bytes left after its last child are kept
    // there, which is what lets boxBytes reproduce them.
    EXPECT_EQ(udta->payload, Bytes(4, 0));
    const Box* item = udta->find({fourCc("meta"), fourCc("ilst"), fourCc("\xA9too")});
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isContainer);
    EXPECT_EQ(item->payload, bytesOf("not boxes at all"));
}

TEST(ContainerBox, malformedChildrenFailTheParse) {
    auto withUdta = [](Bytes udta) {
        Bytes moov = serialize(container("moov", {leaf("mvhd", Bytes(100, 0))}));
        moov.insert(moov.end(), udta.begin(), udta.end());
        // Two size bytes are written, as the nested udta chains below may take moov past 255
        // bytes.
        moov[2] = uint8_t(moov.size() >> 8);
        moov[3] = uint8_t(moov.size());
        return moov;
    };
    Bytes smallerThanHeader = serialize(container("udta", {leaf("Xtra", Bytes(8, 0))}));
    // Byte 11 is the low byte of the child's size: 8 bytes of udta header, then the child's
    // big-endian size in bytes 8 to 11. The child really takes 16 bytes, so 4 is less than its own
    // header, and 40 below runs past the udta.
    smallerThanHeader[11] = 4;  // the child claims 4 bytes
    Bytes pastParent = serialize(container("udta", {leaf("Xtra", Bytes(8, 0))}));
    pastParent[11] = 40;
    Bytes sizeZero = serialize(container("udta", {leaf("Xtra", Bytes(8, 0))}));
    sizeZero[11] = 0;
    BoxSpec deep = leaf("Xtra");
    // Counting moov and the innermost Xtra, `deep` has kMaxBoxDepth + 1 levels and `shallow`
    // exactly kMaxBoxDepth. The pair pins the limit from both sides: the last permitted depth
    // parses and one more is refused.
    for (unsigned i = 0; i < mp4::kMaxBoxDepth - 1; ++i) deep = container("udta", {deep});
    BoxSpec shallow = leaf("Xtra");
    for (unsigned i = 0; i < mp4::kMaxBoxDepth - 2; ++i) shallow = container("udta", {shallow});

    EXPECT_FALSE(parseMoovBox(withUdta(smallerThanHeader)));
    EXPECT_FALSE(parseMoovBox(withUdta(pastParent)));
    EXPECT_FALSE(parseMoovBox(withUdta(sizeZero)));
    EXPECT_FALSE(parseMoovBox(withUdta(serialize(deep))));
    EXPECT_TRUE(parseMoovBox(withUdta(serialize(shallow))));
}

TEST(ContainerBox, sizesAndHeadersFollowTheContent) {
    FileSpec shape;
    shape.largeHeaders = true;
    std::optional<Box> moov = parseMoovBox(moovOf(shape), true);
    ASSERT_TRUE(moov);
    Box* udta = moov->child(fourCc("udta"));
    ASSERT_TRUE(udta);
    EXPECT_TRUE(udta->largeHeader);
    const uint64_t before = udta->size();
    udta->children.push_back(Box::leaf(fourCc("Xtra"), Bytes(10, 7)));
    // The new leaf adds an 8-byte header and 10 bytes of body; the parent's own 16-byte header
    // does not change. size() has to follow the edited children, not the size that was parsed.
    EXPECT_EQ(udta->size(), before + 18);
    const Bytes written = boxBytes(*udta);
    ASSERT_EQ(written.size(), udta->size());
    EXPECT_EQ(readBe32(written.data()), 1u);  // still a 64-bit header
    // A 32-bit size of 1 means the real size is the 64-bit number after the type, at byte 8. The
    // box would fit a short header, but keeps the form it was parsed with.
    EXPECT_EQ(readBe64(written.data() + 8), written.size());

    // An existing child is returned itself, not a copy, hence the comparison of addresses. The
    // second argument says whether a newly made box is a container.
    Box& existing = moov->childOrAppend(fourCc("udta"), true);
    EXPECT_EQ(&existing, udta);
    const size_t count = moov->children.size();
    // Appending to moov's children can move the boxes already there, so `udta` and `existing` must
    // not be used after this call.
    Box& added = moov->childOrAppend(fourCc("Xtra"), false);
    EXPECT_EQ(moov->children.size(), count + 1);
    EXPECT_FALSE(added.isContainer);
    // A new leaf starts empty and is written as a bare header, whose size of 8 counts the header
    // itself.
    EXPECT_EQ(boxBytes(added), (Bytes{0, 0, 0, 8, 'X', 't', 'r', 'a'}));
}

}  // namespace
}  // namespace zel::test
