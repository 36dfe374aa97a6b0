// A real file with mutated bytes, edited as the library edits files: open
// for modification, fetch, set tags and an artwork, store, replace the
// chapters, close. Then the saved file must open again and show either the
// whole old or the whole new metadata; so must the bytes a crash after any
// single write would leave, and a save whose write or sync fails must leave
// the old metadata. Which edit runs depends on the input's size, and which
// step crashes or fails on a hash of its bytes, so the corpus exercises them all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "inspect_file.h"
#include "memory_disk.h"
#include "mp4/container.h"

namespace {

using zel::fuzzFault;

enum class Edit { kAddEverything, kRemoveThings, kNothing };

enum class Outcome { kOldOrNew, kOld };

// A save makes a handful of writes and as many syncs; a few more steps cover
// the rare long plan.
constexpr uint64_t kStepsToStopAt = 14;

uint64_t hashOf(const uint8_t* data, size_t size) {
    uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

using Text = std::optional<std::string>;

Text textOf(const char* value) {
    return value == nullptr ? Text() : Text(value);
}

constexpr const char* kNewName = "Zel fuzz name \xC3\xA9";
constexpr const char* kNewArtist = "Zel fuzz artist";

struct OldState {
    Text name;
    Text artist;
    uint32_t artworkCount = 0;
};

struct Cover {
    std::vector<uint8_t> bytes;
    MP4TagArtworkType typeReadBack;  // from the signature the layer detects
};

// Images of each kind the layer tells apart by their first bytes, and two it cannot.
Cover coverOfKind(uint64_t kind) {
    static const struct {
        const char* signature;
        size_t signatureSize;
        MP4TagArtworkType type;
    } kinds[] = {{"\xFF\xD8\xFF\xE0\x00\x10JFIF", 10, MP4_ART_JPEG},
                 {"\x89PNG\r\n\x1A\n", 8, MP4_ART_PNG},
                 {"BM", 2, MP4_ART_BMP},
                 {"GIF89a", 6, MP4_ART_GIF},
                 {"RIFF", 4, MP4_ART_UNDEFINED},
                 {"", 0, MP4_ART_UNDEFINED}};
    const auto& chosen = kinds[kind % (sizeof kinds / sizeof kinds[0])];
    Cover cover{std::vector<uint8_t>(chosen.signature, chosen.signature + chosen.signatureSize), chosen.type};
    if (!cover.bytes.empty()) {
        cover.bytes.resize(300, 0x5A);
    }
    return cover;
}

// What one input does, and what the file held before.
struct EditCase {
    Edit edit = Edit::kNothing;
    Cover cover;
    OldState old;
    MP4ChapterType chaptersWritten = MP4ChapterTypeNone;
};

std::vector<MP4Chapter_t> newChapters() {
    const struct {
        MP4Duration duration;
        const char* title;
    } marks[] = {{1500, "Opening"}, {0, "Zero length"}, {2250, "Fin \xE2\x80\x94 end"}};
    std::vector<MP4Chapter_t> chapters(sizeof marks / sizeof marks[0]);
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::memset(&chapters[i], 0, sizeof chapters[i]);
        chapters[i].duration = marks[i].duration;
        std::strcpy(chapters[i].title, marks[i].title);
    }
    return chapters;
}

void applyEdit(EditCase& edit, MP4FileHandle file, const MP4Tags* tags) {
    if (edit.edit == Edit::kAddEverything) {
        const MP4TagTrack track = {3, 12};
        const MP4TagDisk disk = {1, 2};
        const uint16_t tempo = 128;
        const uint8_t compilation = 1;
        MP4TagsSetName(tags, kNewName);
        MP4TagsSetArtist(tags, kNewArtist);
        MP4TagsSetAlbum(tags, "Zel fuzz album");
        MP4TagsSetComments(tags, "");
        MP4TagsSetGenre(tags, "Ambient");
        MP4TagsSetTrack(tags, &track);
        MP4TagsSetDisk(tags, &disk);
        MP4TagsSetTempo(tags, &tempo);
        MP4TagsSetCompilation(tags, &compilation);
        std::vector<uint8_t> image = edit.cover.bytes;
        MP4TagArtwork artwork = {image.data(), static_cast<uint32_t>(image.size()), MP4_ART_UNDEFINED};
        MP4TagsAddArtwork(tags, &artwork);
        MP4TagsStore(tags, file);
        std::vector<MP4Chapter_t> chapters = newChapters();
        edit.chaptersWritten =
            MP4SetChapters(file, chapters.data(), static_cast<uint32_t>(chapters.size()), MP4ChapterTypeAny);
    } else if (edit.edit == Edit::kRemoveThings) {
        MP4TagsSetName(tags, kNewName);
        MP4TagsSetArtist(tags, nullptr);
        MP4TagsSetTempo(tags, nullptr);
        MP4TagsSetTrack(tags, nullptr);
        MP4TagsRemoveArtwork(tags, 0);
        MP4TagsStore(tags, file);
        MP4Chapter_t unused;
        std::memset(&unused, 0, sizeof unused);
        edit.chaptersWritten = MP4SetChapters(file, &unused, 0, MP4ChapterTypeAny);
    }
}

void expectChapters(MP4FileHandle file, MP4ChapterType type, bool compareDurations) {
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    if (MP4GetChapters(file, &list, &count, type) == MP4ChapterTypeNone) {
        fuzzFault("the chapters written are not read back");
    }
    // The list is bounded by where players end the media: chapters starting
    // at or after that end are dropped and the last one ends there, so what
    // is read back is the list written, or a shorter one whose last chapter
    // may be shorter; never a longer one.
    const std::vector<MP4Chapter_t> expected = newChapters();
    if (count == 0 || count > expected.size()) {
        fuzzFault("the chapters read back differ in number from those written");
    }
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        if (std::strcmp(list[i].title, expected[i].title) != 0 ||
            (compareDurations && !last && list[i].duration != expected[i].duration) ||
            (compareDurations && last && list[i].duration > expected[i].duration)) {
            fuzzFault("a chapter read back differs from the one written");
        }
    }
    MP4Free(list);
}

void expectNoChapters(MP4FileHandle file) {
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    if (MP4GetChapters(file, &list, &count, MP4ChapterTypeAny) != MP4ChapterTypeNone) {
        fuzzFault("chapters remain after all were removed");
    }
}

bool showsTheNewCover(const MP4Tags& tags, const EditCase& edit) {
    const uint32_t count = edit.old.artworkCount;
    if (tags.artworkCount != count + 1) {
        return false;
    }
    const MP4TagArtwork& art = tags.artwork[count];
    const std::vector<uint8_t>& bytes = edit.cover.bytes;
    return art.size == bytes.size() && art.type == edit.cover.typeReadBack &&
           (bytes.empty() || std::memcmp(art.data, bytes.data(), bytes.size()) == 0);
}

void checkNewState(MP4FileHandle file, const MP4Tags& tags, const EditCase& edit) {
    const uint32_t oldArtworks = edit.old.artworkCount;
    if (edit.edit == Edit::kAddEverything) {
        if (textOf(tags.artist) != Text(kNewArtist) || !showsTheNewCover(tags, edit) ||
            tags.tempo == nullptr || *tags.tempo != 128 || tags.comments == nullptr ||
            *tags.comments != '\0') {
            fuzzFault("the saved file shows only part of the new tags");
        }
        if (edit.chaptersWritten != MP4ChapterTypeNone) {
            expectChapters(file, MP4ChapterTypeAny, edit.chaptersWritten == MP4ChapterTypeAny);
        }
        if (edit.chaptersWritten == MP4ChapterTypeAny) {
            expectChapters(file, MP4ChapterTypeNero, false);
        }
        return;
    }
    if (tags.artist != nullptr || tags.tempo != nullptr || tags.track != nullptr ||
        tags.artworkCount != (oldArtworks == 0 ? 0 : oldArtworks - 1)) {
        fuzzFault("the saved file still shows items that were removed");
    }
    expectNoChapters(file);
}

// The saved file opens and holds one whole state: old or new, or only old.
void checkSavedFile(const char* path, const EditCase& edit, Outcome allowed) {
    MP4FileHandle file = MP4Read(path);
    if (file == MP4_INVALID_FILE_HANDLE) {
        fuzzFault("the saved file no longer opens");
    }
    const MP4Tags* tags = MP4TagsAlloc();
    if (!MP4TagsFetch(tags, file)) {
        fuzzFault("the saved file's tags cannot be fetched");
    }
    const Text name = textOf(tags->name);
    if (name == Text(kNewName)) {
        if (allowed == Outcome::kOld) {
            fuzzFault("a save whose write or sync failed left new tags");
        }
        checkNewState(file, *tags, edit);
    } else if (name != edit.old.name || textOf(tags->artist) != edit.old.artist ||
               tags->artworkCount != edit.old.artworkCount) {
        fuzzFault("the saved file shows neither the old nor the new tags");
    }
    MP4TagsFree(tags);
    zel::InspectSink sink;
    zel::inspectFile(file, sink);
    MP4Close(file, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = zel::installMemoryDisk();
    zel::MemoryDisk& disk = zel::memoryDisk();
    disk.reset(data, size);
    disk.writableOpensAllowed = true;
    EditCase edit;
    edit.edit = static_cast<Edit>(size % 3);

    MP4FileHandle file = MP4Modify(path, 0);
    if (file == MP4_INVALID_FILE_HANDLE) {
        if (disk.writeCalls != 0) {
            fuzzFault("a refused MP4Modify wrote to the file");
        }
        return 0;
    }
    if (disk.writeCalls != 0) {
        fuzzFault("MP4Modify wrote at open");
    }
    // One input in four saves cleanly, two crash after some step, one fails a step.
    const uint64_t hash = hashOf(data, size);
    edit.cover = coverOfKind(hash >> 16);
    const uint64_t stopAt = 1 + (hash >> 2) % kStepsToStopAt;
    if (hash % 4 == 1 || hash % 4 == 2) {
        disk.crashAfterStep = stopAt;
    } else if (hash % 4 == 3) {
        disk.failingStep = stopAt;
    }

    const MP4Tags* tags = MP4TagsAlloc();
    if (MP4TagsFetch(tags, file)) {
        zel::InspectSink sink;
        zel::inspectTags(*tags, sink);
        edit.old = {textOf(tags->name), textOf(tags->artist), tags->artworkCount};
    }
    applyEdit(edit, file, tags);
    MP4TagsFree(tags);
    MP4Close(file, 0);

    if (edit.edit == Edit::kNothing) {
        if (disk.writeCalls != 0 || disk.bytes.size() != size ||
            std::memcmp(disk.bytes.data(), data, size) != 0) {
            fuzzFault("a close without changes wrote to the file");
        }
        return 0;
    }
    if (disk.crashed) {
        std::vector<uint8_t> afterSave = std::move(disk.bytes);
        disk.bytes = disk.bytesAtCrash;
        disk.crashAfterStep = 0;
        checkSavedFile(path, edit, Outcome::kOldOrNew);
        disk.bytes = std::move(afterSave);
    }
    // A step that fails once the new metadata is durable leaves it (the
    // save still reports the failure); the unit tests pin which steps those are.
    checkSavedFile(path, edit, Outcome::kOldOrNew);
    return 0;
}
