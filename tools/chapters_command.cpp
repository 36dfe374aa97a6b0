// zelmp4 chapters: the list as libzelmp4 reads it (the form players show),
// exported as plain lines, imported (plain lines or ffmpeg metadata), or
// removed.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <memory>

#include <zelmp4/zelmp4.h>

#include "batch_run.h"
#include "chapter_file.h"
#include "command_line.h"
#include "commands.h"
#include "each_file_once.h"
#include "edit_cause.h"
#include "file_arguments.h"
#include "file_edit.h"
#include "file_report.h"
#include "host_system.h"
#include "input_file.h"
#include "json_listing.h"
#include "output_file.h"
#include "read_failure.h"
#include "report_json.h"
#include "tag_check.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// Lets unique_ptr release a libzelmp4 handle on each return path. unique_ptr skips the deleter for
// a null pointer, so an open that yields no handle needs no special case.
struct HandleFree {
    void operator()(zelmp4_file* file) const { zelmp4_free(file); }
};
using Handle = std::unique_ptr<zelmp4_file, HandleFree>;

// Reads the chapters into strings of its own, so the result outlives the handle. A failure to open
// or to count is reported here and gives nullopt, while a readable file without chapters gives an
// empty list; callers rely on that difference.
std::optional<std::vector<ListedChapter>> readChapters(const std::string& path) {
    zelmp4_file* opened = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_READ, nullptr, &opened);
    // Takes ownership before the status is looked at, so a handle left behind by a failed open is
    // freed too.
    const Handle file(opened);
    size_t count = 0;
    // The order matters: the count is asked for only when the open succeeded, because || stops at
    // the first true operand.
    if (status != ZELMP4_OK ||
        zelmp4_chapter_count(file.get(), ZELMP4_CHAPTERS_ANY, &count, nullptr) != ZELMP4_OK) {
        unreadableFailure(path);
        return std::nullopt;
    }
    std::vector<ListedChapter> chapters;
    for (size_t i = 0; i < count; ++i) {
        zelmp4_chapter* chapter = nullptr;
        if (zelmp4_chapter_get(file.get(), ZELMP4_CHAPTERS_ANY, i, &chapter) == ZELMP4_OK) {
            // The title is copied by its length, not up to a NUL, and before the buffer it lives
            // in is freed below.
            chapters.push_back({chapter->start_ms, std::string(chapter->title, chapter->title_length)});
        }
        zelmp4_buffer_free(chapter);
    }
    return chapters;
}

// Each chapter runs to the next one, the last to the end of the media.
nlohmann::ordered_json chaptersToJson(const std::vector<ListedChapter>& chapters, const std::string& path) {
    // The empty check guards back(), which is evaluated even when the media length is known,
    // because value_or takes its argument by value. If the length cannot be read, the last chapter
    // ends where it starts and gets duration 0.
    const uint64_t end = chapters.empty() ? 0 : mediaLengthMs(path).value_or(chapters.back().startMs);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t i = 0; i < chapters.size(); ++i) {
        const uint64_t next = i + 1 < chapters.size() ? chapters[i + 1].startMs : end;
        const uint64_t start = chapters[i].startMs;
        // With starts 0 and 60000 in media of 150000 ms, the durations are 60000 and 90000. Where
        // the next start is not later than this one the duration is 0, as the unsigned subtraction
        // would otherwise wrap to a huge number.
        list.push_back(chapterToJson(chapters[i].title, start, next > start ? next - start : 0));
    }
    return list;
}

void printChapters(const std::vector<ListedChapter>& chapters) {
    std::cout << "chapters: " << chapters.size() << '\n';
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::cout << "  " << i + 1 << ". " << formatMilliseconds(chapters[i].startMs) << "  "
                  << toShownText(chapters[i].title) << '\n';
    }
}

// "-" is standard output. Nothing is written for a file without chapters.
int exportChapters(const std::vector<ListedChapter>& chapters, const std::string& path,
                   const std::string& target, bool force) {
    // Checked before the target is touched, so an existing list is not replaced by an empty one.
    if (chapters.empty()) {
        return failure(path + ": no chapters to export");
    }
    const std::string text = formatChapterFile(chapters);
    // Standard output gets only the list itself, with no message around it, so it can be piped;
    // force has no bearing here.
    if (isStandardStream(target)) {
        std::cout << text;
        return kExitOk;
    }
    if (std::optional<std::string> fault = writeOutputFile(target, text, force)) {
        return failure("cannot write '" + target + "': " + *fault);
    }
    return kExitOk;
}

// "-" is standard input. The list replaces the file's chapters, written as
// zelmp4 tag --chapter writes them.
int importChapters(const std::vector<std::string>& paths, const std::string& source) {
    // The list is read and parsed once, before the request for the files is built, so a list with
    // a mistake stops the command with no file edited. All paths then share one request and get
    // the same chapters.
    std::string error;
    const std::optional<std::string> text = readInputFile(source, kMaxTextInputBytes, &error);
    if (!text) {
        return usageError("cannot read chapter list '" + source + "': " + error);
    }
    std::optional<std::vector<ChapterEdit>> chapters = parseChapterFile(*text, &error);
    if (!chapters) {
        // printMessage instead of usageError: the mistake is in the list, and its text already
        // names the line, so the pointer to --help would not fit. The exit status is still that of
        // wrong input.
        printMessage(source + ": " + error);
        return kExitUsage;
    }
    TagRequest request;
    request.paths = paths;
    request.chapters = std::move(*chapters);
    return editFiles(request);
}

// "300", "2.5", "90s", "5m", "1h", "1500ms" or a START form (0:05:00);
// above 0. A number takes at most one unit, and whole ms take no fraction.
std::optional<uint64_t> parseEvery(const std::string& text) {
    // The clock form is tried first and settles the matter when it parses: a zero there is refused
    // at once and is not tried again as a number with a unit.
    if (const std::optional<uint32_t> start = parseChapterStart(text)) {
        return *start > 0 ? std::optional<uint64_t>(*start) : std::nullopt;
    }
    // "ms" before "m" and "s", which it ends with; "" last, for seconds.
    static constexpr struct {
        const char* suffix;
        uint64_t ms;
    } kUnits[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}, {"", 1000}};
    std::string number;
    uint64_t scale = 0;
    for (const auto& unit : kUnits) {
        const size_t length = std::strlen(unit.suffix);
        // The strict > demands at least one character before the unit. A bare "s" therefore
        // matches only the empty suffix, leaving "s" as the number, which the digit check below
        // refuses. Empty text matches nothing and leaves number empty, which is refused too.
        if (text.size() > length && text.compare(text.size() - length, length, unit.suffix) == 0) {
            number = text.substr(0, text.size() - length);
            scale = unit.ms;
            break;
        }
    }
    // Without a dot, find gives npos and substr(0, npos) is the whole number, so both cases share
    // the next line.
    const size_t dot = number.find('.');
    const std::string whole = number.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : number.substr(dot + 1);
    // Nine digits at most keep stoull from throwing and the product below within 64 bits: even
    // 999999999.999h comes to about 3.6e18 before the division. "5." and ".5" are both refused, as
    // a dot needs digits on each side, and so is "1.5ms".
    if (whole.empty() || whole.size() > 9 || whole.find_first_not_of("0123456789") != std::string::npos ||
        fraction.size() > 3 || fraction.find_first_not_of("0123456789") != std::string::npos ||
        (dot != std::string::npos && (fraction.empty() || scale == 1))) {
        return std::nullopt;
    }
    // The fraction is padded to three digits, so "5" counts as 500 thousandths and "05" as 50.
    // "2.5" becomes 2500 thousandths of its unit.
    const uint64_t thousandths =
        std::stoull(whole) * 1000 + (fraction.empty() ? 0 : std::stoull((fraction + "00").substr(0, 3)));
    // Multiplying before dividing keeps fractions: "1.5m" is 1500 * 60000 / 1000 = 90000 ms. The
    // division is exact, since each scale but that of ms is a multiple of 1000 and ms takes no
    // fraction.
    const uint64_t ms = thousandths * scale / 1000;
    return ms > 0 ? std::optional<uint64_t>(ms) : std::nullopt;
}

// Chapters "Chapter 1", "Chapter 2", ... every `every` from 0 to the end of
// each file's media, as its own list.
int makeEvenChapters(const std::vector<std::string>& paths, const std::string& every) {
    // Parsed once, before any job starts, so a bad duration edits no file. A step above 0 is also
    // what makes the loop below end.
    const std::optional<uint64_t> step = parseEvery(every);
    if (!step) {
        return usageError("--every '" + every +
                          "' is not a duration above 0: seconds (300, 2.5), 90s, 5m, 1h, 1500ms or h:m:s");
    }
    // Each file is an edit of its own, as many at once as -j says.
    return runJobs(
        paths.size(), jobCount(), progressWanted(),
        [&](size_t i) {
            // Each job fills a request of its own and only reads the captured paths and step, so
            // jobs share nothing they change.
            TagRequest request;
            request.paths.push_back(paths[i]);
            const std::optional<uint64_t> length = mediaLengthMs(paths[i]);
            // A chapter must start before the end: 5m over 600000 ms gives starts 0 and 300000,
            // but not 600000. Counting in 64 bits lets start pass UINT32_MAX without wrapping, and
            // the bound keeps the cast to 32 bits below lossless.
            for (uint64_t start = 0; length && start < *length && start <= UINT32_MAX; start += *step) {
                const std::string title = "Chapter " + std::to_string(request.chapters.size() + 1);
                request.chapters.push_back({static_cast<uint32_t>(start), formatMilliseconds(start), title});
            }
            // A file without media gets no chapter: editFiles reports why.
            if (request.chapters.empty()) {
                request.chapters.push_back({0, formatMilliseconds(0), "Chapter 1"});
            }
            return editFiles(request);
        },
        [&](size_t i) { return paths[i]; });
}

// Removes the chapters of one file and reports success only after reading the file again and
// finding none. It writes without asking dryRun(), so the caller has to keep dry runs away from
// it.
int removeChapters(const std::string& path) {
    // Asked before opening for edit, so a known obstacle is reported by its cause and not as a
    // failed open.
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return failure(path + ": could not be written: " + *blocker);
    }
    zelmp4_file* opened = nullptr;
    const int status = zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &opened);
    const Handle file(opened);
    if (status != ZELMP4_OK) {
        return failure(path +
                       ": could not be written: " + findEditBlocker(path).value_or("it does not open"));
    }
    // Both the chapter track and the Nero list.
    zelmp4_remove_chapters(file.get(), ZELMP4_CHAPTERS_ANY);
    zelmp4_save(file.get(), nullptr);
    // A file without chapters is saved as it was.
    const SaveOutcome saved = saveOutcome(file.get(), path);
    const bool changed = saved.wrote;
    if (saved.failure) {
        return failure(path + ": could not be written: " + *saved.failure);
    }
    // Reads the file anew from disk, not through the edited handle, to confirm what was stored.
    const std::optional<FileReport> report = readFileReport(path.c_str());
    if (!report || !report->chapters.empty()) {
        return failure(path + ": could not be written: the chapters are still there");
    }
    if (verbosity() != Verbosity::quiet) {
        std::cout << toShownText(path) << (changed ? ": chapters removed\n" : ": unchanged\n");
    }
    return kExitOk;
}

}  // namespace

// Each FILE in turn (--export takes one); a file that cannot be read is
// reported and the others still done. The JSON has one {"file",
// "chapters"} (or {"file", "error"}) for each FILE; the text names each
// file when there are several.
int runChapters(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments,
                                                                   {kJsonOption,
                                                                    kJsonLinesOption,
                                                                    {"--export", true},
                                                                    {"--import", true},
                                                                    {"--every", true},
                                                                    {"--remove", false},
                                                                    {"--force", false}},
                                                                   true);
    if (!parsed) {
        return kExitUsage;
    }
    const std::optional<JsonForm> form = jsonFormOf(*parsed);
    if (!form) {
        return kExitUsage;
    }
    const bool json = *form != JsonForm::none;
    // Adds up the flags to count the actions given. Refusing JSON beside an action also means that
    // the text lines printed for --remove cannot mix with a JSON listing.
    const int actions =
        parsed->has("--export") + parsed->has("--import") + parsed->has("--every") + parsed->has("--remove");
    if (actions > 1 || (actions == 1 && json)) {
        return usageError("chapters takes one of --json, --jsonl, --export, --import, --every and --remove");
    }
    if (parsed->has("--force") && !parsed->has("--export")) {
        return usageError("--force goes with --export");
    }
    // There is one target for the text, so a second file's list would collide with the first.
    if (parsed->has("--export") && parsed->paths.size() > 1) {
        return usageError("--export takes one FILE");
    }
    if (parsed->has("--import")) {
        return importChapters(parsed->paths, parsed->options.at("--import"));
    }
    if (parsed->has("--every")) {
        return makeEvenChapters(eachFileOnce(parsed->paths), parsed->options.at("--every"));
    }
    // --remove runs one job per path, possibly at the same time, so a file named twice must not
    // reach two jobs. A listing keeps the paths as given, repeats included.
    const std::vector<std::string> paths =
        parsed->has("--remove") ? eachFileOnce(parsed->paths) : parsed->paths;
    // A dry run skips the jobs and falls through to the loop below, which only reads the files and
    // says what would go.
    if (parsed->has("--remove") && !dryRun()) {
        return runJobs(
            paths.size(), jobCount(), progressWanted(), [&](size_t i) { return removeChapters(paths[i]); },
            [&](size_t i) { return paths[i]; });
    }
    // Comes after the editing actions have returned, since those accept the edit options. A dry
    // run of --remove also gets here and must be let through.
    if (!parsed->has("--remove") && refuseEditOptions()) {
        return kExitUsage;  // listed or exported: nothing is edited
    }
    int status = kExitOk;
    const bool many = paths.size() > 1;
    JsonListing listing(*form);
    for (const std::string& path : paths) {
        const std::optional<std::vector<ListedChapter>> chapters = readChapters(path);
        if (!chapters) {
            // No later file resets this, so one unreadable file makes the whole run fail while the
            // rest are still listed.
            status = kExitFailure;
            listing.add({{"file", toValidUtf8(path)}, {"error", describeUnreadable(path)}});
        } else if (parsed->has("--remove")) {
            std::cout << toShownText(path)
                      << (chapters->empty()
                              ? ": unchanged (nothing would be written)\n"
                              : ": would remove " + std::to_string(chapters->size()) + " chapters\n");
        } else if (parsed->has("--export")) {
            // Plain assignment loses no earlier failure, because --export was held to one path
            // above.
            status = exportChapters(*chapters, path, parsed->options.at("--export"), parsed->has("--force"));
        } else if (json) {
            listing.add({{"file", toValidUtf8(path)}, {"chapters", chaptersToJson(*chapters, path)}});
        } else {
            if (many) {
                std::cout << "file: " << toShownText(path) << '\n';
            }
            printChapters(*chapters);
        }
    }
    return status;
}

}  // namespace zel::tool
