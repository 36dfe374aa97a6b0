// The length of a fragmented file's tracks, whose `moov` says 0: taken from
// `mvex/mehd`, else from the fragments, by both opens and by the Nero list's
// last chapter.
#include <gtest/gtest.h>

#include <algorithm>

#include "container_fixture.h"
#include "editor/nelmp4metadata.h"
#include "support/fault_io.h"

namespace zel::test {
namespace {

// Audio (3 s at 44100) and video (3 s at 600), each in one fragment, with
// the length nowhere in `moov`, as ffmpeg writes an empty-moov file.
FileSpec fragmentedAudioAndVideo() {
    FileSpec spec;
    spec.fragmented = true;
    spec.lengthOnlyInFragments = true;
    TrackSpec video;
    video.handler = "vide";
    video.id = 2;
    video.timeScale = 600;
    video.duration = 1800;
    spec.tracks.push_back(video);
    return spec;
}

// Sets the sample count of the first `trun` (the audio track's) to one its
// bytes cannot hold.
Bytes withOverlongTrun(Bytes bytes) {
    const uint8_t code[] = {'t', 'r', 'u', 'n'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(code), std::end(code));
    EXPECT_NE(at, bytes.end());
    *(at + 8) = 0x10;  // count 0x10000000 after version and flags
    return bytes;
}

TEST(FragmentLength, tracksTakeTheirLengthFromMehdElseFromTheFragments) {
    struct Case {
        const char* name;
        Bytes file;
        uint64_t audio;  // expected durations, in each track's time scale
        uint64_t video;
    };
    FileSpec withMehd = fragmentedAudioAndVideo();
    withMehd.movieExtends = 5000;  // ms: the movie time scale is 1000
    FileSpec init = fragmentedAudioAndVideo();
    init.initSegment = true;
    FileSpec initWithMehd = withMehd;
    initWithMehd.initSegment = true;
    FileSpec moovSaysMore = fragmentedAudioAndVideo();
    moovSaysMore.lengthOnlyInFragments = false;
    moovSaysMore.tracks[0].duration = 44100 * 3;
    const Case cases[] = {
        {"fragments", buildFile(fragmentedAudioAndVideo()), 44100 * 3, 1800},
        {"mehd", buildFile(withMehd), 44100 * 5, 3000},
        {"init segment: nothing says", buildFile(init), 0, 0},
        {"init segment with mehd", buildFile(initWithMehd), 44100 * 5, 3000},
        {"mdhd says as much", buildFile(moovSaysMore), 44100 * 3, 1800},
        {"a trun that cannot be read adds nothing", withOverlongTrun(buildFile(fragmentedAudioAndVideo())), 0,
         1800},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBuilt(dir, "fragmented.mp4", c.file);
        for (const bool writable : {false, true}) {
            Handle file(writable ? MP4Modify(path.c_str(), 0) : MP4Read(path.c_str()));
            ASSERT_TRUE(file);
            EXPECT_EQ(MP4GetTrackDuration(file.get(), 1), c.audio);
            EXPECT_EQ(MP4GetTrackDuration(file.get(), 2), c.video);
        }
    }
}

// A Nero list's last chapter lasts until the end of the longest track.
TEST(FragmentLength, lastNeroChapterEndsWithTheFragments) {
    FileSpec spec = fragmentedAudioAndVideo();
    spec.neroChapters = {{0, "One"}, {10000000, "Two"}};
    TempDir dir;
    const std::string path = writeBuilt(dir, "nero.mp4", buildFile(spec));
    Handle file(MP4Read(path.c_str()));
    ASSERT_TRUE(file);
    MP4Chapter_t* chapters = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(MP4GetChapters(file.get(), &chapters, &count, MP4ChapterTypeAny), MP4ChapterTypeNero);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(chapters[0].duration, 1000u);
    EXPECT_EQ(chapters[1].duration, 2000u);
    MP4Free(chapters);
}

// A fragment that cannot be read while the save measures the track is an
// error: the close fails with its cause and the file stays as it was, rather
// than save the tags and drop every chapter as starting past a length of 0.
TEST(FragmentLength, aFragmentThatCannotBeReadFailsTheEdit) {
    TempDir dir;
    const std::string path = writeBuilt(dir, "fragmented.mp4", buildFile(fragmentedAudioAndVideo()));
    const Bytes before = readFile(path);
    uint64_t readsOfTheOpen = 0;
    {
        ScopedFaultIo counting;
        Handle file(MP4Modify(path.c_str(), 0));
        ASSERT_TRUE(file);
        readsOfTheOpen = counting.readCount();
        ASSERT_EQ(MP4GetTrackDuration(file.get(), 1), 44100u * 3);
        ASSERT_GT(counting.readCount(), readsOfTheOpen);
    }
    for (const bool withTags : {true, false}) {
        SCOPED_TRACE(withTags ? "tags and chapters" : "chapters alone");
        ScopedFaultIo faults(FaultMode::failRead, readsOfTheOpen + 1);
        {
            nelmp4metadata editor;
            ASSERT_EQ(editor.open(path.c_str()), 0);
            if (withTags)
                editor.addTag("artist", "x", 2);
            for (int64_t start : {0, 100, 200}) editor.addChapterAt("Chapter", start);
            ASSERT_EQ(editor.save(), 0);
        }
        EXPECT_EQ(ZelMp4LastStatus(), ZelMp4StatusIoError);
        EXPECT_EQ(readFile(path), before);
    }
}

}  // namespace
}  // namespace zel::test
