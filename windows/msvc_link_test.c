/* A C host linked the way Microsoft's link.exe links one: compiled for the
 * MSVC ABI and bound to ZelMp4Metadata.dll through ZelMp4Metadata.lib alone
 * (lld-link, which reads import libraries as link.exe does), with no C
 * runtime and no other library. Its entry routine returns the number of
 * failed checks, which the loader makes the exit status. Without an editor
 * or reader each export gives its failure value; a reader is then created,
 * fails to parse a missing file and is closed.
 *
 * Usage: msvc_link_test.exe, from a folder that also holds ZelMp4Metadata.dll. */
#include "ZelMp4Metadata.h"

/* The loader calls a program's entry routine with the process environment
 * block and ends the process with its result. */
unsigned int __stdcall hostMain(void* processBlock) {
    (void)processBlock;
    const char* missing = "no such file.m4a";
    unsigned int failed = 0;
    failed += createMp4MetadataEditor(missing) != 0;
    failed += addMetadataTagtoMp4("artist", "x") != 0;
    failed += addArtCoverToMp4(missing) != 0;
    failed += addchaptersToMp4("t", "0:00:01") != 0;
    failed += addchaptersToMp4Ex("t", 1000) != 0;
    failed += saveMp4Metadata() != 0;
    failed += closeMp4MetadataEditor() != 0;
    failed += parseChapter(missing) != -3;
    failed += createMp4ChapterGetter() != 1;
    failed += parseChapter(missing) != -4;
    failed += mp4ChapterCount() != 0;
    failed += chapterDurationAtIndex(0) != 0;
    failed += chapterTitleAtIndex(0) != 0;
    failed += closeMp4ChapterGetter() != 1;
    return failed;
}
