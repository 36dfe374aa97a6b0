// Bad input to libzelmp4: null and closed handles, wrong arguments, values
// too long, files that are not MP4 or are damaged. Each call answers with
// a status that has a message; nothing crashes and no file changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "zelmp4/public_api.h"

namespace zel::test {
namespace {

// Runs libzelmp4 with input it must refuse and checks the status, the recorded failure and, where
// a file is involved, its bytes. Tests that touch a file work on a copy or a made-up file in a
// temporary folder and read it before and after, so a stray write shows as a difference. The first
// test runs a table of these records against null, closed and read-only handles; the later ones
// cover bad arguments, unreadable files, locking between handles, a file changed under an editor,
// messages and system paths. Editing calls only queue their change, and the file is written by a
// save.
struct Call {
    const char* name;
    bool edits;  // refused on a handle opened for reading
    std::function<int(zelmp4_file*)> run;
};

// Every call that takes a handle, with arguments that are fine in themselves.
const std::vector<Call>& everyCall() {
    // These arrays are static so that lambdas without captures can name them, and so that the
    // pointers stay good for as long as the table, which is also static.
    static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    static const char* titles[] = {"A"};
    static const uint64_t starts[] = {0};
    static const std::vector<Call> calls = {
        {"track_count", false,
         [](zelmp4_file* f) {
             // Left without a value because nobody reads it: the table is about the status, and
             // the handles it is run on are expected to refuse the call.
             size_t n;
             return zelmp4_track_count(f, &n);
         }},
        {"track_get", false,
         [](zelmp4_file* f) {
             auto t = sized<zelmp4_track>();
             return zelmp4_track_get(f, 0, &t);
         }},
        {"item_count", false,
         [](zelmp4_file* f) {
             size_t n;
             return zelmp4_item_count(f, &n);
         }},
        {"item_get", false,
         [](zelmp4_file* f) {
             // This entry, like the others that receive a buffer, drops the pointer without
             // freeing it. That only works because reading calls are run on null and closed
             // handles, where no buffer is expected; run on an open handle it would leak.
             zelmp4_item* i;
             return zelmp4_item_get(f, 0, &i);
         }},
        {"get_text", false,
         [](zelmp4_file* f) {
             char* t;
             return zelmp4_get_text(f, "©nam", &t, nullptr);
         }},
        {"get_integer", false,
         [](zelmp4_file* f) {
             int64_t v;
             return zelmp4_get_integer(f, "tmpo", &v);
         }},
        {"get_pair", false,
         [](zelmp4_file* f) {
             uint32_t a, b;
             return zelmp4_get_pair(f, "trkn", &a, &b);
         }},
        {"get_bool", false,
         [](zelmp4_file* f) {
             int v;
             return zelmp4_get_bool(f, "cpil", &v);
         }},
        {"get_genre", false,
         [](zelmp4_file* f) {
             char* g;
             return zelmp4_get_genre(f, &g);
         }},
        {"cover_count", false,
         [](zelmp4_file* f) {
             size_t n;
             return zelmp4_cover_count(f, &n);
         }},
        {"cover_get", false,
         [](zelmp4_file* f) {
             void* d;
             size_t s;
             return zelmp4_cover_get(f, 0, &d, &s, nullptr);
         }},
        {"chapter_count", false,
         [](zelmp4_file* f) {
             size_t n;
             return zelmp4_chapter_count(f, 1, &n, nullptr);
         }},
        {"chapter_get", false,
         [](zelmp4_file* f) {
             zelmp4_chapter* c;
             return zelmp4_chapter_get(f, 1, 0, &c);
         }},
        {"layout_get", false,
         [](zelmp4_file* f) {
             auto l = sized<zelmp4_layout>();
             return zelmp4_layout_get(f, &l);
         }},
        {"chapters_end", false,
         [](zelmp4_file* f) {
             uint64_t end;
             return zelmp4_chapters_end(f, &end);
         }},
        {"pending", false,
         [](zelmp4_file* f) {
             size_t n;
             return zelmp4_pending(f, &n);
         }},
        {"discard", false, [](zelmp4_file* f) { return zelmp4_discard(f); }},
        {"set_text", true, [](zelmp4_file* f) { return zelmp4_set_text(f, "©nam", "x"); }},
        {"set_texts", true, [](zelmp4_file* f) { return zelmp4_set_texts(f, "©nam", titles, 1); }},
        {"set_integer", true, [](zelmp4_file* f) { return zelmp4_set_integer(f, "tmpo", 1); }},
        {"set_pair", true, [](zelmp4_file* f) { return zelmp4_set_pair(f, "trkn", 1, 2); }},
        {"set_bool", true, [](zelmp4_file* f) { return zelmp4_set_bool(f, "cpil", 1); }},
        {"set_genre", true, [](zelmp4_file* f) { return zelmp4_set_genre(f, "Rock"); }},
        {"set_data", true, [](zelmp4_file* f) { return zelmp4_set_data(f, "xxxx", 0, jpeg, 4); }},
        {"set_values", true,
         [](zelmp4_file* f) {
             // Two values under one key. The count passed below must match this array, and both
             // entries point into `jpeg`, the second using just its first byte.
             const zelmp4_value values[] = {{0, 0, jpeg, 4}, {21, 0, jpeg, 1}};
             return zelmp4_set_values(f, "xxxx", values, 2);
         }},
        {"remove", true, [](zelmp4_file* f) { return zelmp4_remove(f, "©nam"); }},
        {"remove_all", true, [](zelmp4_file* f) { return zelmp4_remove_all(f); }},
        {"set_cover", true, [](zelmp4_file* f) { return zelmp4_set_cover(f, jpeg, 4, 0); }},
        {"add_cover", true, [](zelmp4_file* f) { return zelmp4_add_cover(f, jpeg, 4, 0); }},
        {"remove_cover", true, [](zelmp4_file* f) { return zelmp4_remove_cover(f, 0); }},
        {"set_chapters", true, [](zelmp4_file* f) { return zelmp4_set_chapters(f, 1, titles, starts, 1); }},
        {"remove_chapters", true, [](zelmp4_file* f) { return zelmp4_remove_chapters(f, 1); }},
        {"preview_save", true,
         [](zelmp4_file* f) {
             // Marked as editing although it only asks about a save, so a handle opened for
             // reading is expected to refuse it just as it refuses the save itself.
             int p;
             return zelmp4_preview_save(f, &p);
         }},
        {"save", true, [](zelmp4_file* f) { return zelmp4_save(f, nullptr); }},
    };
    return calls;
}

// Since every entry has valid arguments, a refusal can only come from the state of the handle. A
// new call that takes a handle belongs in the table, with `edits` set if a reader must not make
// it.
TEST(PublicErrors, NullClosedAndReadOnlyHandlesGetTheirStatus) {
    TempDir dir;
    const std::string path = copyOfData(dir, "tagged_cover.m4a");
    const Bytes before = readFile(path);
    const Handle reader = open(path, ZELMP4_READ);
    const Handle closed = open(path, ZELMP4_EDIT);
    // Closing is not freeing: the handle's memory lives until the unique_ptr frees it, which is
    // why the loop can go on passing it to calls and expect a status.
    ASSERT_EQ(zelmp4_close(closed.get()), ZELMP4_OK);
    EXPECT_EQ(zelmp4_close(closed.get()), ZELMP4_OK);  // twice: nothing more
    for (const Call& call : everyCall()) {
        EXPECT_EQ(call.run(nullptr), ZELMP4_MISUSE) << call.name;
        EXPECT_EQ(call.run(closed.get()), ZELMP4_CLOSED) << call.name;
        // The failure record stays readable on a closed handle, and `lastFailure` itself checks
        // that reading it succeeds.
        EXPECT_EQ(lastFailure(closed.get()).status, ZELMP4_CLOSED);
        // Reading calls are skipped here because they would succeed on this handle, and the table
        // does not free what they return.
        if (call.edits) {
            EXPECT_EQ(call.run(reader.get()), ZELMP4_READ_ONLY) << call.name;
        }
    }
    EXPECT_EQ(zelmp4_close(nullptr), ZELMP4_MISUSE);
    // The two free functions give no status, so the check is just that null is accepted. The tests
    // rely on this, for example when `textOf` frees a pointer that a failed read may have left
    // null.
    zelmp4_free(nullptr);
    zelmp4_buffer_free(nullptr);
    EXPECT_EQ(readFile(path), before);
}

TEST(PublicErrors, WrongArgumentsAreRefusedAndQueueNothing) {
    TempDir dir;
    const std::string path = copyOfData(dir, "aac_moov_end.m4a");
    const Bytes before = readFile(path);
    const Handle file = open(path, ZELMP4_EDIT);
    zelmp4_file* f = file.get();
    // 1024 bytes, expected to be over the limit for a chapter title.
    const std::string longTitle(1024, 'x');
    const char* longTitles[] = {longTitle.c_str()};
    // 0xC3 opens a two-byte UTF-8 sequence, but '(' is 0x28 and a second byte must lie in 0x80 to
    // 0xBF, so the text is malformed.
    const char* badUtf8[] = {"\xC3("};
    const char* twoTitles[] = {"B", "A"};
    // The second chapter would start at 1000, before the first at 2000, so the list is not in
    // ascending order.
    const uint64_t backwards[] = {2000, 1000};
    const uint64_t zero[] = {0};
    // One byte more than 16 MiB, that is 16777217 bytes, used both as a plain value and as a
    // cover.
    const std::vector<uint8_t> huge((16u << 20) + 1, 0);
    auto tiny = sized<zelmp4_track>();
    // `size` tells the library how much of the struct the caller has. Claiming 4 bytes, whatever
    // the real size, must be refused rather than filled in.
    tiny.size = 4;
    struct Case {
        const char* what;
        int status;
        int got;
    };
    // The calls run while this array is initialised, in the order written, so each status is
    // already stored when the loop starts. The numbers sit just outside what fits: 70000 is over
    // the 65535 of 16 bits, 256 is over the 255 of one byte, and 0x1000000 is one past the largest
    // 24-bit value. Keys are counted in characters, not bytes: "©nam" takes five bytes in UTF-8
    // yet is a good four-character key, while "names" is refused. The bytes CE A9 are U+03A9,
    // above U+00FF, and C0 AF is a two-byte spelling of '/', which UTF-8 forbids.
    const Case cases[] = {
        {"null key", ZELMP4_MISUSE, zelmp4_set_text(f, nullptr, "x")},
        {"null text", ZELMP4_MISUSE, zelmp4_set_text(f, "©nam", nullptr)},
        {"three-letter key", ZELMP4_INVALID, zelmp4_set_text(f, "nam", "x")},
        {"five-letter key", ZELMP4_INVALID, zelmp4_set_text(f, "names", "x")},
        {"key past U+00FF", ZELMP4_INVALID, zelmp4_set_text(f, "\xCE\xA9nam", "x")},
        {"freeform without name", ZELMP4_INVALID, zelmp4_set_text(f, "----:com.apple.iTunes", "x")},
        {"freeform empty mean", ZELMP4_INVALID, zelmp4_remove(f, "----::NAME")},
        {"text not UTF-8", ZELMP4_INVALID, zelmp4_set_text(f, "©nam", "\xFF\xFE")},
        {"overlong UTF-8", ZELMP4_INVALID, zelmp4_set_text(f, "©nam", "\xC0\xAF")},
        {"no texts", ZELMP4_MISUSE, zelmp4_set_texts(f, "©nam", nullptr, 1)},
        {"pair on a text key", ZELMP4_INVALID, zelmp4_set_pair(f, "©nam", 1, 2)},
        {"pair too big", ZELMP4_TOO_BIG, zelmp4_set_pair(f, "disk", 70000, 1)},
        {"tempo too big", ZELMP4_TOO_BIG, zelmp4_set_integer(f, "tmpo", 70000)},
        {"flag too big", ZELMP4_TOO_BIG, zelmp4_set_integer(f, "cpil", 256)},
        {"type past 24 bits", ZELMP4_INVALID, zelmp4_set_data(f, "xxxx", 0x1000000, "a", 1)},
        {"null data with size", ZELMP4_MISUSE, zelmp4_set_data(f, "xxxx", 0, nullptr, 3)},
        {"value too long", ZELMP4_TOO_BIG, zelmp4_set_data(f, "xxxx", 0, huge.data(), huge.size())},
        {"cover too long", ZELMP4_TOO_BIG, zelmp4_set_cover(f, huge.data(), huge.size(), 0)},
        {"empty cover", ZELMP4_INVALID, zelmp4_set_cover(f, "x", 0, 0)},
        {"cover format", ZELMP4_INVALID, zelmp4_add_cover(f, "x", 1, ZELMP4_TYPE_UTF8)},
        {"chapter kind", ZELMP4_INVALID, zelmp4_set_chapters(f, 8, badUtf8, zero, 1)},
        {"chapter title too long", ZELMP4_TOO_BIG, zelmp4_set_chapters(f, 1, longTitles, zero, 1)},
        {"chapter title not UTF-8", ZELMP4_INVALID, zelmp4_set_chapters(f, 1, badUtf8, zero, 1)},
        {"chapters out of order", ZELMP4_INVALID, zelmp4_set_chapters(f, 1, twoTitles, backwards, 2)},
        {"chapters without arrays", ZELMP4_MISUSE, zelmp4_set_chapters(f, 1, nullptr, nullptr, 2)},
        {"chapter read kind", ZELMP4_INVALID,
         [&] {
             // The lambda is called on the spot, which gives the count a variable of its own and
             // still runs the call in its turn among the cases.
             size_t n;
             return zelmp4_chapter_count(f, 6, &n, nullptr);
         }()},
        {"struct too small", ZELMP4_MISUSE, zelmp4_track_get(f, 0, &tiny)},
        {"null out", ZELMP4_MISUSE, zelmp4_item_count(f, nullptr)},
        {"null placement", ZELMP4_MISUSE, zelmp4_preview_save(f, nullptr)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.status) << c.what;
        // A status added to the library without a message would fall through to this text, so each
        // refusal seen here must have a real one.
        EXPECT_STRNE(zelmp4_status_message(c.got), "unknown status") << c.what;
    }
    // This ties the check to the order of the table: a case added at the end with another status
    // changes what is expected here.
    EXPECT_EQ(lastFailure(f).status, ZELMP4_MISUSE);  // the last case's
    // Starts at 99 so that a call which reports success without writing the count cannot pass for
    // an empty queue.
    size_t pending = 99;
    EXPECT_EQ(zelmp4_pending(f, &pending), ZELMP4_OK);
    EXPECT_EQ(pending, 0u);
    // The refusals leave the handle usable, and a save with nothing queued succeeds and leaves the
    // file byte for byte as it was.
    EXPECT_EQ(zelmp4_save(f, nullptr), ZELMP4_OK);
    EXPECT_EQ(readFile(path), before);
}

TEST(PublicErrors, OpenRefusesWhatIsNoMp4FileWithTheCause) {
    TempDir dir;
    const Bytes tagged = readFile(dataPath("tagged_cover.m4a"));
    const Bytes cut(tagged.begin(), tagged.begin() + tagged.size() * 3 / 4);  // into its `moov`, at the end
    Bytes garbled = tagged;
    // The first four bytes are the big-endian size of the first box, so this is also the offset at
    // which the next box begins. It relies on the sample file starting with `ftyp`.
    const uint32_t ftypSize = readBe32(garbled.data());
    garbled[ftypSize + 3] = 3;  // the box after `ftyp` claims less than its header
    // With the high bytes cleared the size field reads 00 00 00 03. A box header takes 8 bytes,
    // and 3 is neither 0 nor 1, the two small sizes to which the format gives a meaning of their
    // own.
    garbled[ftypSize] = garbled[ftypSize + 1] = garbled[ftypSize + 2] = 0;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    writeFile(dir.file("text.m4a"), bytesOf("this is not an MP4 file at all\n"));
    writeFile(dir.file("empty.m4a"), {});
    writeFile(dir.file("cut.m4a"), cut);
    writeFile(dir.file("garbled.m4a"), garbled);
    struct Case {
        std::string path;
        int status;
        int systemError;
    };
    // A system error is expected only where the operating system gives the reason; files refused
    // for their content must report 0.
    const Case cases[] = {
        {dir.file("missing.m4a"), ZELMP4_NO_SUCH_FILE, ENOENT},
        {dir.file("folder"), ZELMP4_NOT_REGULAR, EISDIR},
        {dir.file("text.m4a"), ZELMP4_NOT_MP4, 0},
        {dir.file("empty.m4a"), ZELMP4_NOT_MP4, 0},
        {dir.file("cut.m4a"), ZELMP4_TRUNCATED, 0},
        {dir.file("garbled.m4a"), ZELMP4_CORRUPT, 0},
    };
    for (const Case& c : cases) {
        // A folder has no bytes to read, so it is left out here and in the comparison after the
        // opens.
        const Bytes before = c.systemError == EISDIR ? Bytes() : readFile(c.path);
        // Both modes must give the same answer, and opening for editing must not create, repair or
        // cut the file.
        for (int mode : {ZELMP4_READ, ZELMP4_EDIT}) {
            auto [status, file] = openFile(c.path, mode);
            EXPECT_EQ(status, c.status) << c.path << " mode " << mode;
            // A failed open still hands out a handle, because that is where the cause is kept.
            // `Handle` frees it at the end of each round.
            ASSERT_NE(file, nullptr);
            const zelmp4_failure failure = lastFailure(file.get());
            EXPECT_EQ(failure.status, c.status);
            EXPECT_EQ(failure.system_error, c.systemError) << c.path;
            size_t count = 0;
            // Such a handle behaves like a closed one: calls answer with a status of their own and
            // do not repeat the reason the open failed.
            EXPECT_EQ(zelmp4_item_count(file.get(), &count), ZELMP4_CLOSED);
        }
        if (c.systemError != EISDIR) {
            EXPECT_EQ(readFile(c.path), before) << c.path;
        }
    }
    zelmp4_file* file = nullptr;
    // 3 is neither of the two modes. From here on the calls are made directly, since `openFile`
    // always passes proper options and a place for the handle.
    EXPECT_EQ(zelmp4_open(dataPath("tagged_cover.m4a").c_str(), 3, nullptr, &file), ZELMP4_INVALID);
    zelmp4_free(file);
    // `file` still holds the pointer freed above and is freed again after this call, so every
    // refused open must first overwrite it, with a new handle or with null.
    EXPECT_EQ(zelmp4_open(nullptr, ZELMP4_READ, nullptr, &file), ZELMP4_MISUSE);
    zelmp4_free(file);
    zelmp4_open_options small{};
    // Too small to be a real options struct, so the open must be refused before the other fields
    // count.
    small.size = 2;
    EXPECT_EQ(zelmp4_open(dataPath("tagged_cover.m4a").c_str(), ZELMP4_READ, &small, &file), ZELMP4_MISUSE);
    zelmp4_free(file);
    EXPECT_EQ(zelmp4_open(dataPath("tagged_cover.m4a").c_str(), ZELMP4_READ, nullptr, nullptr),
              ZELMP4_MISUSE);
}

TEST(PublicErrors, ASecondEditorIsBusyWhileReadersStillRead) {
    TempDir dir;
    const std::string path = copyOfData(dir, "tagged_cover.m4a");
    const Handle editor = open(path, ZELMP4_EDIT);
    // A wait of 0 makes the open answer at once instead of waiting for the lock.
    auto [status, second] = openFile(path, ZELMP4_EDIT, 0);
    EXPECT_EQ(status, ZELMP4_BUSY);
    const Handle reader = open(path, ZELMP4_READ);
    EXPECT_EQ(textOf(reader.get(), "©nam"), "Old Title");
    // Closing is what lets the lock go; the handle itself is freed only at the end of the test.
    // The reader and the refused second handle are still around at the next open, so neither may
    // stand in an editor's way.
    zelmp4_close(editor.get());
    auto [again, third] = openFile(path, ZELMP4_EDIT, 0);
    EXPECT_EQ(again, ZELMP4_OK);
}

TEST(PublicErrors, ASecondEditorWaitingLongEnoughGetsTheFileOnceTheFirstLetsGo) {
    TempDir dir;
    const std::string path = copyOfData(dir, "tagged_cover.m4a");
    Handle first = open(path, ZELMP4_EDIT);
    // Atomic because the waiting thread reads it while the main thread sets it. The two plain
    // variables below are written by that thread and read only after the join, so they need no
    // such care.
    std::atomic<bool> firstClosed{false};
    int secondStatus = -1;
    bool waitedForTheFirst = false;
    std::thread second([&] {
        // The 20 seconds are an upper bound that lets a slow machine pass; the open should return
        // soon after the first editor closes.
        auto [status, file] = openFile(path, ZELMP4_EDIT, 20000);
        secondStatus = status;
        waitedForTheFirst = firstClosed;
    });
    // Gives the second editor time to start waiting. If it wrongly got the file during this pause,
    // it would find the flag still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The flag must be set before the close. Set afterwards, the second editor could get the file
    // in between, read false and fail the test although it had waited properly.
    firstClosed = true;
    zelmp4_close(first.get());
    second.join();
    EXPECT_EQ(secondStatus, ZELMP4_OK);
    EXPECT_TRUE(waitedForTheFirst);
}

TEST(PublicErrors, AFileChangedBehindTheEditorsBackIsNotWrittenAndTheQueueStays) {
    TempDir dir;
    const std::string path = copyOfData(dir, "tagged_cover.m4a");
    const Handle file = open(path, ZELMP4_EDIT);
    // Only queued so far; the file on disk keeps its old title until a save goes through.
    ASSERT_EQ(zelmp4_set_text(file.get(), "©nam", "Mine"), ZELMP4_OK);
    // Another program, which takes no lock, appends to the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // A whole `free` box with nothing in it: size 8, which is just the header. The file stays a
    // well-formed MP4, so the later save can succeed on it.
    const uint8_t freeBox[] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    ASSERT_EQ(::write(fd, freeBox, sizeof freeBox), 8);
    ::close(fd);
    // Taken after the append, so the comparison below shows that the refused save wrote nothing
    // and kept the other program's bytes.
    const Bytes changed = readFile(path);
    EXPECT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_CHANGED);
    EXPECT_EQ(lastFailure(file.get()).status, ZELMP4_CHANGED);
    EXPECT_EQ(readFile(path), changed);
    size_t pending = 0;
    ASSERT_EQ(zelmp4_pending(file.get(), &pending), ZELMP4_OK);
    // The refused save keeps the edit, so a caller can simply save again without setting the title
    // a second time.
    EXPECT_EQ(pending, 1u);
    // Opened again on the changed file, the same queue now saves.
    EXPECT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    EXPECT_EQ(textOf(file.get(), "©nam"), "Mine");
}

TEST(PublicErrors, EveryStatusAndFallbackHasItsOwnMessage) {
    std::set<std::string> seen;
    // Walks the statuses as one unbroken run of numbers. One added after the last must move this
    // bound, or its message goes unchecked.
    for (int status = ZELMP4_OK; status <= ZELMP4_NO_MOVIE; ++status) {
        // `insert` reports false in `second` when the text is already in the set, which is how two
        // statuses sharing a message are caught.
        EXPECT_TRUE(seen.insert(zelmp4_status_message(status)).second) << status;
    }
    // Checked by itself because it lies outside the run above; inside it, this second insert would
    // fail as a duplicate.
    EXPECT_TRUE(seen.insert(zelmp4_status_message(ZELMP4_SAVED_UNTIDY)).second);
    EXPECT_STREQ(zelmp4_status_message(-5), "unknown status");
    for (int fallback = ZELMP4_FALLBACK_NONE; fallback <= ZELMP4_FALLBACK_RENAME_FAILED; ++fallback) {
        // The same set is used on purpose here, so a fallback's message must differ from the
        // status messages as well as from those of other fallbacks.
        EXPECT_TRUE(seen.insert(zelmp4_fallback_message(fallback)).second) << fallback;
    }
    // Compares what the linked library reports with the macros of the header this test was built
    // with, so a mismatched pair is noticed.
    EXPECT_EQ(zelmp4_version(), ZELMP4_LIB_VERSION_NUMBER);
    EXPECT_STREQ(zelmp4_version_text(), ZELMP4_LIB_VERSION_TEXT);
}

// Off Windows the system takes a path's bytes as they are (the wide form is
// checked under wine, through the tool's tests on UTF-8 names).
TEST(PublicErrors, TheSystemPathOffWindowsIsTheBytesAndNullsAreRefused) {
    // Both outputs start with values that are neither null nor zero, so the checks below prove
    // that the refused call cleared them.
    void* path = reinterpret_cast<void*>(1);
    size_t size = 1;
    EXPECT_EQ(zelmp4_system_path(nullptr, 0, &path, &size), ZELMP4_MISUSE);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(zelmp4_system_path("a", 0, nullptr, &size), ZELMP4_MISUSE);
    // 0xFF never occurs in UTF-8, so a path that was checked or converted on the way would not
    // come back equal. A hex escape swallows every hex digit after it, so the letter following one
    // must not be a to f.
    const std::string name = "d\xC3\xA9j\xC3\xA0/\xFFno-utf8.m4a";
    ASSERT_EQ(zelmp4_system_path(name.c_str(), 1, &path, &size), ZELMP4_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(path), size), name);
    // The terminator comes after the counted bytes and is not part of `size`, so the result also
    // works as a C string.
    EXPECT_EQ(static_cast<const char*>(path)[size], '\0');
    zelmp4_buffer_free(path);
}

}  // namespace
}  // namespace zel::test
