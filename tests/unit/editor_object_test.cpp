// The editor's queue: what addTag, addTagEntry, the chapter additions, open,
// save and release accept, keep and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/nelmp4metadata.h"
#include "support/file_tags.h"
#include "support/mp4_builder.h"

namespace zel {
namespace {

// Takes the length from valueSize and not from a NUL, so embedded and closing NULs show up in the
// comparison.
std::string valueText(const TagEntry& entry) {
    return std::string(reinterpret_cast<const char*>(entry.value.get()), entry.valueSize);
}

// The result is the queue length after the addition, so a repeated name counts again and replaces
// nothing. "ARTIST=Someone" is accepted because it begins with a key, yet it is stored whole,
// without folding or cutting at the "=".
TEST(EditorAddTag, CountsEveryAcceptedEntryAndKeepsTheNameAsGiven) {
    nelmp4metadata editor;
    EXPECT_EQ(editor.addTag("artist", "x", 2), 1);
    EXPECT_EQ(editor.addTag("artist", "x", 2), 2);
    EXPECT_EQ(editor.addTag("ARTIST=Someone", "y", 2), 3);
    EXPECT_EQ(editor.addTag("compilation", "yes", 4), 4);
    EXPECT_EQ(editor.addTag("gapless", "no", 3), 5);
    EXPECT_EQ(editor.addTag("track", "x", 2), 6);
    ASSERT_EQ(editor.queuedTags().size(), 6u);
    EXPECT_STREQ(editor.queuedTags()[2]->name, "ARTIST=Someone");
    EXPECT_EQ(valueText(*editor.queuedTags()[0]), std::string("x\0", 2));
}

// Two kinds of refusal: -1 for a null or empty name, -2 for a name that begins with no key. "
// album" fails on its leading blank, and "alb" is shorter than the key it resembles.
TEST(EditorAddTag, RefusesMissingAndUnknownNamesWithoutQueueing) {
    nelmp4metadata editor;
    EXPECT_EQ(editor.addTag(nullptr, "x", 2), -1);
    EXPECT_EQ(editor.addTag("", "x", 2), -1);
    for (const char* name : {"title", "year", " album", "alb", "disc"}) {
        EXPECT_EQ(editor.addTag(name, "x", 2), -2) << name;
    }
    EXPECT_TRUE(editor.queuedTags().empty());
}

// Either a null pointer or a size of 0 makes the entry empty. The size given with a null pointer
// is not kept: 5 becomes 0, so valueSize never promises bytes that are not there.
TEST(EditorAddTag, QueuesAnEntryWithoutValueForNullDataOrZeroSize) {
    nelmp4metadata editor;
    EXPECT_EQ(editor.addTag("album", nullptr, 5), 1);
    EXPECT_EQ(editor.addTag("album", "abc", 0), 2);
    for (const auto& entry : editor.queuedTags()) {
        EXPECT_EQ(entry->value, nullptr);
        EXPECT_EQ(entry->valueSize, 0u);
    }
}

TEST(EditorAddTag, CopiesTheBytesSoTheCallerMayReuseThem) {
    nelmp4metadata editor;
    char value[] = {'A', '\xFF', '\0', 'z'};  // bytes after a NUL are copied too
    ASSERT_EQ(editor.addTag("album", value, sizeof value), 1);
    // Wiping the source would show in the queued entry if it had kept the pointer instead of the
    // bytes.
    std::memset(value, 0, sizeof value);
    EXPECT_EQ(valueText(*editor.queuedTags()[0]), std::string("A\xFF\0z", 4));
}

TEST(EditorAddTag, CutsALongNameToTheFieldAndStillAcceptsIt) {
    nelmp4metadata editor;
    const std::string longName = "album" + std::string(300, 'x');
    ASSERT_EQ(editor.addTag(longName.c_str(), "v", 2), 1);
    const char* stored = editor.queuedTags()[0]->name;
    // The capacity includes the closing NUL, hence one character less. The key stands at the front
    // of the name, so cutting the tail does not change which key it matches.
    EXPECT_EQ(std::strlen(stored), TagEntry::kNameCapacity - 1);
    EXPECT_EQ(std::string(stored), longName.substr(0, TagEntry::kNameCapacity - 1));
}

// Records what reaches addTag, to show addTagEntry goes through the virtual call.
class RecordingEditor : public nelmp4metadata {
public:
    // seenName cannot be assigned from a null pointer, so addTagEntry(nullptr) has to answer -1
    // before it gets here.
    int32_t addTag(const char* name, const void* data, uint32_t size) override {
        seenName = name;
        seenSize = size;
        // The qualified name runs the base version. An unqualified call would come back to this
        // override without end.
        return nelmp4metadata::addTag(name, data, size);
    }
    std::string seenName;
    uint32_t seenSize = 0;
};

TEST(EditorAddTagEntry, QueuesACopyThroughTheVirtualAddTag) {
    RecordingEditor editor;
    EXPECT_EQ(editor.addTagEntry(nullptr), -1);
    TagEntry entry;
    std::strcpy(entry.name, "album");
    entry.value.reset(new uint8_t[2]{'B', '\0'});
    entry.valueSize = 2;
    EXPECT_EQ(editor.addTagEntry(&entry), 1);
    EXPECT_EQ(editor.seenName, "album");
    EXPECT_EQ(editor.seenSize, 2u);
    ASSERT_EQ(editor.queuedTags().size(), 1u);
    // Separate buffers mean that the caller's entry and the queue each free their own; a shared
    // one would be freed twice.
    EXPECT_NE(editor.queuedTags()[0]->value.get(), entry.value.get());
    EXPECT_EQ(valueText(*editor.queuedTags()[0]), std::string("B\0", 2));
}

// Starts are kept as unsigned 32-bit milliseconds: 2^32 + 5000 becomes 5000, and -1 becomes
// 4294967295. Nothing is refused for its range here; late starts are dropped when the chapters are
// applied.
TEST(EditorChapters, QueueTitleCopiesWithTheLow32BitsOfTheStart) {
    nelmp4metadata editor;
    EXPECT_EQ(editor.addChapterAt("a", 0), 1);
    EXPECT_EQ(editor.addChapterAt("b", (int64_t{1} << 32) + 5000), 2);
    EXPECT_EQ(editor.addChapterAt("c", -1), 3);
    EXPECT_EQ(editor.addChapter("d", "1:02:03.500"), 4);
    EXPECT_EQ(editor.addChapter("e", "abc"), 5);  // no form fits: starts at 0, still counted
    const uint32_t starts[] = {0, 5000, 4294967295u, 3723500, 0};
    const char* titles[] = {"a", "b", "c", "d", "e"};
    ASSERT_EQ(editor.queuedChapters().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(editor.queuedChapters()[i]->start, starts[i]) << i;
        EXPECT_STREQ(editor.queuedChapters()[i]->title.get(), titles[i]);
    }
}

// Missing input is refused with -1 and leaves the queue as it was. An unreadable but non-empty
// time such as "abc" is a different case: it is accepted and starts at 0.
TEST(EditorChapters, RefuseMissingTitlesAndTimeStrings) {
    nelmp4metadata editor;
    EXPECT_EQ(editor.addChapterAt(nullptr, 5), -1);
    EXPECT_EQ(editor.addChapterAt("", 5), -1);
    EXPECT_EQ(editor.addChapter(nullptr, "0:00:01"), -1);
    EXPECT_EQ(editor.addChapter("", "0:00:01"), -1);
    EXPECT_EQ(editor.addChapter("t", nullptr), -1);
    EXPECT_EQ(editor.addChapter("t", ""), -1);
    EXPECT_TRUE(editor.queuedChapters().empty());
}

TEST(EditorOpen, RefusesAMissingPathAndKeepsThePathOfAFileItCannotOpen) {
    test::TempDir dir;
    nelmp4metadata editor;
    EXPECT_EQ(editor.open(nullptr), -1);
    EXPECT_EQ(editor.open(""), -1);
    EXPECT_EQ(editor.heldPath(), nullptr);
    EXPECT_EQ(editor.heldFile(), nullptr);

    const std::string missing = dir.file("missing.m4a");
    // A file that cannot be opened gives -4, unlike the -1 for a missing path. The editor then
    // holds a path but no file, so heldPath alone does not tell whether a file is open.
    EXPECT_EQ(editor.open(missing.c_str()), -4);
    ASSERT_NE(editor.heldPath(), nullptr);
    EXPECT_EQ(std::string(editor.heldPath()), missing);
    EXPECT_EQ(editor.heldFile(), nullptr);
}

TEST(EditorOpen, ASecondOpenLetsGoOfTheFirstFileWithWhatWasSaved) {
    test::TempDir dir;
    const std::string first = dir.file("first.m4a");
    const std::string second = dir.file("second.m4a");
    test::writeFile(first, test::buildFile(test::FileSpec{}));
    test::writeFile(second, test::buildFile(test::FileSpec{}));
    nelmp4metadata editor;
    ASSERT_EQ(editor.open(first.c_str()), 0);
    editor.addTag("artist", "A", 2);
    ASSERT_EQ(editor.save(), 0);
    // No release comes before this: open itself lets go of the first file, and what the save
    // applied must be found there afterwards.
    ASSERT_EQ(editor.open(second.c_str()), 0);
    EXPECT_EQ(std::string(editor.heldPath()), second);
    editor.release();
    // The temporary FileTags lives until the end of the full expression, so its artist pointer is
    // still valid while text reads it.
    EXPECT_EQ(test::FileTags::text(test::FileTags(first)->artist), "A");
    EXPECT_EQ(test::FileTags(second)->artist, nullptr);
}

TEST(EditorSave, WithoutAFileAppliesNothingAndKeepsTheQueue) {
    nelmp4metadata editor;
    editor.addTag("artist", "x", 2);
    editor.addChapterAt("one", 0);
    // The -1 comes before either queue is touched, so the entries are still there for a later open
    // and save.
    EXPECT_EQ(editor.save(), -1);
    EXPECT_EQ(editor.queuedTags().size(), 1u);
    EXPECT_EQ(editor.queuedChapters().size(), 1u);
}

TEST(EditorRelease, EmptiesBothQueuesAndTheFileAndMayRunTwice) {
    test::TempDir dir;
    const std::string path = dir.file("a.m4a");
    const test::Bytes original = test::buildFile(test::FileSpec{});
    test::writeFile(path, original);
    nelmp4metadata editor;
    ASSERT_EQ(editor.open(path.c_str()), 0);
    EXPECT_NE(editor.heldFile(), nullptr);
    EXPECT_EQ(editor.save(), 0);  // nothing queued: nothing applied
    editor.addTag("artist", "x", 2);
    editor.addChapterAt("one", 0);
    // release does not save: the two entries queued just above are discarded along with the file
    // handle and the path.
    editor.release();
    EXPECT_EQ(editor.heldPath(), nullptr);
    EXPECT_EQ(editor.heldFile(), nullptr);
    EXPECT_TRUE(editor.queuedTags().empty());
    EXPECT_TRUE(editor.queuedChapters().empty());
    // What was queued after the last save never reaches the file.
    EXPECT_EQ(test::readFile(path), original);
    // After release there is no file again, so save answers as it does on a fresh editor. The
    // second release finds nothing left to free.
    EXPECT_EQ(editor.save(), -1);
    editor.release();
    // Released, the editor still queues.
    EXPECT_EQ(editor.addTag("album", "y", 2), 1);
}

}  // namespace
}  // namespace zel
