/* A host of the library: tags the MP4 file named on the command
 * line, gives it two chapters, and reads the chapters back through the
 * reader exports. Valid C99 and C++, so that both languages are tried
 * against the header. Exit 0 when everything reads back as written. */
#include <stdio.h>
#include <string.h>

#include <ZelMp4Metadata.h>

#if ZELMP4_VERSION_MAJOR != 1
#error "written against version 1 of ZelMp4Metadata"
#endif

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.m4a\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    check(createMp4MetadataEditor(path), "createMp4MetadataEditor");
    check(addMetadataTagtoMp4("artist", "Installed Consumer"), "addMetadataTagtoMp4 artist");
    check(addMetadataTagtoMp4("tracknum", "4/9"), "addMetadataTagtoMp4 tracknum");
    check(addchaptersToMp4("Opening", "0:00:00.000"), "addchaptersToMp4");
    check(addchaptersToMp4Ex("Second half", 1500), "addchaptersToMp4Ex");
    check(saveMp4Metadata(), "saveMp4Metadata");
    check(closeMp4MetadataEditor(), "closeMp4MetadataEditor");

    check(createMp4ChapterGetter(), "createMp4ChapterGetter");
    check(parseChapter(path) == 0, "parseChapter returns 0");
    check(mp4ChapterCount() == 2, "two chapters read back");
    check(chapterDurationAtIndex(0) == 0, "first chapter starts at 0 ms");
    check(chapterDurationAtIndex(1) == 1500, "second chapter starts at 1500 ms");
    const char* first = chapterTitleAtIndex(0);
    const char* second = chapterTitleAtIndex(1);
    check(first != NULL && strcmp(first, "Opening") == 0, "first title");
    check(second != NULL && strcmp(second, "Second half") == 0, "second title");
    check(closeMp4ChapterGetter(), "closeMp4ChapterGetter");

    printf("ZelMp4Metadata %s: %s\n", ZELMP4_VERSION_STRING, failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
