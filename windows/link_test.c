/* A C99 host bound to ZelMp4Metadata.dll at link time, through its import
 * library: the loader resolves all thirteen exported names before main runs.
 * With no editor or reader, each export gives its failure value; a reader is
 * then created and closed. The last line printed is "N passed, N failed".
 *
 * Usage: link_test.exe, from a folder that also holds ZelMp4Metadata.dll. */
#include <stdio.h>

#include "ZelMp4Metadata.h"

static int passed;
static int failed;

static void expect(int ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAIL: %s\n", what);
    }
}

int main(void) {
    const char* missing = "no such file.m4a";

    expect(createMp4MetadataEditor(missing) == 0, "createMp4MetadataEditor on a missing file is false");
    expect(addMetadataTagtoMp4("artist", "x") == 0, "addMetadataTagtoMp4 without an editor is false");
    expect(addArtCoverToMp4(missing) == 0, "addArtCoverToMp4 without an editor is false");
    expect(addchaptersToMp4("t", "0:00:01") == 0, "addchaptersToMp4 without an editor is false");
    expect(addchaptersToMp4Ex("t", 1000) == 0, "addchaptersToMp4Ex without an editor is false");
    expect(saveMp4Metadata() == 0, "saveMp4Metadata without an editor is false");
    expect(closeMp4MetadataEditor() == 0, "closeMp4MetadataEditor without an editor is false");

    expect(parseChapter(missing) == -3, "parseChapter without a reader is -3");
    expect(createMp4ChapterGetter() == 1, "createMp4ChapterGetter is true");
    expect(parseChapter(missing) == -4, "parseChapter on a missing file is -4");
    expect(mp4ChapterCount() == 0, "mp4ChapterCount after a failed parse is 0");
    expect(chapterDurationAtIndex(0) == 0, "chapterDurationAtIndex out of range is 0");
    expect(chapterTitleAtIndex(0) == NULL, "chapterTitleAtIndex out of range is null");
    expect(closeMp4ChapterGetter() == 1, "closeMp4ChapterGetter is true");

    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
