/*
 * Drives the editor exports of a loaded module against copies of a source file and records each
 * outcome as a named check. The scenarios keep to one sequence: create an editor, queue tags or a
 * cover, save, close, and then read the file back from disk through readTags or readBytes. The
 * module is expected to hold one editor at a time, so an editor has to be closed before the next
 * create can succeed. A setup step that fails ends its scenario early, while a failed check on an
 * export is recorded and the run goes on.
 */
#include <windows.h>

#include <string>

#include "file_peek.h"
#include "scenarios.h"

namespace zel::win {

// The faststart scenarios use this image too. The same array is written to the cover file and
// compared with the stored artwork, so the comparison is exact.
const std::vector<uint8_t> kCoverPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

// Gives the path of the new copy, or an empty string when copying fails, which callers test before
// going on. FALSE lets the copy replace a file left under that name, so a scenario starts from the
// source's content.
std::string Workspace::copyOfSource(const std::string& name) const {
    const std::string path = file(name);
    if (!CopyFileA(source.c_str(), path.c_str(), FALSE)) {
        return "";
    }
    return path;
}

namespace {

// UTF-8 bytes, spelled out so that no source or execution character set can
// change them: "Zoë Ångström" and "日本の歌".
const char kArtist[] = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m";
// A \x escape takes in every hex digit that follows it, so a plain letter from a to f placed right
// after one would change the byte. Here a backslash or the closing quote ends each escape.
const char kTitle[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C";

// What another program sees of a file while an editor holds it: whether it
// could take the editors' lock (one byte far past the end of any file), and
// whether it can still read the file's first bytes.
struct OtherHandleView {
    // Both stay false when the file cannot be opened. A false lockFree therefore proves a held
    // lock only together with a true readable.
    bool lockFree = false;
    bool readable = false;
};

// Byte-range locks on Windows belong to the handle that took them, so a second handle in this same
// process is turned away just as another program would be.
OtherHandleView viewFromAnotherHandle(const std::string& path) {
    OtherHandleView view;
    // Sharing both read and write lets this open succeed beside a handle that has the file open
    // for writing; leaving out FILE_SHARE_WRITE would then give a sharing violation.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return view;
    }
    char head[8];
    DWORD got = 0;
    // ReadFile also succeeds at the end of a file with fewer bytes, so the count is compared too:
    // a file shorter than eight bytes counts as not readable.
    view.readable = ReadFile(file, head, sizeof head, &got, nullptr) && got == sizeof head;
    OVERLAPPED range = {};
    // The two halves form the offset 0x7FFFFFFFFFFFFFFE. It must be the byte that the editor
    // locks, or the two locks would never meet. Windows allows locking a range past the end of a
    // file.
    range.Offset = 0xFFFFFFFEu;
    range.OffsetHigh = 0x7FFFFFFFu;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for the lock, and the editor that
    // holds it is closed only after this function returns.
    view.lockFree =
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
    // Unlocked explicitly, since Windows does not promise how soon a lock left to CloseHandle is
    // released, and a later editor may need it.
    if (view.lockFree) {
        UnlockFileEx(file, 0, 1, 0, &range);
    }
    CloseHandle(file);
    return view;
}

}  // namespace

void runEditorStateScenario(const Api& api, const Workspace& work, Checks& checks) {
    // The results of the exports without an editor are probed in the stack scenario.
    checks.expect(api.createMp4MetadataEditor(nullptr) == 0, "createMp4MetadataEditor(null) is false");
    checks.expect(api.createMp4MetadataEditor("") == 0, "createMp4MetadataEditor(\"\") is false");
    checks.expect(api.createMp4MetadataEditor(work.missing.c_str()) == 0,
                  "createMp4MetadataEditor on a missing file is false");
    checks.expect(api.saveMp4Metadata() == 0, "a failed create leaves no editor behind");

    const std::string first = work.copyOfSource("state_first.m4a");
    const std::string second = work.copyOfSource("state_second.m4a");
    if (!checks.expect(!first.empty() && !second.empty(), "copies of the source file are made")) {
        return;
    }
    // Taken before the refused create, so that the comparison at the end covers anything that call
    // might do to the file.
    const auto secondBefore = readBytes(second);
    checks.expect(api.createMp4MetadataEditor(first.c_str()) == 1, "createMp4MetadataEditor is true");
    const OtherHandleView whileEdited = viewFromAnotherHandle(first);
    checks.expect(!whileEdited.lockFree, "the editor holds its file's lock");
    checks.expect(whileEdited.readable, "the lock keeps no one from reading the file");
    checks.expect(api.createMp4MetadataEditor(second.c_str()) == 0, "a second editor is refused");
    // This follows the refused create, so it shows which editor is still current: the tag must
    // turn up in the first file. The uppercase key must also reach the artist field, so the case
    // of a key does not matter.
    checks.expect(api.addMetadataTagtoMp4("ARTIST", "first") == 1, "addMetadataTagtoMp4 queues a tag");
    // The result tells only that an editor took the call, not that the key will be written.
    checks.expect(api.addMetadataTagtoMp4("nosuchkey", "x") == 1,
                  "a key that is not accepted still gives true");
    checks.expect(api.saveMp4Metadata() == 1, "saveMp4Metadata is true");
    checks.expect(api.closeMp4MetadataEditor() == 1, "closeMp4MetadataEditor is true");
    checks.expect(api.closeMp4MetadataEditor() == 0, "a second closeMp4MetadataEditor is false");
    checks.expect(viewFromAnotherHandle(first).lockFree, "closing the editor lets go of the lock");

    const auto firstTags = readTags(first);
    // An empty optional never equals a string, so a missing artist fails here just as a wrong one
    // does.
    checks.expect(firstTags && firstTags->artist == std::string("first"),
                  "the first file carries the tag queued while the second create was refused");
    checks.expect(readBytes(second) == secondBefore, "the refused file is byte for byte unchanged");

    // A readable file that is not an MP4 file: an editor without a file.
    const std::string notMp4 = work.file("not_mp4.txt");
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\r', '\n'};
    checks.expect(writeBytes(notMp4, text), "a text file is written");
    checks.expect(api.createMp4MetadataEditor(notMp4.c_str()) == 1,
                  "createMp4MetadataEditor on a readable non-MP4 file is true");
    // Neither call reports that there is no MP4 file behind the editor. The loss shows only in the
    // result of the close that follows.
    checks.expect(api.addMetadataTagtoMp4("artist", "x") == 1 && api.saveMp4Metadata() == 1,
                  "an editor without a file queues and saves");
    checks.expect(api.closeMp4MetadataEditor() == 0, "closing it says the queued tag was not written");
    checks.expect(readBytes(notMp4) == text, "the non-MP4 file is left as it was");
}

void runTagScenario(const Api& api, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("tags.m4a");
    if (!checks.expect(!path.empty(), "a copy for the tags is made")) {
        return;
    }
    // Queued but never saved: closing writes nothing.
    const auto before = readBytes(path);
    checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1, "an editor opens tags.m4a");
    checks.expect(api.addMetadataTagtoMp4("artist", "never saved") == 1, "a tag is queued");
    // Dropping a tag that was never saved counts as a successful close, unlike the close after a
    // save that had no MP4 file to write to.
    checks.expect(api.closeMp4MetadataEditor() == 1, "the unsaved editor closes");
    checks.expect(readBytes(path) == before,
                  "closing without saving leaves the file byte for byte as it was");

    checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1, "an editor opens tags.m4a again");
    // Each pair goes through the same export as text, including the numbers; the checks below
    // expect "3/12" to be split into index 3 and total 12, and "128" to be stored as a number.
    const struct {
        const char* key;
        const char* value;
    } tags[] = {
        {"artist", kArtist},         {"name", kTitle},     {"album", "Windows Album"},
        {"album_artist", "Various"}, {"tracknum", "3/12"}, {"tempo", "128"},
    };
    for (const auto& tag : tags) {
        checks.expect(api.addMetadataTagtoMp4(tag.key, tag.value) == 1,
                      std::string("addMetadataTagtoMp4(\"") + tag.key + "\") is true");
    }
    checks.expect(api.saveMp4Metadata() == 1, "the tags are saved");
    checks.expect(api.closeMp4MetadataEditor() == 1, "the tagged file is closed");

    const auto read = readTags(path);
    // The checks below dereference the snapshot, so the scenario has to stop when there is none.
    if (!checks.expect(read.has_value(), "tags.m4a opens after tagging")) {
        return;
    }
    checks.expect(read->artist == std::string(kArtist), "the artist reads back byte for byte (UTF-8)");
    checks.expect(read->name == std::string(kTitle), "the title reads back byte for byte (UTF-8)");
    checks.expect(read->album == std::string("Windows Album"), "the album reads back");
    checks.expect(read->albumArtist == std::string("Various"), "the album artist reads back");
    checks.expect(read->trackIndex == 3 && read->trackTotal == 12, "the track number reads back as 3 of 12");
    checks.expect(read->tempo == uint16_t{128}, "the tempo reads back as 128");
}

void runCoverScenario(const Api& api, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("cover.m4a");
    if (!checks.expect(!path.empty() && writeBytes(work.cover, kCoverPng),
                       "a copy and a cover image are made")) {
        return;
    }
    checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1, "an editor opens cover.m4a");
    // The two refused images must leave the editor usable and queue nothing: the single cover
    // counted at the end has to come from the PNG.
    checks.expect(api.addArtCoverToMp4(work.missing.c_str()) == 0,
                  "addArtCoverToMp4 on a missing image is false");
    checks.expect(api.addArtCoverToMp4("") == 0, "addArtCoverToMp4(\"\") is false");
    checks.expect(api.addArtCoverToMp4(work.cover.c_str()) == 1, "addArtCoverToMp4 on the PNG is true");
    checks.expect(api.saveMp4Metadata() == 1 && api.closeMp4MetadataEditor() == 1, "the cover is saved");

    const auto read = readTags(path);
    if (!checks.expect(read.has_value(), "cover.m4a opens after adding the cover")) {
        return;
    }
    checks.expect(read->artwork.size() == 1, "the file holds one cover");
    // A failed count check does not end the scenario, so the emptiness test must come first to
    // keep index 0 in range.
    checks.expect(!read->artwork.empty() && read->artwork[0] == kCoverPng,
                  "the cover holds the image byte for byte");
}

}  // namespace zel::win
