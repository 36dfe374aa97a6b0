/*
 * Retags one MP4 through the C API, printing its old title first. A single status runs through the
 * steps, so the first failure skips the later ones, including the save, and is the one reported.
 */
#include <stdio.h>
#include <zelmp4/zelmp4.h>

int main(int argc, char** argv) { /* example song.m4a cover.jpg */
    static unsigned char cover[1 << 20];
    FILE* image = argc == 3 ? fopen(argv[2], "rb") : NULL;
    size_t size = image ? fread(cover, 1, sizeof cover, image) : 0;
    zelmp4_file* file = NULL;
    char* title = NULL;
    int status = zelmp4_open(argc == 3 ? argv[1] : "", ZELMP4_EDIT, NULL, &file);
    /* The result is compared but not kept in status, so a file with no title is still edited. */
    if (status == ZELMP4_OK && zelmp4_get_text(file, "©nam", &title, NULL) == ZELMP4_OK)
        printf("old title: %s\n", title);
    zelmp4_buffer_free(title);
    if (status == ZELMP4_OK) status = zelmp4_set_text(file, "©nam", "Hello");
    if (status == ZELMP4_OK) status = zelmp4_set_text(file, "©ART", "Someone");
    if (status == ZELMP4_OK) status = zelmp4_set_cover(file, cover, size, 0);
    if (status == ZELMP4_OK) status = zelmp4_save(file, NULL);
    if (status != ZELMP4_OK) fprintf(stderr, "zelmp4: %s\n", zelmp4_status_message(status));
    zelmp4_free(file); /* closes the file, then frees the handle */
    if (image) fclose(image);
    return status == ZELMP4_OK ? 0 : 1;
}
