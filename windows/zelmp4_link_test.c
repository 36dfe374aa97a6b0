/* A C99 host bound to zelmp4.dll at link time through its import library.
 * It edits a copy of a tagged file whose name is UTF-8 beyond the ANSI code
 * page, reads the edit back through a second handle, and checks the
 * statuses of a missing file and a null handle. The last line printed is
 * "N passed, N failed"; the exit status is the number failed.
 *
 * Usage: zelmp4_link_test.exe, from a folder that holds zelmp4.dll and the
 * file "s\xC3\xB6ng \xE2\x98\x83.m4a" (a copy of tests/data/tagged_cover.m4a). */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "zelmp4/zelmp4.h"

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

static int titleIs(zelmp4_file* file, const char* wanted) {
    char* title = NULL;
    int same = zelmp4_get_text(file, "\xC2\xA9nam", &title, NULL) == ZELMP4_OK && strcmp(title, wanted) == 0;
    zelmp4_buffer_free(title);
    return same;
}

int main(void) {
    const char* path = "s\xC3\xB6ng \xE2\x98\x83.m4a";
    const char* titles[] = {"Intro", "Wine"};
    const uint64_t starts[] = {0, 1500};
    zelmp4_file* file = NULL;
    zelmp4_failure failure;
    size_t count = 0;

    expect(zelmp4_version() == ZELMP4_LIB_VERSION_NUMBER, "the library's version is the header's");
    expect(zelmp4_open(path, ZELMP4_EDIT, NULL, &file) == ZELMP4_OK, "a UTF-8 path opens for editing");
    expect(titleIs(file, "Old Title"), "the file's title reads");
    expect(zelmp4_set_text(file, "\xC2\xA9nam", "Wine \xE2\x98\x83") == ZELMP4_OK, "a title is queued");
    expect(zelmp4_set_chapters(file, ZELMP4_CHAPTERS_ANY, titles, starts, 2) == ZELMP4_OK, "chapters are queued");
    expect(zelmp4_save(file, NULL) == ZELMP4_OK, "the save succeeds");
    zelmp4_free(file);

    file = NULL;
    expect(zelmp4_open(path, ZELMP4_READ, NULL, &file) == ZELMP4_OK, "the file opens for reading");
    expect(titleIs(file, "Wine \xE2\x98\x83"), "the saved title reads back");
    expect(zelmp4_chapter_count(file, ZELMP4_CHAPTERS_QT, &count, NULL) == ZELMP4_OK && count == 2,
           "two QuickTime chapters read back");
    zelmp4_free(file);

    file = NULL;
    expect(zelmp4_open("no such file.m4a", ZELMP4_READ, NULL, &file) == ZELMP4_NO_SUCH_FILE, "a missing file");
    failure.size = sizeof failure;
    expect(zelmp4_last_failure(file, &failure) == ZELMP4_OK && failure.system_error == ENOENT,
           "its errno is ENOENT");
    zelmp4_free(file);
    expect(zelmp4_track_count(NULL, &count) == ZELMP4_MISUSE, "a null handle is misuse");

    printf("%d passed, %d failed\n", passed, failed);
    return failed;
}
