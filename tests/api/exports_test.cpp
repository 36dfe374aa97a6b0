// The module as a host sees it: loaded with dlopen, driven only through the
// thirteen names, its results read back by a fresh open of each file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/file_tags.h"
#include "support/module_fixture.h"
#include "support/mp4_builder.h"

namespace zel {
namespace {

using test::Bytes;
using test::ChapterDurations;
using test::FileTags;

// The calls carry no handle: the module itself holds the one open editor and the one open reader,
// so a call acts on whichever is open at that moment. That is why the tests pay attention to which
// create and close came before.
test::ModuleApi& gApi = test::gModuleApi;

// Each test builds its files in dir, drives the module through api, and looks at an edited file
// only after closeMp4MetadataEditor, the call whose answer tells whether the saved changes reached
// the file.
class Exports : public test::ModuleTest {
protected:
    // The name may contain a folder, as in "music/real.m4a"; the test that does so creates the
    // folder first.
    std::string writeMp4(const char* name, const test::FileSpec& spec = test::FileSpec{}) {
        const std::string path = dir.file(name);
        test::writeFile(path, test::buildFile(spec));
        return path;
    }
    // Works on a copy because the tests edit these files, and the samples in ZEL_TEST_DATA_DIR are
    // shared with other tests.
    std::string copyOfData(const char* name) {
        const std::string path = dir.file(name);
        test::writeFile(path, test::readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + name));
        return path;
    }
    // Writes the bytes as given, with no MP4 structure around them: used for cover images, plain
    // text and damaged files.
    std::string writeBytes(const char* name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        return path;
    }

    const test::ModuleApi& api = gApi;
    test::TempDir dir;
};

// A file of `seconds` of audio, optionally with a QuickTime chapter track.
test::FileSpec audioSpec(uint32_t seconds, std::vector<test::QtChapter> chapters = {}) {
    test::FileSpec spec;
    // With 1000 units to the second, track durations are in milliseconds, the unit the chapter
    // calls use: 180 seconds become 180000. The ull suffix makes the product 64 bits wide, so a
    // large count of seconds cannot overflow uint32_t.
    spec.tracks[0].timeScale = 1000;
    spec.tracks[0].duration = seconds * 1000ull;
    spec.qtChapters = std::move(chapters);
    return spec;
}

TEST_F(Exports, EditorFamilyWithoutAnEditorAnswersFalse) {
    // The image exists and can be read, so the false answer from addArtCoverToMp4 below can only
    // come from the missing editor.
    const std::string image = writeBytes("image.jpg", {0xFF, 0xD8, 0xFF});
    EXPECT_EQ(api.addMetadataTagtoMp4("artist", "x"), 0);
    EXPECT_EQ(api.addArtCoverToMp4(image.c_str()), 0);
    EXPECT_EQ(api.addchaptersToMp4("one", "0:00:01"), 0);
    EXPECT_EQ(api.addchaptersToMp4Ex("one", 1000), 0);
    EXPECT_EQ(api.saveMp4Metadata(), 0);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 0);
}

TEST_F(Exports, CreateRefusesUnreadablePathsAndASecondEditor) {
    EXPECT_EQ(api.createMp4MetadataEditor(nullptr), 0);
    EXPECT_EQ(api.createMp4MetadataEditor(""), 0);
    EXPECT_EQ(api.createMp4MetadataEditor(dir.file("missing.m4a").c_str()), 0);
    EXPECT_EQ(api.saveMp4Metadata(), 0);  // still no editor

    const std::string first = writeMp4("first.m4a");
    const std::string second = writeMp4("second.m4a");
    const Bytes secondBefore = test::readFile(second);
    EXPECT_EQ(api.createMp4MetadataEditor(first.c_str()), 1);
    // Neither this refusal nor the next may disturb the open editor: the tag added afterwards must
    // still reach the first file, and the second must keep its bytes.
    EXPECT_EQ(api.createMp4MetadataEditor(second.c_str()), 0);
    EXPECT_EQ(api.createMp4MetadataEditor(dir.file("missing.m4a").c_str()), 0);
    EXPECT_EQ(api.addMetadataTagtoMp4("artist", "First"), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    // The close above ended the editor, so a second close finds none and answers false.
    EXPECT_EQ(api.closeMp4MetadataEditor(), 0);
    EXPECT_EQ(FileTags::text(FileTags(first)->artist), "First");
    EXPECT_EQ(test::readFile(second), secondBefore);
}

// A FIFO without a writer would keep a blocking open waiting for ever.
TEST_F(Exports, WhatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(dir.file("pipe.m4a").c_str(), 0644), 0);
    const std::string good = writeMp4("good.m4a");
    // Without a reader parseChapter would answer -3 whatever the path; with one, the -4 below is
    // about the path itself.
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    // A FIFO, a directory and a character device: three things that have a path but are not
    // regular files.
    for (const std::string& path : {dir.file("pipe.m4a"), dir.path(), std::string("/dev/null")}) {
        EXPECT_EQ(api.createMp4MetadataEditor(path.c_str()), 0) << path;
        EXPECT_EQ(api.parseChapter(path.c_str()), -4) << path;
        // Nor is one read as a cover image.
        ASSERT_EQ(api.createMp4MetadataEditor(good.c_str()), 1);
        EXPECT_EQ(api.addArtCoverToMp4(path.c_str()), 0) << path;
        // True, because the refused cover left nothing queued and so nothing was lost.
        EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    }
}

// Editing through a link edits the file it names, whether the save fits in
// place or writes a new file: the link stays a link.
TEST_F(Exports, ALinkStaysALinkToTheFileThatTakesTheEdit) {
    test::FileSpec faststart;
    faststart.moovFirst = true;
    // Both shapes take the same edit, since a save within the file and one that puts a new file in
    // its place can treat a link differently.
    const std::pair<const char*, test::FileSpec> shapes[] = {{"in place", test::FileSpec{}},
                                                             {"by a rewrite", faststart}};
    ASSERT_EQ(mkdir(dir.file("music").c_str(), 0755), 0);
    for (const auto& [name, spec] : shapes) {
        SCOPED_TRACE(name);
        const std::string real = writeMp4("music/real.m4a", spec);
        const std::string link = dir.file("link.m4a");
        // The second round needs the name free, as symlink fails when it already exists. In the
        // first round there is nothing to remove and the failure is ignored.
        unlink(link.c_str());
        // A relative target is resolved from the folder that holds the link, not from the working
        // directory of the process, so the save has to find the real file from there.
        ASSERT_EQ(symlink("music/real.m4a", link.c_str()), 0);
        // Far more than the file has room for in front of its media.
        const std::string artist(20000, 'a');
        ASSERT_EQ(api.createMp4MetadataEditor(link.c_str()), 1);
        EXPECT_EQ(api.addMetadataTagtoMp4("artist", artist.c_str()), 1);
        EXPECT_EQ(api.saveMp4Metadata(), 1);
        EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
        struct stat info {};
        // lstat describes the link itself. stat would follow it and report a regular file, and the
        // check below could not pass.
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(FileTags::text(FileTags(real)->artist), artist);
        EXPECT_EQ(test::readFile(link), test::readFile(real));
    }
}

TEST_F(Exports, AReadableFileThatIsNoMp4GetsAnEditorThatWritesNothing) {
    const Bytes text = test::bytesOf("just some text, not a movie\n");
    const std::string path = writeBytes("notes.txt", text);
    EXPECT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    EXPECT_EQ(api.addMetadataTagtoMp4("artist", "x"), 1);
    EXPECT_EQ(api.addchaptersToMp4Ex("one", 0), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    // Still refused: an editor on a file that is no MP4 takes the single place just as a working
    // one does.
    EXPECT_EQ(api.createMp4MetadataEditor(path.c_str()), 0);
    // The queued changes could not be written, and the close says so.
    EXPECT_EQ(api.closeMp4MetadataEditor(), 0);
    EXPECT_EQ(test::readFile(path), text);

    // With nothing queued nothing was lost.
    EXPECT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    // An unknown key is answered with true but not queued, so the save has nothing to write and
    // the close below can truthfully answer true, unlike the one above.
    EXPECT_EQ(api.addMetadataTagtoMp4("no such key", "x"), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 0);
}

TEST_F(Exports, DamagedFilesAreNeitherChangedNorRead) {
    const Bytes real = test::readFile(std::string(ZEL_TEST_DATA_DIR) + "/aac_moov_end.m4a");
    // Guards the half.m4a case: with an empty or tiny sample it would only repeat the empty file.
    ASSERT_GT(real.size(), 100u);
    test::FileSpec lyingSpec;
    // The builder also reports where the moov starts. A box opens with its 32-bit big-endian size,
    // so the byte at that offset is the most significant one: 0x7F there makes the size at least
    // 0x7F000000, or 2,130,706,432 bytes.
    const test::BuiltFile built = test::buildLaidOut(lyingSpec);
    Bytes lyingMoov = built.bytes;
    // A moov whose size field claims about 2 GiB, far past the end of the file.
    lyingMoov[built.moovOffset] = 0x7F;
    const std::pair<const char*, Bytes> files[] = {
        {"empty.m4a", {}},
        {"half.m4a", Bytes(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(real.size() / 2))},
        {"ftyp_only.m4a", test::serialize(test::ftyp())},
        {"noise.m4a", Bytes(4096, 0x5A)},
        {"lying_moov.m4a", lyingMoov},
    };
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    for (const auto& file : files) {
        const std::string path = writeBytes(file.first, file.second);
        // Creating an editor needs only a readable file, so it succeeds even for the empty one.
        // The damage shows in the answer of the close.
        ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1) << file.first;
        EXPECT_EQ(api.addMetadataTagtoMp4("artist", "x"), 1);
        // The damaged file serves as its own cover: any readable file is accepted as an image,
        // whatever its bytes.
        EXPECT_EQ(api.addArtCoverToMp4(path.c_str()), 1);
        EXPECT_EQ(api.addchaptersToMp4("one", "0:00:00"), 1);
        EXPECT_EQ(api.saveMp4Metadata(), 1);
        EXPECT_EQ(api.closeMp4MetadataEditor(), 0) << file.first;
        EXPECT_EQ(test::readFile(path), file.second) << file.first;
        EXPECT_EQ(api.parseChapter(path.c_str()), -4) << file.first;
        EXPECT_EQ(api.mp4ChapterCount(), 0);
    }
}

TEST_F(Exports, QueuedEntriesReachOnlyTheirOwnFileAndOnlyWhenSaved) {
    const std::string first = writeMp4("first.m4a");
    const std::string second = writeMp4("second.m4a");
    const Bytes firstBefore = test::readFile(first);
    const Bytes secondBefore = test::readFile(second);

    ASSERT_EQ(api.createMp4MetadataEditor(first.c_str()), 1);
    EXPECT_EQ(api.addMetadataTagtoMp4("artist", "never saved"), 1);
    EXPECT_EQ(api.addchaptersToMp4("never", "0:00:00"), 1);
    // Closing without a save drops the queues. That counts as success, because only saved changes
    // are owed to the file.
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(test::readFile(first), firstBefore);

    // A new editor starts with empty queues: saving it changes nothing.
    ASSERT_EQ(api.createMp4MetadataEditor(second.c_str()), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    // Compares whole files, so it catches both entries left over from the first editor and a
    // needless rewrite with the same tags.
    EXPECT_EQ(test::readFile(second), secondBefore);
}

TEST_F(Exports, AddTagAnswersTrueForKeysItRefusesButFalseForANullValue) {
    const std::string path = writeMp4("keys.m4a");
    const Bytes before = test::readFile(path);
    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    // The null value is the one refusal here that the host can see. Unknown, empty and null keys
    // are dropped while the answer stays true, so true does not mean that the tag was queued.
    EXPECT_EQ(api.addMetadataTagtoMp4("artist", nullptr), 0);
    EXPECT_EQ(api.addMetadataTagtoMp4("title", "unknown key"), 1);
    EXPECT_EQ(api.addMetadataTagtoMp4("", "empty key"), 1);
    EXPECT_EQ(api.addMetadataTagtoMp4(nullptr, "null key"), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(test::readFile(path), before);  // nothing was queued
}

TEST_F(Exports, EveryKeyRuleCoversAndChaptersLandInTheFile) {
    test::FileSpec spec = audioSpec(180);
    // The file starts with track 3 of 12 and a cover, to show what an edit keeps and what it
    // replaces: the tag "7" changes the track number but not the total, and the new image takes
    // the old one's place.
    spec.items = {test::trackItem(3, 12), test::coverItem({{13, {0xFF, 0xD8, 0xFF, 0}}})};
    const std::string path = writeMp4("full.m4a", spec);
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 'p', 'n', 'g'};
    const std::string image = writeBytes("cover.png", png);

    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    // The order matters where two keys meet in one field. "composer" and "writer" both set the
    // composer, and the later one wins. "track" is no known key and must not disturb what
    // "tracknum" set. "ALBUM" and "YES" show that case is ignored.
    const std::pair<const char*, const char*> tags[] = {
        {"album_artist", "Album Artist"},
        {"ALBUM", "Album"},
        {"tracknum", "7"},
        {"track", "ignored"},
        {"artist", "Artist"},
        {"comment", "Note"},
        {"compilation", "YES"},
        {"composer", "Composer"},
        {"created", "2024-05-01"},
        {"disk", "1/2"},
        {"tool", "Tool"},
        {"genre", "rock"},
        {"name", "Name"},
        {"tempo", "128 bpm"},
        {"writer", "Writer"},
        {"group", ""},
        {"encoder", "Encoder"},
        {"gapless", "no"},
    };
    for (const auto& tag : tags) {
        EXPECT_EQ(api.addMetadataTagtoMp4(tag.first, tag.second), 1) << tag.first;
    }
    EXPECT_EQ(api.addArtCoverToMp4(image.c_str()), 1);
    EXPECT_EQ(api.addchaptersToMp4("Intro", "0:00:00"), 1);
    EXPECT_EQ(api.addchaptersToMp4("Middle", "0:00:30.250"), 1);
    EXPECT_EQ(api.addchaptersToMp4Ex("End", 90000), 1);
    // The audio lasts 180000 ms, so a chapter starting at 200000 has no place in it and is missing
    // from the list read back below.
    EXPECT_EQ(api.addchaptersToMp4Ex("Past the end", 200000), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);

    FileTags file(path);
    EXPECT_EQ(FileTags::text(file->albumArtist), "Album Artist");
    EXPECT_EQ(FileTags::text(file->album), "Album");
    EXPECT_EQ(file.track(), test::NumberPair({7, 12}));
    EXPECT_EQ(FileTags::text(file->artist), "Artist");
    EXPECT_EQ(FileTags::text(file->comments), "Note");
    EXPECT_EQ(FileTags::number(file->compilation), uint8_t{1});
    EXPECT_EQ(FileTags::text(file->composer), "Writer");
    EXPECT_EQ(FileTags::text(file->releaseDate), "2024-05-01");
    EXPECT_EQ(file.disk(), test::NumberPair({1, 2}));
    EXPECT_EQ(FileTags::text(file->encodingTool), "Tool");
    // A genre name from the standard list is stored as its number, one above its ID3v1 index: rock
    // is 17 there, so 18 here. The text genre then stays absent.
    EXPECT_EQ(FileTags::number(file->genreType), uint16_t{18});
    EXPECT_EQ(file->genre, nullptr);
    EXPECT_EQ(FileTags::text(file->name), "Name");
    EXPECT_EQ(FileTags::number(file->tempo), uint16_t{128});
    EXPECT_EQ(FileTags::text(file->grouping), "");  // an empty value is queued as its NUL alone
    EXPECT_EQ(FileTags::text(file->encodedBy), "Encoder");
    EXPECT_EQ(FileTags::number(file->gapless), uint8_t{0});
    EXPECT_EQ(file.artworks(), std::vector<Bytes>{png});
    // The pairs hold durations, not starts. Each chapter runs to the next start: 30250 - 0, then
    // 90000 - 30250 = 59750. The last one runs to the end of the audio: 180000 - 90000 = 90000.
    EXPECT_EQ(test::fileChapters(path),
              (ChapterDurations{{"Intro", 30250}, {"Middle", 59750}, {"End", 90000}}));
}

TEST_F(Exports, SavingTwiceAppliesTheQueueTwice) {
    const std::string path = writeMp4("twice.m4a", audioSpec(60));
    const std::string image = writeBytes("cover.jpg", {0xFF, 0xD8, 0xFF, 'j'});
    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    EXPECT_EQ(api.addArtCoverToMp4(image.c_str()), 1);
    EXPECT_EQ(api.addMetadataTagtoMp4("tracknum", "4/9"), 1);
    EXPECT_EQ(api.addchaptersToMp4Ex("a", 0), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.addchaptersToMp4Ex("b", 20000), 1);  // joins the list at the next save
    // A save does not empty the queues, so this pass applies the cover, the track number and "a"
    // once more, together with "b". None of them may end up in the file twice.
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    FileTags file(path);
    EXPECT_EQ(file.artworks().size(), 1u);  // the second pass replaced the first pass's image
    EXPECT_EQ(file.track(), test::NumberPair({4, 9}));
    // "a" runs from 0 to 20000 and "b" from there to the end at 60000.
    EXPECT_EQ(test::fileChapters(path), (ChapterDurations{{"a", 20000}, {"b", 40000}}));
}

TEST_F(Exports, CoverLoadingReadsTheImageWholeAndRefusesWhatItCannotRead) {
    const std::string path = writeMp4("cover.m4a");
    Bytes image(1000);
    // Multiplying by 7 steps through all 256 byte values before repeating, zero included: i = 73
    // gives 512, stored as 0. A loader that stopped at a NUL or altered some bytes would therefore
    // not return the image whole.
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const std::string imagePath = writeBytes("image.bin", image);
    const std::string emptyPath = writeBytes("empty.jpg", {});
    const Bytes text = test::bytesOf("not an image");
    const std::string textPath = writeBytes("text.txt", text);

    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    EXPECT_EQ(api.addArtCoverToMp4(nullptr), 0);
    EXPECT_EQ(api.addArtCoverToMp4(""), 0);
    EXPECT_EQ(api.addArtCoverToMp4(dir.file("missing.jpg").c_str()), 0);
    EXPECT_EQ(api.addArtCoverToMp4(imagePath.c_str()), 1);
    EXPECT_EQ(api.addArtCoverToMp4(emptyPath.c_str()), 1);  // queued without bytes: changes nothing
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    // The empty cover was queued after this image and still did not displace it.
    EXPECT_EQ(FileTags(path).artworks(), std::vector<Bytes>{image});
    EXPECT_EQ(test::readFile(imagePath), image);

    // Bytes that are no image are stored all the same; the later cover replaces the first.
    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    EXPECT_EQ(api.addArtCoverToMp4(imagePath.c_str()), 1);
    EXPECT_EQ(api.addArtCoverToMp4(textPath.c_str()), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(FileTags(path).artworks(), std::vector<Bytes>{text});
}

TEST_F(Exports, ChapterAdditionsAnswerTrueEvenWhenTheEditorRefusesThem) {
    const std::string path = writeMp4("chapters.m4a", audioSpec(60));
    ASSERT_EQ(api.createMp4MetadataEditor(path.c_str()), 1);
    // The refused additions come first: an empty or null title, or an empty or null time. The host
    // sees true for each, and only the list read back at the end shows that they were dropped.
    EXPECT_EQ(api.addchaptersToMp4("", "0:00:01"), 1);
    EXPECT_EQ(api.addchaptersToMp4(nullptr, "0:00:01"), 1);
    EXPECT_EQ(api.addchaptersToMp4("no time", ""), 1);
    EXPECT_EQ(api.addchaptersToMp4("no time", nullptr), 1);
    EXPECT_EQ(api.addchaptersToMp4Ex("", 0), 1);
    EXPECT_EQ(api.addchaptersToMp4("zero", "01:30"), 1);  // no form fits: starts at 0
    // Starts are kept modulo 2^32, so this one becomes 5000. In 60 seconds of audio "zero" then
    // lasts 5000 ms and "wrapped" the remaining 55000.
    EXPECT_EQ(api.addchaptersToMp4Ex("wrapped", (int64_t{1} << 32) + 5000), 1);
    EXPECT_EQ(api.saveMp4Metadata(), 1);
    EXPECT_EQ(api.closeMp4MetadataEditor(), 1);
    EXPECT_EQ(test::fileChapters(path), (ChapterDurations{{"zero", 5000}, {"wrapped", 55000}}));
}

TEST_F(Exports, ReaderFamilyWithoutAReaderAnswersItsEmptyValues) {
    // The file does have a chapter, so the empty answers below come from the missing reader and
    // not from an empty file.
    const std::string path = writeMp4("chapters.m4a", audioSpec(10, {{"a", 1000}}));
    EXPECT_EQ(api.parseChapter(path.c_str()), -3);
    EXPECT_EQ(api.mp4ChapterCount(), 0);
    EXPECT_EQ(api.chapterDurationAtIndex(0), 0);
    EXPECT_EQ(api.chapterTitleAtIndex(0), nullptr);
    // Unlike the editor's close, this one answers true even when there is nothing to close, and
    // does so again when repeated.
    EXPECT_EQ(api.closeMp4ChapterGetter(), 1);
    EXPECT_EQ(api.closeMp4ChapterGetter(), 1);
}

TEST_F(Exports, ReaderReportsStartsAsSumsOfTheDurationsBeforeEachChapter) {
    const std::string path =
        writeMp4("three.m4a", audioSpec(10, {{"First", 1000}, {"Second", 2500}, {"Third", 500}}));
    const std::string none = writeMp4("none.m4a", audioSpec(10));

    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    ASSERT_EQ(api.parseChapter(path.c_str()), 0);
    EXPECT_EQ(api.createMp4ChapterGetter(), 0);  // the list parsed so far stays
    ASSERT_EQ(api.mp4ChapterCount(), 3);
    // chapterDurationAtIndex answers a start time, whatever its name says: 0, then 1000, then 1000
    // + 2500 = 3500. The last chapter's own 500 appears in no answer.
    const int64_t starts[] = {0, 1000, 3500};
    const char* titles[] = {"First", "Second", "Third"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(api.chapterDurationAtIndex(i), starts[i]);
        EXPECT_STREQ(api.chapterTitleAtIndex(i), titles[i]);
    }
    // The first index past the end, a negative one and both extremes. The 0 answered for them is
    // also the first chapter's valid start, so only the null title tells a host that the index was
    // out of range.
    for (int32_t outside : {3, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(api.chapterDurationAtIndex(outside), 0) << outside;
        EXPECT_EQ(api.chapterTitleAtIndex(outside), nullptr) << outside;
    }
    // Parsing again replaces the list: the same file gives the same list.
    ASSERT_EQ(api.parseChapter(path.c_str()), 0);
    EXPECT_EQ(api.mp4ChapterCount(), 3);
    EXPECT_EQ(api.chapterDurationAtIndex(2), 3500);

    // A file without chapters is a successful parse with an empty list, not a failure, and it
    // replaces the three chapters parsed before.
    EXPECT_EQ(api.parseChapter(none.c_str()), 0);
    EXPECT_EQ(api.mp4ChapterCount(), 0);
    EXPECT_EQ(api.chapterTitleAtIndex(0), nullptr);
}

TEST_F(Exports, AFailedParseDropsThePreviousList) {
    const std::string path = writeMp4("two.m4a", audioSpec(10, {{"a", 1000}, {"b", 2000}}));
    const std::string text = writeBytes("notes.txt", test::bytesOf("no movie"));
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    struct FailCase {
        const char* path;
        int32_t status;
    };
    // -1 stands for an empty or null path, -4 for a path whose file is missing or is no MP4.
    const FailCase cases[] = {{"", -1}, {nullptr, -1}, {text.c_str(), -4}, {"/nonexistent/dir/file.m4a", -4}};
    for (const FailCase& c : cases) {
        // Each case first loads a list of two chapters, so that a failed parse which kept the old
        // list would be noticed.
        ASSERT_EQ(api.parseChapter(path.c_str()), 0);
        ASSERT_EQ(api.mp4ChapterCount(), 2);
        EXPECT_EQ(api.parseChapter(c.path), c.status);
        EXPECT_EQ(api.mp4ChapterCount(), 0);
        EXPECT_EQ(api.chapterTitleAtIndex(0), nullptr);
    }
    EXPECT_EQ(api.closeMp4ChapterGetter(), 1);
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    EXPECT_EQ(api.mp4ChapterCount(), 0);  // a new reader starts empty
}

TEST_F(Exports, ReaderReturnsTitlesWholeAndStartsModulo2To32) {
    test::FileSpec spec = audioSpec(10);
    // 4294968296 ms, which is 1000 more than 32 bits can count.
    const uint64_t longMs = (uint64_t{1} << 32) + 1000;
    spec.movieDuration = longMs + 5000;
    spec.neroChapters = {
        {0, "first"}, {longMs * 10000, ""}, {(longMs + 10) * 10000, "third"}};  // 100 ns units
    const std::string nero = writeMp4("wrap.m4a", spec);
    // 0xC3 opens a two-byte UTF-8 sequence, so a run of it is not valid UTF-8. The title must
    // still come back byte for byte, neither shortened nor repaired.
    const std::string longTitle(1023, '\xC3');
    const std::string qt = writeMp4("long.m4a", audioSpec(10, {{longTitle, 1000}, {"", 1000}}));

    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    ASSERT_EQ(api.parseChapter(nero.c_str()), 0);
    ASSERT_EQ(api.mp4ChapterCount(), 3);
    EXPECT_EQ(api.chapterDurationAtIndex(0), 0);
    EXPECT_EQ(api.chapterDurationAtIndex(1), 1000);  // 2^32 + 1000 wraps
    EXPECT_EQ(api.chapterDurationAtIndex(2), 1010);
    // An empty title is an empty string and not null, because null is the answer for an index
    // outside the list.
    ASSERT_NE(api.chapterTitleAtIndex(1), nullptr);
    EXPECT_STREQ(api.chapterTitleAtIndex(1), "");

    ASSERT_EQ(api.parseChapter(qt.c_str()), 0);
    ASSERT_EQ(api.mp4ChapterCount(), 2);
    EXPECT_EQ(std::string(api.chapterTitleAtIndex(0)), longTitle);
    ASSERT_NE(api.chapterTitleAtIndex(1), nullptr);
    EXPECT_STREQ(api.chapterTitleAtIndex(1), "");
    EXPECT_EQ(api.chapterDurationAtIndex(1), 1000);
}

TEST_F(Exports, ReaderListsChaptersWrittenByFfmpegAndZeroLengthOnes) {
    struct ReadCase {
        std::string path;
        std::vector<std::pair<std::string, int64_t>> chapters;  // title, start
    };
    // In zero.m4a two chapters have no length, so "zero", "b" and "c" all start at 1000. They must
    // all be listed, in file order, and not merged.
    const ReadCase cases[] = {
        {copyOfData("chapters_ffmpeg.m4a"), {{"Intro", 0}, {"Middle part", 1000}, {"The end", 2200}}},
        {copyOfData("chapters_ffmpeg.mp4"), {{"Intro", 0}, {"Middle part", 1000}, {"The end", 2200}}},
        {writeMp4("zero.m4a", audioSpec(10, {{"a", 1000}, {"zero", 0}, {"b", 0}, {"c", 1000}})),
         {{"a", 0}, {"zero", 1000}, {"b", 1000}, {"c", 1000}}},
    };
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    for (const ReadCase& c : cases) {
        ASSERT_EQ(api.parseChapter(c.path.c_str()), 0) << c.path;
        std::vector<std::pair<std::string, int64_t>> read;
        for (int32_t i = 0; i < api.mp4ChapterCount(); ++i) {
            read.emplace_back(api.chapterTitleAtIndex(i), api.chapterDurationAtIndex(i));
        }
        EXPECT_EQ(read, c.chapters) << c.path;
    }
}

TEST_F(Exports, ChaptersReadFromOneFileWriteBackToAnotherUnchanged) {
    // The starts are 0, 0, 12345 and 12346, covering a shared start and a gap of one millisecond.
    // All lie well inside the 60 seconds of the target file, so none is dropped as past the end.
    const std::vector<test::QtChapter> built = {
        {"Opening", 0}, {"One", 12345}, {"Two", 1}, {"Caf\xC3\xA9", 40000}};
    struct TripCase {
        std::string from;
        std::string to;
    };
    // The order of the rows matters: the last one writes to the copy of chapters_ffmpeg.m4a that
    // the second one reads from, so it has to run after it.
    const TripCase cases[] = {
        {writeMp4("from.m4a", audioSpec(60, built)), writeMp4("to.m4a", audioSpec(60))},
        {copyOfData("chapters_ffmpeg.m4a"), copyOfData("aac_moov_end.m4a")},
        {copyOfData("chapters_ffmpeg.mp4"), copyOfData("aac_faststart.m4a")},
        {copyOfData("chapters_ffmpeg.mp4"), copyOfData("chapters_ffmpeg.m4a")},  // replaces its chapters
    };
    ASSERT_EQ(api.createMp4ChapterGetter(), 1);
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        ASSERT_EQ(api.parseChapter(c.from.c_str()), 0);
        // With no chapters read, the comparison at the end would hold without testing anything.
        ASSERT_GT(api.mp4ChapterCount(), 0);
        std::vector<std::pair<std::string, int64_t>> read;
        ASSERT_EQ(api.createMp4MetadataEditor(c.to.c_str()), 1);
        for (int32_t i = 0; i < api.mp4ChapterCount(); ++i) {
            // Copies the title into a string of its own, because parsing the target file below
            // replaces the reader's list.
            read.emplace_back(api.chapterTitleAtIndex(i), api.chapterDurationAtIndex(i));
            // The reader stays open beside the editor, and its start values go straight into
            // addchaptersToMp4Ex, which takes starts too.
            EXPECT_EQ(api.addchaptersToMp4Ex(api.chapterTitleAtIndex(i), api.chapterDurationAtIndex(i)), 1);
        }
        EXPECT_EQ(api.saveMp4Metadata(), 1);
        EXPECT_EQ(api.closeMp4MetadataEditor(), 1);

        ASSERT_EQ(api.parseChapter(c.to.c_str()), 0);
        std::vector<std::pair<std::string, int64_t>> written;
        for (int32_t i = 0; i < api.mp4ChapterCount(); ++i) {
            written.emplace_back(api.chapterTitleAtIndex(i), api.chapterDurationAtIndex(i));
        }
        // Compares titles and starts only. The last chapter's length may differ, since in the
        // target it runs to the end of that file's audio.
        EXPECT_EQ(written, read);
    }
}

}  // namespace
}  // namespace zel
