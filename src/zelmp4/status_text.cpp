// The English texts of statuses and fallback reasons.
#include "zelmp4/zelmp4.h"

namespace {

// Turns numeric codes of the C interface into fixed English texts. Two constant tables pair codes
// with texts, and each exported function passes its own table to one shared linear search, along
// with the text to use for a code the table lacks. Nothing is modified, so calls need no order and
// may overlap.
struct Text {
    int code;
    const char* text;
};

// A status without a row here comes out as "unknown status", so a new code needs a row. Row order
// matters only if a code is repeated: the first row wins.
constexpr Text kStatusTexts[] = {
    {ZELMP4_OK, "done"},
    {ZELMP4_MISUSE, "a required argument is null, or a struct's size is too small"},
    {ZELMP4_INVALID, "an argument is not valid"},
    {ZELMP4_CLOSED, "the handle is closed"},
    {ZELMP4_READ_ONLY, "the file was opened for reading only"},
    {ZELMP4_NOT_FOUND, "no such item, cover, chapter or track"},
    {ZELMP4_TOO_BIG, "a value is too long or too large for its place in the file"},
    {ZELMP4_NO_MEMORY, "out of memory"},
    {ZELMP4_NO_SUCH_FILE, "no such file"},
    {ZELMP4_NO_PERMISSION, "the file may not be read or written"},
    {ZELMP4_NOT_REGULAR, "not a regular file"},
    {ZELMP4_NOT_MP4, "not an MP4 file"},
    {ZELMP4_CORRUPT, "the MP4 file is broken in its structure"},
    {ZELMP4_TRUNCATED, "the MP4 file is cut short"},
    {ZELMP4_BUSY, "another program is editing or saving the file"},
    {ZELMP4_NO_ROOM, "no room for the new metadata in the file's layout"},
    {ZELMP4_DISK_FULL, "the disk is full"},
    {ZELMP4_SIZE_LIMIT, "the file would pass the file-size limit"},
    {ZELMP4_CHANGED, "another program changed the file after it was opened"},
    {ZELMP4_IO_ERROR, "a read, write or sync of the file failed"},
    {ZELMP4_INTERNAL, "an internal fault of the library"},
    {ZELMP4_NO_MOVIE, "MP4 boxes without a movie: a still image or a media segment"},
    {ZELMP4_SAVED_UNTIDY, "saved; the old metadata's space is cleared by the next save"},
};

// Searched apart from the statuses, so the same number may occur in both tables without a clash.
constexpr Text kFallbackTexts[] = {
    {ZELMP4_FALLBACK_NONE, "none"},
    {ZELMP4_FALLBACK_HARD_LINKS, "the file has more than one name (hard links)"},
    {ZELMP4_FALLBACK_FOLDER, "no new file may be made in the file's folder"},
    {ZELMP4_FALLBACK_OWNER, "a new file could not get the file's owner, group and permissions"},
    {ZELMP4_FALLBACK_ATTRIBUTES, "the file's ACL or extended attributes could not be copied"},
    {ZELMP4_FALLBACK_DISK_ROOM, "the disk has no room for a second copy of the file"},
    {ZELMP4_FALLBACK_SIZE_LIMIT, "a new file would pass the file-size limit"},
    {ZELMP4_FALLBACK_IN_USE, "the new file could not take the old one's place"},
    {ZELMP4_FALLBACK_WRITE_FAILED, "writing the new file failed"},
    {ZELMP4_FALLBACK_LAYOUT, "the file's layout keeps its media where it is"},
    {ZELMP4_FALLBACK_MOVED, "the file was renamed or moved during the save"},
    {ZELMP4_FALLBACK_RENAME_FAILED, "the new file could not be renamed over the old one"},
};

// Taking the array by reference keeps its length in `N`, so a table can grow without a separate
// count or an end marker.
template <size_t N>
const char* find(const Text (&texts)[N], int code, const char* unknown) {
    for (const Text& text : texts) {
        if (text.code == code)
            return text.text;
    }
    return unknown;
}

}  // namespace

extern "C" {

// The result is a string literal, never null: the caller must not free or change it.
ZELMP4_API const char* ZELMP4_CCONV zelmp4_status_message(int status) {
    return find(kStatusTexts, status, "unknown status");
}

// ZELMP4_FALLBACK_NONE yields the word "none", not an empty text, so a caller that shows only real
// reasons must test the code first.
ZELMP4_API const char* ZELMP4_CCONV zelmp4_fallback_message(int fallback) {
    return find(kFallbackTexts, fallback, "unknown reason");
}

}  // extern "C"
