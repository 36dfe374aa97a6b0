// Absolute file offsets outside the chunk tables: the `saio` of a CENC
// file's sample table (pointing into the `moov`'s `senc`) and the `iloc` of
// an image's top-level `meta` (pointing into the `mdat`). After every save
// each points at the bytes it pointed at before, as a walk of the file
// written here sees it, and ffmpeg decrypts the same audio.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "mp4/container_status.h"
#include "support/fault_io.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {
namespace {

constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// ---- a walk of the file of its own ----

struct RawBox {
    std::string type;
    uint64_t offset = 0;
    uint64_t body = 0;  // where its body starts
    uint64_t end = 0;
};

std::vector<RawBox> boxesIn(const Bytes& file, uint64_t begin, uint64_t end) {
    std::vector<RawBox> boxes;
    for (uint64_t at = begin; at + 8 <= end;) {
        uint64_t size = readBe32(file.data() + at);
        uint64_t header = 8;
        if (size == 1 && at + 16 <= end) {
            size = readBe64(file.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at)
            break;
        boxes.push_back({std::string(reinterpret_cast<const char*>(file.data() + at + 4), 4), at, at + header,
                         at + size});
        at += size;
    }
    return boxes;
}

// `skip`: bytes before the first child (a full box's version and flags).
std::optional<RawBox> childOf(const Bytes& file, const RawBox& parent, const std::string& type,
                              uint64_t skip = 0) {
    for (const RawBox& box : boxesIn(file, parent.body + skip, parent.end)) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

uint64_t field(const Bytes& file, uint64_t& at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = value << 8 | file[at++];
    return value;
}

// A byte range some offset of the file names.
struct Span {
    uint64_t at;
    uint64_t size;
};

// A sample table's `saio` spans: one offset covers all of the `saiz` sizes.
void saioSpans(const Bytes& file, const RawBox& stbl, std::vector<Span>& spans) {
    std::vector<RawBox> children = boxesIn(file, stbl.body, stbl.end);
    uint64_t total = 0;
    for (const RawBox& box : children) {
        if (box.type != "saiz")
            continue;
        uint64_t at = box.body;
        const uint32_t flags = uint32_t(field(file, at, 4)) & 0xFFFFFF;
        at += (flags & 1) ? 8 : 0;
        const uint64_t defaultSize = field(file, at, 1);
        const uint64_t count = field(file, at, 4);
        for (uint64_t i = 0; i < count; ++i) total += defaultSize ? defaultSize : field(file, at, 1);
    }
    for (const RawBox& box : children) {
        if (box.type != "saio")
            continue;
        uint64_t at = box.body;
        const uint64_t head = field(file, at, 4);
        at += (head & 1) ? 8 : 0;
        const uint64_t count = field(file, at, 4);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t offset = field(file, at, (head >> 24) == 1 ? 8 : 4);
            spans.push_back({offset, count == 1 ? total : 8});
        }
    }
}

// A top-level `meta`'s items stored in the file (construction method 0).
void ilocSpans(const Bytes& file, const RawBox& meta, std::vector<Span>& spans) {
    const std::optional<RawBox> iloc = childOf(file, meta, "iloc", 4);
    if (!iloc)
        return;
    uint64_t at = iloc->body;
    const unsigned version = unsigned(field(file, at, 4) >> 24);
    const uint64_t sizes = field(file, at, 2);
    const unsigned offsetSize = unsigned(sizes >> 12), lengthSize = unsigned(sizes >> 8 & 15);
    const unsigned baseSize = unsigned(sizes >> 4 & 15), indexSize = version ? unsigned(sizes & 15) : 0;
    const unsigned narrow = version < 2 ? 2 : 4;
    const uint64_t items = field(file, at, narrow);
    for (uint64_t item = 0; item < items; ++item) {
        field(file, at, narrow);
        const uint64_t method = version ? field(file, at, 2) & 15 : 0;
        field(file, at, 2);
        const uint64_t base = field(file, at, baseSize);
        const uint64_t extents = field(file, at, 2);
        for (uint64_t e = 0; e < extents; ++e) {
            field(file, at, indexSize);
            const uint64_t offset = field(file, at, offsetSize);
            const uint64_t length = field(file, at, lengthSize);
            if (method == 0)
                spans.push_back({base + offset, length});
        }
    }
}

std::vector<Span> pointedSpans(const Bytes& file) {
    std::vector<Span> spans;
    for (const RawBox& top : boxesIn(file, 0, file.size())) {
        if (top.type == "meta")
            ilocSpans(file, top, spans);
        if (top.type != "moov")
            continue;
        for (const RawBox& trak : boxesIn(file, top.body, top.end)) {
            if (trak.type != "trak")
                continue;
            const std::optional<RawBox> mdia = childOf(file, trak, "mdia");
            const std::optional<RawBox> minf = mdia ? childOf(file, *mdia, "minf") : std::nullopt;
            const std::optional<RawBox> stbl = minf ? childOf(file, *minf, "stbl") : std::nullopt;
            if (stbl)
                saioSpans(file, *stbl, spans);
        }
        break;  // the first moov is the live one
    }
    return spans;
}

// The bytes each offset points at, in table order.
std::vector<Bytes> pointedBytes(const std::string& path) {
    const Bytes file = readFile(path);
    std::vector<Bytes> all;
    for (const Span& span : pointedSpans(file)) {
        if (span.at > file.size() || span.size > file.size() - span.at) {
            all.push_back(bytesOf("out of the file"));
        } else {
            all.emplace_back(file.begin() + long(span.at), file.begin() + long(span.at + span.size));
        }
    }
    return all;
}

std::vector<uint64_t> pointedOffsets(const std::string& path) {
    std::vector<uint64_t> offsets;
    for (const Span& span : pointedSpans(readFile(path))) offsets.push_back(span.at);
    return offsets;
}

// Where the first top-level box of this type starts.
uint64_t firstBoxOf(const Bytes& file, const std::string& type) {
    for (const RawBox& box : boxesIn(file, 0, file.size())) {
        if (box.type == type)
            return box.offset;
    }
    return UINT64_MAX;
}

// ---- fixtures and edits ----

std::string decodedAudioMd5(const std::string& path) {
    return runCommand("ffmpeg -v error -decryption_key " + std::string(kKey) + " -i " + shellQuote(path) +
                      " -map 0:a -f s16le - | md5sum")
        .output;
}

std::string makeWithFfmpeg(const TempDir& dir, const std::string& name, const std::string& args) {
    const std::string path = dir.file(name);
    const std::string command = "ffmpeg -v error -y " + args + " " + shellQuote(path);
    EXPECT_EQ(runCommand(command).exitStatus, 0) << command;
    return path;
}

std::string encryptedAudio(const TempDir& dir, const std::string& name, const std::string& extra) {
    return makeWithFfmpeg(dir, name,
                          "-f lavfi -i sine=frequency=440:duration=3 -c:a aac -b:a 64k "
                          "-encryption_scheme cenc-aes-ctr -encryption_key " +
                              std::string(kKey) + " -encryption_kid " + kKey + " " + extra);
}

uint64_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

// A title and a comment, and (for a file with audio) two chapters.
bool standardEdit(const std::string& path, bool chapters) {
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (!file)
        return false;
    const MP4Tags* tags = MP4TagsAlloc();
    MP4TagsFetch(tags, file);
    MP4TagsSetName(tags, "Offsets kept");
    MP4TagsSetComments(tags, std::string(3000, 'c').c_str());
    MP4TagsStore(tags, file);
    MP4TagsFree(tags);
    if (chapters) {
        MP4Chapter_t list[2] = {{1000, "One"}, {2000, "Two"}};
        MP4SetChapters(file, list, 2, MP4ChapterTypeAny);
    }
    MP4Close(file, 0);
    return ZelMp4LastStatus() == ZelMp4StatusOk;
}

// Where the first child of this type of the first top-level box of that type starts.
uint64_t firstBoxIn(const Bytes& file, const std::string& parent, const std::string& type) {
    for (const RawBox& top : boxesIn(file, 0, file.size())) {
        if (top.type == parent)
            return childOf(file, top, type)->offset;
    }
    return UINT64_MAX;
}

// Points the first offset of the file's (one-entry) `saio` elsewhere.
void pointSaioAt(const std::string& path, const std::function<uint64_t(const Bytes&)>& where) {
    Bytes file = readFile(path);
    uint64_t saioEntry = 0;
    for (uint64_t at = 0; at + 4 < file.size() && saioEntry == 0; ++at) {
        if (std::string(reinterpret_cast<const char*>(file.data() + at), 4) == "saio")
            saioEntry = at + 4 + 8;  // version and flags, count, then the offset
    }
    ASSERT_NE(saioEntry, 0u);
    ASSERT_EQ(readBe32(file.data() + saioEntry - 4), 1u);
    const uint32_t offset = uint32_t(where(file));
    for (int i = 0; i < 4; ++i) file[saioEntry + i] = uint8_t(offset >> (24 - 8 * i));
    writeFile(path, file);
}

struct Shape {
    const char* name;
    std::function<std::string(const TempDir&)> make;
    bool encrypted;
    bool rewritten;  // the save writes a new file (the media moves)
};

TEST(FileOffsets, everyOffsetPointsAtTheSameBytesAfterTheSave) {
    const std::vector<Shape> shapes = {
        {"cencMoovAtEnd", [](const TempDir& d) { return encryptedAudio(d, "end.m4a", ""); }, true, false},
        {"cencFaststart",
         [](const TempDir& d) { return encryptedAudio(d, "front.m4a", "-movflags +faststart"); }, true, true},
        {"cencFaststartWithRoom",
         [](const TempDir& d) { return encryptedAudio(d, "room.m4a", "-moov_size 12000"); }, true, false},
        // Auxiliary information in the media (as some packagers store it)
        // moves with the media.
        {"cencFaststartAuxInMedia",
         [](const TempDir& d) {
             const std::string path = encryptedAudio(d, "media.m4a", "-movflags +faststart");
             pointSaioAt(path, [](const Bytes& file) { return firstBoxOf(file, "mdat") + 8; });
             return path;
         },
         true, true},
        {"animatedAvif",
         [](const TempDir& d) {
             return makeWithFfmpeg(d, "anim.avif",
                                   "-f lavfi -i testsrc=size=64x64:rate=5:duration=1 -c:v libaom-av1 "
                                   "-cpu-used 8");
         },
         false, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string path = shape.make(dir);
        const std::vector<Bytes> before = pointedBytes(path);
        const std::vector<uint64_t> offsetsBefore = pointedOffsets(path);
        ASSERT_FALSE(before.empty());
        const std::string audio = shape.encrypted ? decodedAudioMd5(path) : "";
        const uint64_t inode = inodeOf(path);

        ASSERT_TRUE(standardEdit(path, shape.encrypted));
        EXPECT_EQ(inodeOf(path) != inode, shape.rewritten);
        // The edit moved what the offsets point at, and they followed.
        EXPECT_NE(pointedOffsets(path), offsetsBefore);
        EXPECT_EQ(pointedBytes(path), before);
        if (shape.encrypted) {
            EXPECT_EQ(decodedAudioMd5(path), audio);
        }
        // A second edit, which finds the new layout, keeps them too.
        ASSERT_TRUE(standardEdit(path, shape.encrypted));
        EXPECT_EQ(pointedBytes(path), before);
        if (shape.encrypted) {
            EXPECT_EQ(decodedAudioMd5(path), audio);
        }
    }
}

// A `saio` offset into bytes of the `moov` that a save rewrites (here the
// `mvhd`) cannot be kept true by any new `moov`: the file is not opened for
// editing (a broken structure), and stays as it was.
TEST(FileOffsets, aSaioOffsetNoSaveCanKeepRefusesTheEdit) {
    TempDir dir;
    const std::string path = encryptedAudio(dir, "stray.m4a", "-movflags +faststart");
    pointSaioAt(path, [](const Bytes& file) { return firstBoxIn(file, "moov", "mvhd") + 20; });
    const Bytes file = readFile(path);
    EXPECT_EQ(MP4Modify(path.c_str(), 0), nullptr);
    EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusMalformed);
    EXPECT_EQ(readFile(path), file);
}

// ---- item locations the test builder writes ----

enum class ItemForm { extentOffsets, baseOffset, otherDataReference };

// An `iloc` (version 1) of one item, 64 bytes of the first track's samples.
BoxSpec itemLocations(ItemForm form, uint64_t dataOffset) {
    Bytes body;
    appendBe32(body, 0x01000000);
    appendBe16(body, 0x4440);  // offset, length and base_offset fields of 4 bytes
    appendBe16(body, 1);       // one item
    appendBe16(body, 1);       // its ID
    appendBe16(body, 0);       // construction method 0: in the file
    appendBe16(body, form == ItemForm::otherDataReference ? 1 : 0);
    appendBe32(body, uint32_t(form == ItemForm::baseOffset ? dataOffset : 0));
    appendBe16(body, 1);  // one extent
    appendBe32(body, uint32_t(form == ItemForm::baseOffset ? 0 : dataOffset));
    appendBe32(body, 64);
    return leaf("iloc", body);
}

Bytes imageWithTrack(ItemForm form) {
    FileSpec spec;
    spec.brand = "avis";
    spec.moovFirst = true;
    auto withMeta = [&](uint64_t dataOffset) {
        FileSpec shaped = spec;
        shaped.extraTopLevel = {meta({hdlr("pict"), itemLocations(form, dataOffset)})};
        return shaped;
    };
    // The meta's size does not depend on the offset it holds.
    const uint64_t dataOffset = buildLaidOut(withMeta(0)).trackDataOffsets[0];
    return buildFile(withMeta(dataOffset));
}

TEST(FileOffsets, itemLocationsMoveWithTheMediaOrKeepItWhereItIs) {
    const struct {
        ItemForm form;
        bool rewritten;
    } cases[] = {{ItemForm::extentOffsets, true},
                 {ItemForm::baseOffset, true},
                 // Data named through the `dref` may be in another file: the
                 // media stays, and the new moov goes after it.
                 {ItemForm::otherDataReference, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.form));
        TempDir dir;
        const std::string path = dir.file("image.mp4");
        writeFile(path, imageWithTrack(c.form));
        const std::vector<Bytes> before = pointedBytes(path);
        ASSERT_EQ(before.size(), 1u);
        const std::string audio = streamHash(path, "-map 0:a");
        const uint64_t inode = inodeOf(path);
        ASSERT_TRUE(standardEdit(path, true));
        EXPECT_EQ(inodeOf(path) != inode, c.rewritten);
        EXPECT_EQ(pointedBytes(path), before);
        EXPECT_EQ(streamHash(path, "-map 0:a"), audio);
    }
}

// A read that fails while the rewrite follows the item locations is an
// I/O error that fails the save, never a layout that keeps the media in
// place (and the metadata put after it).
TEST(FileOffsets, aFailedReadOfTheItemLocationsFailsTheSave) {
    TempDir dir;
    const std::string path = dir.file("image.mp4");
    const Bytes original = imageWithTrack(ItemForm::extentOffsets);
    writeFile(path, original);
    uint64_t reads = 0;
    {
        ScopedFaultIo counting;
        ASSERT_TRUE(standardEdit(path, false));
        reads = counting.readCount();
    }
    bool metaReadFailed = false;
    for (uint64_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        writeFile(path, original);
        ScopedFaultIo faults(FaultMode::failRead, n);
        const bool saved = standardEdit(path, false);
        EXPECT_NE(ZelMp4LastFallback(), ZelMp4FallbackLayout);
        if (saved)
            continue;  // a read that only checked what the save then wrote anyway
        metaReadFailed = metaReadFailed || ZelMp4LastStatus() == ZelMp4StatusIoError;
        EXPECT_EQ(readFile(path), original);
    }
    EXPECT_TRUE(metaReadFailed);
}

// A box whose offsets the layer cannot follow (a `uuid` of the `moov`, as a
// raw camera's table of the file's boxes; a `meco` of more `meta` boxes)
// keeps the media where it is: the new moov goes after it instead.
TEST(FileOffsets, anOpaqueMoovBoxKeepsTheMediaWhereItIs) {
    for (const char* type : {"uuid", "meco"}) {
        SCOPED_TRACE(type);
        TempDir dir;
        FileSpec spec;
        spec.moovFirst = true;
        spec.extraMoovChildren = {leaf(type, Bytes(24, 0x42))};
        const std::string path = dir.file("opaque.m4a");
        writeFile(path, buildFile(spec));
        const uint64_t inode = inodeOf(path);
        const Bytes before = readFile(path);
        const uint64_t mdatAt = firstBoxOf(before, "mdat");
        ASSERT_TRUE(standardEdit(path, true));
        EXPECT_EQ(inodeOf(path), inode);
        EXPECT_EQ(firstBoxOf(readFile(path), "mdat"), mdatAt);
    }
}

// An `mfra` before the `moov` (which some muxers write first) points at
// fragments that a rewrite moves: its `tfra` moves with them.
BoxSpec fragmentIndexPointingAt(uint64_t moofOffset) {
    Bytes tfra;
    appendBe32(tfra, 0x01000000);  // version 1: u64 time and offset
    appendBe32(tfra, 1);           // track 1
    appendBe32(tfra, 0);           // 1-byte traf, trun and sample numbers
    appendBe32(tfra, 1);
    appendBe64(tfra, 0);
    appendBe64(tfra, moofOffset);
    tfra.insert(tfra.end(), {1, 1, 1});
    Bytes mfro;
    appendBe32(mfro, 0);
    appendBe32(mfro, uint32_t(8 + 8 + tfra.size() + 8 + 8));
    return container("mfra", {leaf("tfra", tfra), leaf("mfro", mfro)});
}

TEST(FileOffsets, anMfraBeforeTheMoovFollowsTheMovedFragments) {
    TempDir dir;
    FileSpec spec;
    spec.fragmented = true;
    spec.extraTopLevel = {fragmentIndexPointingAt(0)};
    const uint64_t moofAt = firstBoxOf(buildFile(spec), "moof");
    spec.extraTopLevel = {fragmentIndexPointingAt(moofAt)};
    const std::string path = dir.file("indexed.mp4");
    writeFile(path, buildFile(spec));
    const uint64_t inode = inodeOf(path);
    ASSERT_TRUE(standardEdit(path, true));
    ASSERT_NE(inodeOf(path), inode);
    const Bytes after = readFile(path);
    const uint64_t mfra = firstBoxOf(after, "mfra");
    ASSERT_LT(mfra, firstBoxOf(after, "moov"));
    // mfra header, tfra header, its version and flags, track, sizes, count, time.
    const uint64_t pointed = readBe64(after.data() + mfra + 8 + 8 + 16 + 8);
    EXPECT_NE(pointed, moofAt);
    EXPECT_EQ(pointed, firstBoxOf(after, "moof"));
}

}  // namespace
}  // namespace zel::test
