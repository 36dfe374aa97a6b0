// zelmp4 chapters: the list through the reader exports, exported as plain
// lines, imported (plain lines or ffmpeg metadata) through the editor
// exports, or removed through the container layer.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "ZelMp4Metadata.h"
#include "chapter_file.h"
#include "command_line.h"
#include "commands.h"
#include "edit_cause.h"
#include "file_arguments.h"
#include "file_edit.h"
#include "file_report.h"
#include "host_system.h"
#include "mp4/container.h"
#include "read_failure.h"
#include "report_json.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// Closes the process's one chapter reader however the command ends.
struct ChapterReaderSession {
    ~ChapterReaderSession() { closeMp4ChapterGetter(); }
};

std::optional<std::vector<ListedChapter>> readChapters(const std::string& path) {
    if (!createMp4ChapterGetter()) {
        failure("the chapter reader could not be created");
        return std::nullopt;
    }
    const ChapterReaderSession session;
    if (parseChapter(path.c_str()) != 0) {
        unreadableFailure(path);
        return std::nullopt;
    }
    std::vector<ListedChapter> chapters;
    const int32_t count = mp4ChapterCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* title = chapterTitleAtIndex(i);
        const int64_t start = chapterDurationAtIndex(i);
        chapters.push_back({start < 0 ? 0 : static_cast<uint64_t>(start), title ? title : ""});
    }
    return chapters;
}

int listChapters(const std::vector<ListedChapter>& chapters, bool json) {
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ListedChapter& chapter : chapters) {
            list.push_back({{"title", toValidUtf8(chapter.title)}, {"start", chapter.startMs}});
        }
        std::cout << nlohmann::ordered_json{{"chapters", list}}.dump(2) << '\n';
        return kExitOk;
    }
    std::cout << "chapters: " << chapters.size() << '\n';
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::cout << "  " << i + 1 << ". " << formatMilliseconds(chapters[i].startMs) << "  "
                  << toValidUtf8(chapters[i].title) << '\n';
    }
    return kExitOk;
}

// "-" is standard output.
int exportChapters(const std::vector<ListedChapter>& chapters, const std::string& target) {
    const std::string text = formatChapterFile(chapters);
    if (target == "-") {
        std::cout << text;
        return kExitOk;
    }
    std::ofstream out(streamPath(target, true), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        return failure("cannot write '" + target + "'");
    }
    return kExitOk;
}

// "-" is standard input. The list replaces the file's chapters, written as
// zelmp4 tag --chapter writes them.
int importChapters(const std::string& path, const std::string& source) {
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(streamPath(source), std::ios::binary);
        if (!in) {
            return failure("cannot read chapter list '" + source + "': " + describeUnreadable(source));
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string error;
    std::optional<std::vector<ChapterEdit>> chapters = parseChapterFile(text, &error);
    if (!chapters) {
        std::cerr << "zelmp4: " << source << ": " << error << '\n';
        return kExitUsage;
    }
    TagRequest request;
    request.paths.push_back(path);
    request.chapters = std::move(*chapters);
    return editFiles(request);
}

int removeChapters(const std::string& path) {
    if (std::optional<std::string> blocker = findEditBlocker(path)) {
        return failure(path + ": could not be written: " + *blocker);
    }
    const MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file == MP4_INVALID_FILE_HANDLE) {
        return failure(path +
                       ": could not be written: " + findEditBlocker(path).value_or("it does not open"));
    }
    // A count of 0 removes both the chapter track and the Nero list.
    MP4SetChapters(file, nullptr, 0, MP4ChapterTypeAny);
    MP4Close(file, 0);
    if (std::optional<std::string> cause = lastSaveFailure()) {
        return failure(path + ": could not be written: " + *cause);
    }
    const std::optional<FileReport> report = readFileReport(path.c_str());
    if (!report || !report->chapters.empty()) {
        return failure(path + ": could not be written: the chapters are still there");
    }
    if (verbosity() != Verbosity::quiet) {
        std::cout << path << ": chapters removed\n";
    }
    return kExitOk;
}

}  // namespace

int runChapters(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(
        arguments, {{"--json", false}, {"--export", true}, {"--import", true}, {"--remove", false}}, false);
    if (!parsed) {
        return kExitUsage;
    }
    const int actions = parsed->has("--export") + parsed->has("--import") + parsed->has("--remove");
    if (actions > 1 || (actions == 1 && parsed->has("--json"))) {
        return usageError("chapters takes one of --json, --export, --import and --remove");
    }
    const std::string& path = parsed->paths.front();
    if (parsed->has("--import")) {
        return importChapters(path, parsed->options.at("--import"));
    }
    if (parsed->has("--remove")) {
        return removeChapters(path);
    }
    const std::optional<std::vector<ListedChapter>> chapters = readChapters(path);
    if (!chapters) {
        return kExitFailure;
    }
    if (parsed->has("--export")) {
        return exportChapters(*chapters, parsed->options.at("--export"));
    }
    return listChapters(*chapters, parsed->has("--json"));
}

}  // namespace zel::tool
