// The tag step of save, on real files: each rule, read back through a fresh
// open of the file after the editor closed it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/nelmp4metadata.h"
#include "support/file_tags.h"
#include "support/mp4_builder.h"

namespace zel {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

using test::FileTags;
using Pair = test::NumberPair;

std::optional<std::string> text(const char* value) {
    return FileTags::text(value);
}

// Builds a file with `items`, queues the entries as the exports do (value and
// its NUL), saves `saves` times and closes.
std::string tagFile(const test::TempDir& dir, std::vector<test::BoxSpec> items, const Entries& entries,
                    int saves = 1) {
    const std::string path = dir.file("tagged.m4a");
    test::FileSpec spec;
    // An empty list builds a file without tag items, so whatever a test then reads was put there
    // by the editor.
    spec.items = std::move(items);
    test::writeFile(path, test::buildFile(spec));
    nelmp4metadata editor;
    EXPECT_EQ(editor.open(path.c_str()), 0);
    for (const auto& entry : entries) {
        // The size counts the closing NUL, which makes an empty text an entry of one byte and not
        // an entry without value.
        EXPECT_GT(editor.addTag(entry.first.c_str(), entry.second.c_str(),
                                static_cast<uint32_t>(entry.second.size() + 1)),
                  0)
            << entry.first;
    }
    for (int i = 0; i < saves; ++i) {
        EXPECT_EQ(editor.save(), 0);
    }
    // Closes the file before the path goes back to the caller, who opens it again to read the
    // tags.
    editor.release();
    return path;
}

// The names are written in different ways on purpose: "Artist" and "comment=x" must reach the same
// setters as the plain keys. Values are neither trimmed nor checked, so a date need not be one.
TEST(TextRule, HandsEachValueToItsSetterByteForByte) {
    test::TempDir dir;
    const std::string latin1 = "caf\xE9 \xFF";  // not UTF-8: passed on as it is
    const std::string path = tagFile(dir, {test::textItem("\xA9nam", "old name")},
                                     {{"album_artist", "AA"},
                                      {"album", "Al"},
                                      {"Artist", latin1},
                                      {"comment=x", "  spaced  "},
                                      {"created", "not a date"},
                                      {"tool", "T"},
                                      {"name", ""},
                                      {"group", "G"},
                                      {"encoder", "E"},
                                      {"composer", "C"}});
    FileTags tags(path);
    EXPECT_EQ(text(tags->albumArtist), "AA");
    EXPECT_EQ(text(tags->album), "Al");
    EXPECT_EQ(text(tags->artist), latin1);
    EXPECT_EQ(text(tags->comments), "  spaced  ");
    EXPECT_EQ(text(tags->releaseDate), "not a date");
    EXPECT_EQ(text(tags->encodingTool), "T");
    // An empty text is still a value: it replaces "old name" instead of leaving it in place.
    EXPECT_EQ(text(tags->name), "");
    EXPECT_EQ(text(tags->grouping), "G");
    EXPECT_EQ(text(tags->encodedBy), "E");
    EXPECT_EQ(text(tags->composer), "C");
}

// "composer" and "writer" are two keys for one field. The second case reverses the queue, which
// shows that the order of queueing decides and not the order of the rows in the key table.
TEST(TextRule, TheLaterOfTwoEntriesForOneSetterWins) {
    struct OrderCase {
        Entries entries;
        const char* composer;
        const char* album;
    };
    const OrderCase cases[] = {
        {{{"composer", "A"}, {"writer", "B"}, {"album", "1"}, {"album", "2"}}, "B", "2"},
        {{{"writer", "B"}, {"composer", "A"}, {"album", "2"}, {"album", "1"}}, "A", "1"},
    };
    for (const OrderCase& c : cases) {
        test::TempDir dir;
        FileTags tags(tagFile(dir, {}, c.entries));
        EXPECT_EQ(text(tags->composer), c.composer);
        EXPECT_EQ(text(tags->album), c.album);
    }
}

TEST(NumberPairRule, StartsFromThePairTheSetHolds) {
    struct PairCase {
        Pair before;
        Entries entries;
        Pair after;
    };
    // A part that cannot be read keeps its old value: "7" over 3/12 gives 7/12, and "-1/x" changes
    // the index alone. Numbers keep their low 16 bits, so 70000 becomes 70000 - 65536 = 4464. The
    // second of two entries starts from the result of the first: 5/9, then "6", gives 6/9. With no
    // pair in the file and nothing readable, none is created.
    const PairCase cases[] = {
        {std::nullopt, {{"tracknum", "3/12"}}, Pair({3, 12})},
        {Pair({3, 12}), {{"tracknum", "7"}}, Pair({7, 12})},
        {std::nullopt, {{"tracknum", "7"}}, Pair({7, 0})},
        {Pair({3, 12}), {{"tracknum", "abc"}}, Pair({3, 12})},
        {Pair({3, 12}), {{"tracknum", ""}}, Pair({3, 12})},
        {Pair({3, 12}), {{"tracknum", "/12"}}, Pair({3, 12})},
        {Pair({3, 12}), {{"tracknum", " "}}, Pair({3, 12})},
        {std::nullopt, {{"tracknum", "abc"}}, std::nullopt},
        {std::nullopt, {{"tracknum", "70000/3"}}, Pair({4464, 3})},
        {std::nullopt, {{"tracknum", "5/9"}, {"tracknum", "6"}}, Pair({6, 9})},
        {Pair({3, 12}), {{"TrackNumber", " 4/ 5 of them"}}, Pair({4, 5})},
        {Pair({3, 12}), {{"tracknum", "-1/x"}}, Pair({65535, 12})},
    };
    for (const PairCase& c : cases) {
        test::TempDir dir;
        std::vector<test::BoxSpec> items;
        // Without a pair the item is left out altogether, which is not the same as a pair of
        // zeros.
        if (c.before) {
            items.push_back(test::trackItem(c.before->first, c.before->second));
        }
        FileTags tags(tagFile(dir, items, c.entries));
        EXPECT_EQ(tags.track(), c.after) << c.entries.back().second;
        // Track and disk go through the same rule, so this checks that the track entry did not end
        // up in the disk pair.
        EXPECT_EQ(tags.disk(), std::nullopt);
    }
}

TEST(NumberPairRule, DiskNeedsTheSlashRightAfterTheIndex) {
    struct DiskCase {
        const char* value;
        Pair after;
    };
    // In "3 /4" the blank stops the reading before the slash, so the total stays 2. In "3/ 4" the
    // blank comes after it and is skipped as part of the second number.
    const DiskCase cases[] = {{"3 /4", Pair({3, 2})}, {"3/ 4", Pair({3, 4})}, {"x", Pair({1, 2})}};
    for (const DiskCase& c : cases) {
        test::TempDir dir;
        // The 9/9 track pair is there to show that a disk entry leaves it alone.
        FileTags tags(tagFile(dir, {test::diskItem(1, 2), test::trackItem(9, 9)}, {{"disk", c.value}}));
        EXPECT_EQ(tags.disk(), c.after) << c.value;
        EXPECT_EQ(tags.track(), Pair({9, 9}));
    }
}

TEST(TempoRule, SetsTheLow16BitsOfTheLeadingInteger) {
    struct TempoCase {
        const char* value;
        uint16_t tempo;
    };
    // The value is first held within the signed 32-bit range and then cut to 16 bits: 99999999999
    // becomes 2147483647, whose low 16 bits are 65535, while 65536 becomes 0. A text without a
    // number still writes, replacing the old 90 with 0.
    const TempoCase cases[] = {{"120", 120},  {"120 bpm", 120}, {"fast", 0},
                               {"-1", 65535}, {"65536", 0},     {"99999999999", 65535}};
    for (const TempoCase& c : cases) {
        test::TempDir dir;
        FileTags tags(tagFile(dir, {test::dataItem("tmpo", 21, {0, 90})}, {{"tempo", c.value}}));
        // A missing tempo must end the test here, before the pointer is dereferenced below.
        ASSERT_NE(tags->tempo, nullptr) << c.value;
        EXPECT_EQ(*tags->tempo, c.tempo) << c.value;
    }
}

TEST(GenreRule, StandardNamesSetTheGenreNumberOthersTheText) {
    struct GenreCase {
        const char* value;
        uint16_t genreType;  // the number the file ends with
        const char* genre;   // the text the file ends with
    };
    // The file starts with genre number 5 and the text "Old".
    const GenreCase cases[] = {
        {"rock", 18, "Old"},
        {"ROCK", 18, "Old"},
        {"Blues", 1, "Old"},
        {"Swing", 84, "Old"},
        {"Folk/Rock", 82, "Old"},
        {"Folk-Rock", 5, "Folk-Rock"},
        {"Psychedelic", 5, "Psychedelic"},
        {"Rock ", 5, "Rock "},
        {"", 5, ""},
    };
    for (const GenreCase& c : cases) {
        test::TempDir dir;
        FileTags tags(tagFile(dir, {test::dataItem("gnre", 0, {0, 5}), test::textItem("\xA9gen", "Old")},
                              {{"genre", c.value}}));
        ASSERT_NE(tags->genreType, nullptr) << c.value;
        EXPECT_EQ(*tags->genreType, c.genreType) << c.value;
        EXPECT_EQ(text(tags->genre), c.genre) << c.value;
        // genreID is a separate field that neither path of the rule sets.
        EXPECT_EQ(tags->genreID, nullptr) << c.value;
    }
}

TEST(FlagRules, YesAndNoSetCompilationAndGapless) {
    struct FlagCase {
        Entries entries;
        std::optional<uint8_t> compilation;
        std::optional<uint8_t> gapless;
    };
    // The words match in any case but must be complete: "yes " with its blank, "1" and an empty
    // text set nothing. nullopt stands for an item the file does not have, which is different from
    // a flag of 0.
    const FlagCase cases[] = {
        {{{"compilation", "yes"}, {"gapless", "no"}}, 1, 0},
        {{{"Compilation", "NO"}, {"gapless", "Yes"}}, 0, 1},
        {{{"compilation", "maybe"}, {"gapless", "yes "}}, std::nullopt, std::nullopt},
        {{{"compilation", "1"}, {"gapless", ""}}, std::nullopt, std::nullopt},
    };
    for (const FlagCase& c : cases) {
        test::TempDir dir;
        FileTags tags(tagFile(dir, {}, c.entries));
        EXPECT_EQ(tags->compilation ? std::optional<uint8_t>(*tags->compilation) : std::nullopt,
                  c.compilation);
        EXPECT_EQ(FileTags::number(tags->gapless), c.gapless);
    }
}

// Both entries are accepted into the queue and then have no effect: "track" is a known key that
// sets nothing, and "perhaps" is neither yes nor no. Comparing whole files also shows that nothing
// else was rewritten.
TEST(TrackRule, ChangesNothingInTheFile) {
    test::TempDir dir;
    const std::vector<test::BoxSpec> items = {test::textItem("\xA9nam", "n"),
                                              test::textItem("\xA9trk", "kept")};
    test::FileSpec spec;
    spec.items = items;
    // tagFile builds its file from the same items, so these bytes are what the file held before
    // the editor opened it.
    const test::Bytes before = test::buildFile(spec);
    const std::string path = tagFile(dir, items, {{"track", "x"}, {"compilation", "perhaps"}});
    EXPECT_EQ(test::readFile(path), before);
}

TEST(CoverRule, ReplacesOnlyTheFirstArtwork) {
    const test::Bytes first = {0xFF, 0xD8, 0xFF, 1};
    const test::Bytes second = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 2};
    struct CoverCase {
        const char* what;
        std::vector<test::CoverImage> before;
        Entries entries;
        int saves;
        std::vector<test::Bytes> after;
    };
    const test::Bytes aJpg = {'a', '.', 'j', 'p', 'g', 0};  // the value text and its NUL, no file read
    const test::Bytes bJpg = {'b', '.', 'j', 'p', 'g', 0};
    // Replacing at index 0 also covers what an earlier entry or save put there. That is why two
    // entries in one pass leave just the second image, and why saving twice does not add the same
    // one again.
    const CoverCase cases[] = {
        // The new image takes index 0, which players show; the others keep their places.
        {"two artworks", {{13, first}, {14, second}}, {{"cover", "a.jpg"}}, 1, {aJpg, second}},
        {"no artwork", {}, {{"cover", "a.jpg"}}, 1, {aJpg}},
        {"two entries in one pass", {}, {{"cover", "a.jpg"}, {"cover", "b.jpg"}}, 1, {bJpg}},
        {"saved twice", {{13, first}}, {{"cover", "a.jpg"}}, 2, {aJpg}},
        {"two entries over two artworks",
         {{13, first}, {14, second}},
         {{"cover", "a.jpg"}, {"cover", "b.jpg"}},
         1,
         {bJpg, second}},
        {"saved twice over two artworks",
         {{13, first}, {14, second}},
         {{"cover", "a.jpg"}},
         2,
         {aJpg, second}},
    };
    for (const CoverCase& c : cases) {
        test::TempDir dir;
        std::vector<test::BoxSpec> items;
        // An empty list means no cover item in the file at all, not an item without images.
        if (!c.before.empty()) {
            items.push_back(test::coverItem(c.before));
        }
        FileTags tags(tagFile(dir, items, c.entries, c.saves));
        EXPECT_EQ(tags.artworks(), c.after) << c.what;
    }
}

TEST(CoverRule, AnEntryWithoutBytesNeitherRemovesNorAdds) {
    test::TempDir dir;
    const std::string path = dir.file("cover.m4a");
    test::FileSpec spec;
    const test::Bytes image = {0xFF, 0xD8, 0xFF, 7};
    spec.items = {test::coverItem({{13, image}})};
    test::writeFile(path, test::buildFile(spec));
    nelmp4metadata editor;
    ASSERT_EQ(editor.open(path.c_str()), 0);
    ASSERT_EQ(editor.addTag("cover", nullptr, 0), 1);
    ASSERT_EQ(editor.addTag("artist", nullptr, 0), 2);
    // The size of 0 decides, not the pointer: "" with a size of 1 would be a value, and the tempo
    // rule would write 0 for it.
    ASSERT_EQ(editor.addTag("tempo", "", 0), 3);
    EXPECT_EQ(editor.save(), 0);
    editor.release();
    FileTags tags(path);
    EXPECT_EQ(tags.artworks(), std::vector<test::Bytes>{image});
    // Entries without value create no items either. This differs from an empty text with its NUL,
    // which does set its field.
    EXPECT_EQ(tags->artist, nullptr);
    EXPECT_EQ(tags->tempo, nullptr);
}

TEST(TextRule, ReadsNoFurtherThanTheQueuedBytes) {
    test::TempDir dir;
    const std::string path = dir.file("unterminated.m4a");
    test::writeFile(path, test::buildFile(test::FileSpec{}));
    nelmp4metadata editor;
    ASSERT_EQ(editor.open(path.c_str()), 0);
    // The fourth byte lies outside the size given below; a "d" in the stored artist would mean
    // reading past the entry.
    const char bytes[] = {'a', 'b', 'c', 'd'};
    editor.addTag("artist", bytes, 3);  // no NUL among the 3 bytes
    // Just "12" belongs to the entry, so the tempo is 12 although more digits follow in the
    // caller's buffer. In the same way, four bytes of "Rocky" are "Rock", genre number 18.
    editor.addTag("tempo", "12345", 2);
    editor.addTag("genre", "Rocky", 4);
    EXPECT_EQ(editor.save(), 0);
    editor.release();
    FileTags tags(path);
    EXPECT_EQ(text(tags->artist), "abc");
    ASSERT_NE(tags->tempo, nullptr);
    EXPECT_EQ(*tags->tempo, 12);
    ASSERT_NE(tags->genreType, nullptr);
    EXPECT_EQ(*tags->genreType, 18);
}

// Saving one entry must carry over the items it does not name, here a text and a number pair, and
// not rebuild the tags from the queue alone.
TEST(ApplyTags, KeepsItemsNoEntryChanged) {
    test::TempDir dir;
    // The first item's code is split into two literals because a hex escape takes in every hex
    // digit that follows: in "\xA9alb" the "a" would become part of the number.
    FileTags tags(tagFile(dir,
                          {test::textItem("\xA9"
                                          "alb",
                                          "Album"),
                           test::trackItem(2, 10), test::freeformItem("com.apple.iTunes", "MOOD", "calm")},
                          {{"artist", "New"}}));
    EXPECT_EQ(text(tags->album), "Album");
    EXPECT_EQ(tags.track(), Pair({2, 10}));
    EXPECT_EQ(text(tags->artist), "New");
}

}  // namespace
}  // namespace zel
