/*
 * Works out from a tag request what the edited file must show, then reads the file back and names
 * the first thing that differs. expectEdits has to run before the edit, because the chapter starts
 * depend on the track length the file has then. findUnwrittenEdit runs after it and compares that
 * result with a new report. An expectation left absent is not compared, so edits whose outcome is
 * not settled here pass unchecked. estimateAddedBytes stands apart from this check and gives a
 * lower bound on growth.
 */
#include "tag_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <zelmp4/zelmp4.h>

#include "ascii_case.h"
#include "file_report.h"
#include "item_keys.h"

namespace zel::tool {
namespace {

// The report name of the text item a key's value is written to; null for
// keys of other rules. "composer" and "writer" share one item.
const char* textItemFor(const std::string& code) {
    struct TextKey {
        const char* code;  // \251 is the byte 0xA9 that begins the text item codes
        const char* reportName;
    };
    // An octal escape ends after three digits, so "\251alb" is one byte followed by alb. Written
    // in hex, the escape would run on into the a, which is a hex digit too.
    static constexpr TextKey kTextKeys[] = {
        {"aART", "albumArtist"},     {"\251alb", "album"},    {"\251ART", "artist"},
        {"\251cmt", "comments"},     {"\251wrt", "composer"}, {"\251day", "releaseDate"},
        {"\251too", "encodingTool"}, {"\251nam", "name"},     {"\251grp", "grouping"},
        {"\251enc", "encodedBy"},
    };
    for (const TextKey& key : kTextKeys) {
        if (code == key.code) {
            return key.reportName;
        }
    }
    return nullptr;
}

// The image must already be loaded into coverImages under this name, since at() throws for a name
// it does not hold.
uint64_t coverFingerprint(const TagRequest& request, const std::string& image) {
    const std::string& bytes = request.coverImages.at(image);
    return imageFingerprint(bytes.data(), bytes.size());
}

// For each item the last entry that sets it wins.
void expectTags(const TagRequest& request, ExpectedEdits& expected) {
    for (const TagEdit& edit : request.edits) {
        // An edit with an empty key is a cover, not a tag; its value names an image. Covers are
        // handled after the loop.
        if (edit.key.empty()) {
            continue;
        }
        const std::optional<zelmp4_key_info> key = findExportsKey(edit.key);
        if (!key) {
            continue;
        }
        const std::string code = codeBytesOf(key->item_key);
        if (const char* item = textItemFor(code)) {
            // Assigning replaces an earlier value of the same item: composer=A followed by
            // writer=B leaves B expected under "composer".
            expected.texts[item] = edit.value;
        } else if (key->form == ZELMP4_FORM_FLAG) {
            // Every flag key other than cpil is taken as gapless, so a further flag would need its
            // own case here.
            std::optional<uint8_t>& flag = code == "cpil" ? expected.compilation : expected.gapless;
            if (equalsIgnoringAsciiCase(edit.value, "yes")) {
                flag = 1;
            } else if (equalsIgnoringAsciiCase(edit.value, "no")) {
                flag = 0;
            }
        } else if (key->form == ZELMP4_FORM_INTEGER) {
            // Checked before: plain digits, at most 65535.
            expected.tempo = static_cast<uint16_t>(std::stoul(edit.value));
        } else if (key->form == ZELMP4_FORM_GENRE) {
            // Zero means the value has no genre number. The text itself is then expected as the
            // reported genre.
            if (const int number = zelmp4_genre_number(edit.value.c_str())) {
                expected.genreType = number;
            } else {
                expected.genre = edit.value;
            }
        }
    }
    if (const std::string* first = request.firstCover()) {
        expected.firstCoverFingerprint = coverFingerprint(request, *first);
    }
    if (!request.addedCovers.empty()) {
        expected.lastAddedCoverFingerprint = coverFingerprint(request, request.addedCovers.back());
    }
}

std::optional<std::string> reportedText(const FileReport& report, const std::string& item) {
    for (const auto& [name, text] : report.tags.texts) {
        if (item == name) {
            return text;
        }
    }
    return std::nullopt;
}

// Returns the first mismatch only, in the order texts, flags, tempo, genre, covers.
std::optional<std::string> findUnwrittenTag(const ExpectedEdits& expected, const FileReport& report) {
    for (const auto& [item, value] : expected.texts) {
        // A missing item gives an absent optional, which differs from every string, so an expected
        // empty text still needs its item in the report.
        if (reportedText(report, item) != value) {
            return item;
        }
    }
    const TagReport& tags = report.tags;
    // These conditions ask whether an expectation is present, not what it holds: after
    // compilation=no it holds 0 and is still compared.
    if ((expected.compilation && tags.compilation != expected.compilation) ||
        (expected.gapless && tags.gapless != expected.gapless)) {
        return "compilation or gapless";
    }
    if (expected.tempo && tags.tempo != expected.tempo) {
        return "tempo";
    }
    if ((expected.genreType && tags.genreType != expected.genreType) ||
        (expected.genre && reportedText(report, "genre") != expected.genre)) {
        return "genre";
    }
    // The test for an empty list must come first, as front() and back() need an element. With a
    // single artwork both cover checks look at that same one.
    if (expected.firstCoverFingerprint &&
        (report.artworks.empty() || report.artworks.front().fingerprint != *expected.firstCoverFingerprint)) {
        return "cover";
    }
    if (expected.lastAddedCoverFingerprint &&
        (report.artworks.empty() ||
         report.artworks.back().fingerprint != *expected.lastAddedCoverFingerprint)) {
        return "cover";
    }
    return std::nullopt;
}

// The chapter starts the file shows after the chapter step: ordered, those
// from the end of the first media track on dropped, the first at 0.
// Empty when the step writes nothing.
std::vector<uint32_t> expectedChapterStarts(const TagRequest& request, const std::string& path) {
    std::vector<uint32_t> starts;
    const std::optional<uint64_t> length = mediaLengthMs(path);
    for (const ChapterEdit& chapter : request.chapters) {
        // Without a known length no start is kept, so no chapters are expected. The end is
        // exclusive: a chapter starting exactly at the length is dropped.
        if (length && chapter.startMs < *length) {
            starts.push_back(chapter.startMs);
        }
    }
    std::sort(starts.begin(), starts.end());
    // The first chapter begins at 0; every later one keeps its start.
    if (!starts.empty()) {
        // Sorting has to come first, so that the earliest start is the one set to 0. With a length
        // of 60000, starts of 90000, 20000 and 5000 become 0 and 20000.
        starts.front() = 0;
    }
    return starts;
}

}  // namespace

ExpectedEdits expectEdits(const TagRequest& request, const std::string& path) {
    ExpectedEdits expected;
    expectTags(request, expected);
    if (!request.chapters.empty()) {
        expected.chapterStarts = expectedChapterStarts(request, path);
    }
    return expected;
}

std::optional<uint64_t> mediaLengthMs(const std::string& path) {
    zelmp4_file* file = nullptr;
    uint64_t endMs = 0;
    // The end is asked for only if the open succeeded, and the single free below is reached on
    // success and failure alike.
    const bool found = zelmp4_open(path.c_str(), ZELMP4_READ, nullptr, &file) == ZELMP4_OK &&
                       zelmp4_chapters_end(file, &endMs) == ZELMP4_OK;
    zelmp4_free(file);
    return found ? std::optional<uint64_t>(endMs) : std::nullopt;
}

uint64_t estimateAddedBytes(const TagRequest& request) {
    // What the new metadata holds at the least: every value, every image,
    // each chapter title twice (track sample and Nero list).
    uint64_t bytes = 0;
    for (const TagEdit& edit : request.edits) {
        // For a cover the value is only the image's name, so the size of the loaded image is
        // counted instead.
        bytes += edit.key.empty() ? request.coverImages.at(edit.value).size() : edit.value.size();
    }
    for (const ChapterEdit& chapter : request.chapters) {
        bytes += 2 * chapter.title.size();
    }
    return bytes;
}

std::optional<std::string> findUnwrittenEdit(const ExpectedEdits& expected, const std::string& path) {
    // The report is limited to the parts compared below, so a new kind of expectation must also
    // switch its part on here. Fingerprints and chapters are read only when something is expected
    // of them.
    ReportParts parts;
    parts.tracks = false;
    parts.digests = false;
    parts.fingerprints = expected.firstCoverFingerprint || expected.lastAddedCoverFingerprint;
    parts.items = false;
    parts.chapters = !expected.chapterStarts.empty();
    const std::optional<FileReport> report = readFileReport(path.c_str(), parts);
    if (!report) {
        return std::string("the file");
    }
    if (std::optional<std::string> tag = findUnwrittenTag(expected, *report)) {
        return tag;
    }
    if (!expected.chapterStarts.empty()) {
        std::vector<uint32_t> written;
        for (const ChapterReport& chapter : report->chapters) {
            written.push_back(static_cast<uint32_t>(chapter.start));
        }
        // Whole lists are compared, so a missing, extra or shifted chapter counts as unwritten.
        if (written != expected.chapterStarts) {
            return std::string("the chapters");
        }
    }
    return std::nullopt;
}

}  // namespace zel::tool
