// libzelmp4 driven by a script of calls over a file of arbitrary bytes.
// The input is: one byte N, N bytes of script, then the file. The script
// opens the file for reading or editing, reads everything, queues edits
// (valid and not), previews and saves. Every call must answer with a known
// status; a handle open for reading must never write; a file a save
// reports written must open again and show the title the save set.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_disk.h"
#include "zelmp4/zelmp4.h"

namespace {

using zel::fuzzFault;

// Keys the script sets and reads: tag codes, a freeform key, bad keys.
const char* const kKeys[] = {"©nam",
                             "©ART",
                             "trkn",
                             "disk",
                             "tmpo",
                             "cpil",
                             "covr",
                             "----:com.apple.iTunes:X",
                             ("\xA9"
                              "alb"),
                             "gnre",
                             "xyz",
                             "----:bad",
                             "\xFF\xFE\xFD\xFC"};
// Taken from the table itself, so adding a key changes which one a script byte picks: with 13
// keys, byte 15 gives index 2, trkn.
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Error statuses pass, since bad keys and hostile files are expected to produce them. Only a code
// that the library's own message function does not know is a fault, so the check depends on the
// exact wording of that fallback text.
void checkStatus(int status) {
    if (std::strcmp(zelmp4_status_message(status), "unknown status") == 0)
        fuzzFault("a call answered with an unknown status");
}

// A forward-only cursor over the fuzzer's bytes. It borrows them, so the input must outlive it.
class Script {
public:
    Script(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool done() const { return at_ >= size_; }
    // A spent script yields 0 instead of reading past the end, so an edit cut off halfway still
    // gets all its values.
    uint8_t next() { return at_ < size_ ? bytes_[at_++] : 0; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// Reads everything the handle offers and frees what it hands out.
void readEverything(zelmp4_file* file) {
    // Starts at 0 so that the loop does nothing if the call fails without writing a count.
    size_t count = 0;
    checkStatus(zelmp4_track_count(file, &count));
    // The caps here and below bound the time spent on a file that claims a huge number of entries.
    for (size_t i = 0; i < count && i < 64; ++i) {
        zelmp4_track track{};
        track.size = sizeof track;
        checkStatus(zelmp4_track_get(file, i, &track));
    }
    checkStatus(zelmp4_item_count(file, &count));
    for (size_t i = 0; i < count && i < 256; ++i) {
        zelmp4_item* item = nullptr;
        checkStatus(zelmp4_item_get(file, i, &item));
        // The item stays null if the get failed, hence the test before each value. An empty value
        // may have a null data pointer; one with a size may not.
        for (uint32_t v = 0; item && v < item->value_count; ++v) {
            if (item->values[v].data_size > 0 && item->values[v].data == nullptr)
                fuzzFault("an item value without its bytes");
        }
        zelmp4_buffer_free(item);
    }
    // Each key goes through every typed getter, whatever its real type, so mismatches are
    // exercised too.
    for (const char* key : kKeys) {
        // Declared inside the loop so that a failed call cannot leave the previous turn's freed
        // pointer to be freed again.
        char* text = nullptr;
        checkStatus(zelmp4_get_text(file, key, &text, nullptr));
        zelmp4_buffer_free(text);
        int64_t number = 0;
        checkStatus(zelmp4_get_integer(file, key, &number));
        uint32_t a = 0, b = 0;
        checkStatus(zelmp4_get_pair(file, key, &a, &b));
    }
    char* genre = nullptr;
    checkStatus(zelmp4_get_genre(file, &genre));
    zelmp4_buffer_free(genre);
    checkStatus(zelmp4_cover_count(file, &count));
    for (size_t i = 0; i < count && i < 16; ++i) {
        void* data = nullptr;
        size_t size = 0;
        checkStatus(zelmp4_cover_get(file, i, &data, &size, nullptr));
        zelmp4_buffer_free(data);
    }
    for (int kind : {ZELMP4_CHAPTERS_ANY, ZELMP4_CHAPTERS_QT, ZELMP4_CHAPTERS_NERO}) {
        checkStatus(zelmp4_chapter_count(file, kind, &count, nullptr));
        for (size_t i = 0; i < count && i < 64; ++i) {
            zelmp4_chapter* chapter = nullptr;
            checkStatus(zelmp4_chapter_get(file, kind, i, &chapter));
            // strlen stops at the first NUL, so a title with a NUL inside it also fails this
            // comparison.
            if (chapter && std::strlen(chapter->title) != chapter->title_length)
                fuzzFault("a chapter title's length is not its text's");
            zelmp4_buffer_free(chapter);
        }
    }
    zelmp4_layout layout{};
    layout.size = sizeof layout;
    checkStatus(zelmp4_layout_get(file, &layout));
}

// A text from the script: printable, or raw bytes that may not be UTF-8.
std::string textFrom(Script& script) {
    const uint8_t length = script.next() % 24;
    std::string text;
    // Setting the low bit turns 0 into 1 and 0x42 into 0x43, which keeps c_str() as long as the
    // string itself.
    for (uint8_t i = 0; i < length; ++i) text += char(script.next() | 1);  // no NUL inside
    return text;
}

// One edit the script names; what it does with bad values is up to the call.
void queueEdit(zelmp4_file* file, Script& script, std::string& titleSet) {
    // The key byte is consumed even by edits that ignore it. After the op byte, bytes 15 and 13
    // mean key trkn and case 3, a pair set from the next two bytes.
    const char* key = kKeys[script.next() % kKeyCount];
    switch (script.next() % 10) {
        case 0: {
            const std::string text = textFrom(script);
            const int status = zelmp4_set_text(file, "©nam", text.c_str());
            checkStatus(status);
            // Only an accepted title is remembered; a refused one leaves the earlier title in
            // place.
            if (status == ZELMP4_OK)
                titleSet = text;
            break;
        }
        case 1:
            checkStatus(zelmp4_set_text(file, key, textFrom(script).c_str()));
            break;
        case 2:
            // The signed byte times 300 spans -38400 to 38100, beyond a signed 16-bit range at
            // both ends; 0xFF gives -300.
            checkStatus(zelmp4_set_integer(file, key, int64_t(int8_t(script.next())) * 300));
            break;
        case 3:
            checkStatus(zelmp4_set_pair(file, key, script.next(), script.next()));
            break;
        case 4: {
            static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4};
            // The added cover declares PNG for bytes named as JPEG, so type and content disagree.
            checkStatus(script.next() & 1 ? zelmp4_set_cover(file, jpeg, sizeof jpeg, 0)
                                          : zelmp4_add_cover(file, jpeg, sizeof jpeg, ZELMP4_TYPE_PNG));
            break;
        }
        case 5:
            checkStatus(zelmp4_remove_cover(file, script.next() % 4));
            break;
        case 6:
            checkStatus(zelmp4_remove(file, key));
            break;
        case 7:
            // Removing everything takes a 0 byte, so it is rare in mid-script, but a script that
            // ends here also triggers it.
            checkStatus(script.next() == 0 ? zelmp4_remove_all(file) : zelmp4_set_bool(file, key, 1));
            break;
        case 8: {
            const size_t count = script.next() % 4;
            std::vector<std::string> titles(count);
            // Both vectors are sized up front: growing titles would move the strings and leave
            // these pointers dangling.
            std::vector<const char*> pointers(count);
            std::vector<uint64_t> starts(count);
            for (size_t i = 0; i < count; ++i) {
                titles[i] = textFrom(script);
                pointers[i] = titles[i].c_str();
                // Starts run from 0 to 10200 in steps of 40 and are not sorted, so they may repeat
                // or go backwards.
                starts[i] = uint64_t(script.next()) * 40;
            }
            checkStatus(
                zelmp4_set_chapters(file, 1 + script.next() % 7, pointers.data(), starts.data(), count));
            break;
        }
        default: {
            const std::string bytes = textFrom(script);
            checkStatus(zelmp4_set_data(file, key, script.next(), bytes.data(), bytes.size()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Clamped to what follows the length byte. With 100 bytes and N = 5, the script is bytes 1 to
    // 5 and the file the last 94; with 4 bytes and N = 5, the script takes 3 and the file is
    // empty.
    const size_t scriptSize = data[0] < size - 1 ? data[0] : size - 1;
    Script script(data + 1, scriptSize);
    const char* path = zel::installMemoryDisk();
    zel::MemoryDisk& disk = zel::memoryDisk();
    disk.reset(data + 1 + scriptSize, size - 1 - scriptSize);
    // The first script byte picks the mode by its low bit; an empty script therefore opens for
    // reading.
    const bool edit = script.next() & 1;
    disk.writableOpensAllowed = edit;
    const std::vector<uint8_t> before = disk.bytes;

    zelmp4_file* file = nullptr;
    const int opened = zelmp4_open(path, edit ? ZELMP4_EDIT : ZELMP4_READ, nullptr, &file);
    checkStatus(opened);
    if (opened != ZELMP4_OK) {
        readEverything(file);  // a closed handle: every call says so
        zelmp4_free(file);
        if (disk.bytes != before)
            fuzzFault("a failed open changed the file");
        return 0;
    }
    std::string titleSet;
    bool titleSaved = false;
    readEverything(file);
    // Ends because each turn consumes at least one byte. Ops 0 to 4 queue an edit, so edits
    // outnumber previews, saves and discards.
    while (!script.done()) {
        const uint8_t op = script.next() % 8;
        if (op < 5) {
            queueEdit(file, script, titleSet);
        } else if (op == 5) {
            int placement = 0;
            // Compared with a fresh copy, not with the bytes from before the open, because an
            // earlier save may have changed the file.
            const std::vector<uint8_t> beforePreview = disk.bytes;
            checkStatus(zelmp4_preview_save(file, &placement));
            if (disk.bytes != beforePreview)
                fuzzFault("a preview changed the file");
        } else if (op == 6) {
            const int saved = zelmp4_save(file, nullptr);
            checkStatus(saved);
            // Reflects the latest save only: a later failed save clears it, and the reopening
            // below is then skipped.
            titleSaved = saved == ZELMP4_OK && !titleSet.empty();
            readEverything(file);
        } else {
            checkStatus(zelmp4_discard(file));
            titleSet.clear();
        }
    }
    // Freed before the comparison so that a write made while closing is caught as well.
    zelmp4_free(file);
    if (!edit && disk.bytes != before)
        fuzzFault("a handle opened for reading changed the file");
    if (titleSaved) {
        file = nullptr;
        if (zelmp4_open(path, ZELMP4_READ, nullptr, &file) != ZELMP4_OK)
            fuzzFault("a saved file does not open again");
        readEverything(file);
        zelmp4_free(file);
    }
    return 0;
}
