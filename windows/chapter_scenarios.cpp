/*
 * Tests the chapter functions of the library by a round trip: three chapters are written into a
 * copy of the source file, saved, and read back through the chapter reader. The editor must be
 * saved and closed before the reader parses the file, so the order of the calls is part of the
 * test. A failed check does not stop the run, except for the first one, without which there is
 * nothing to work on. The chapters written are returned and also stored in chapters.expected.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "file_peek.h"
#include "scenarios.h"

namespace zel::win {

namespace {

std::string timeString(uint32_t ms) {
    char text[32];
    // Hours are not wrapped: 90500 ms gives "0:01:30.500".
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

// One line per chapter: the start in milliseconds, a tab, the title.
bool writeChapterList(const std::string& path, const std::vector<WrittenChapter>& chapters) {
    std::vector<uint8_t> text;
    for (const WrittenChapter& chapter : chapters) {
        // The number ends at the first tab, so a title may itself contain tabs, but a newline in
        // it would break the line format.
        const std::string line = std::to_string(chapter.startMs) + "\t" + chapter.title + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    return writeBytes(path, text);
}

}  // namespace

std::vector<WrittenChapter> runChapterScenario(const Api& api, const Workspace& work, Checks& checks) {
    const std::string path = work.copyOfSource("chapters.m4a");
    const uint32_t durationMs = mediaDurationMs(work.source);
    // The later chapters start at one and two thirds of the duration, rounded down. From 30 ms on
    // the three starts are well apart (0, 10 and 20), while below 3 ms they would all be 0.
    if (!checks.expect(
            !path.empty() && durationMs >= 30,
            "a copy for the chapters is made; the source lasts " + std::to_string(durationMs) + " ms")) {
        return {};
    }
    // "Kapitel Ü" and "日本".
    const std::vector<WrittenChapter> written = {
        {"Intro", 0},
        {"Kapitel \xC3\x9C", durationMs / 3},
        {"\xE6\x97\xA5\xE6\x9C\xAC", durationMs / 3 * 2},
    };
    checks.expect(api.createMp4MetadataEditor(path.c_str()) == 1, "an editor opens chapters.m4a");
    // The first start is passed without a fraction and the second with milliseconds, so both text
    // forms are covered.
    checks.expect(api.addchaptersToMp4(written[0].title.c_str(), "0:00:00") == 1,
                  "addchaptersToMp4 \"h:m:s\"");
    checks.expect(api.addchaptersToMp4(written[1].title.c_str(), timeString(written[1].startMs).c_str()) == 1,
                  "addchaptersToMp4 \"h:m:s.mmm\"");
    // Only the low 32 bits of the 64-bit start count: a start read from the
    // wrong half of the argument would land on 1 ms.
    const int64_t startWithHighBits = (int64_t{1} << 32) + written[2].startMs;
    // With a third start of 666 ms the argument is 4294967962, and 666 is expected back.
    checks.expect(api.addchaptersToMp4Ex(written[2].title.c_str(), startWithHighBits) == 1,
                  "addchaptersToMp4Ex with a 64-bit start");
    // The editor is closed only if the save returned 1, because && stops at the first failure.
    checks.expect(api.saveMp4Metadata() == 1 && api.closeMp4MetadataEditor() == 1, "the chapters are saved");
    checks.expect(writeChapterList(work.file("chapters.expected"), written),
                  "the chapter list is written down for readers outside Windows");

    // One reader serves all the parse calls below, so the good files also show that it still works
    // after refused paths.
    checks.expect(api.createMp4ChapterGetter() == 1, "createMp4ChapterGetter is true");
    checks.expect(api.parseChapter(nullptr) == -1, "parseChapter(null) is -1");
    checks.expect(api.parseChapter("") == -1, "parseChapter(\"\") is -1");
    checks.expect(api.parseChapter(work.missing.c_str()) == -4, "parseChapter on a missing file is -4");
    checks.expect(api.parseChapter(work.source.c_str()) == 0, "parseChapter on the source file is 0");
    // This has to be the last parse, since the count and the titles below are expected from
    // chapters.m4a and not from the source file.
    checks.expect(api.parseChapter(path.c_str()) == 0, "parseChapter on chapters.m4a is 0");
    const int32_t count = api.mp4ChapterCount();
    checks.expect(count == 3, "three chapters read back, found " + std::to_string(count));
    // The second bound protects written, which has three entries, if the reader reports more.
    for (int32_t i = 0; i < count && i < 3; ++i) {
        const int64_t start = api.chapterDurationAtIndex(i);
        const char* title = api.chapterTitleAtIndex(i);
        // Despite the name of the function, the value is compared with the start of the chapter,
        // not its length.
        checks.expect(start == written[i].startMs, "chapter " + std::to_string(i) + " starts at " +
                                                       std::to_string(written[i].startMs) + " ms, read " +
                                                       std::to_string(start));
        // The null test comes first, as comparing a std::string with a null pointer is undefined.
        checks.expect(title != nullptr && written[i].title == title,
                      "chapter " + std::to_string(i) + " title reads back byte for byte");
    }
    // Index 3 is one past the last chapter and -1 lies before the first.
    checks.expect(api.chapterTitleAtIndex(3) == nullptr && api.chapterTitleAtIndex(-1) == nullptr,
                  "titles out of range are null");
    checks.expect(api.chapterDurationAtIndex(3) == 0 && api.chapterDurationAtIndex(-1) == 0,
                  "starts out of range are 0");
    checks.expect(api.closeMp4ChapterGetter() == 1, "closeMp4ChapterGetter is true");
    checks.expect(api.mp4ChapterCount() == 0, "the closed reader counts no chapters");
    // Returned even when checks above failed; an empty list means that the setup failed.
    return written;
}

}  // namespace zel::win
