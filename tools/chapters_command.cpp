#include <iostream>

#include "ZelMp4Metadata.h"
#include "commands.h"
#include "file_arguments.h"
#include "report_json.h"
#include "time_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

struct ReaderChapter {
    std::string title;
    int64_t start = 0;  // ms
};

// Closes the process's one chapter reader however the command ends.
struct ChapterReaderSession {
    ~ChapterReaderSession() { closeMp4ChapterGetter(); }
};

}  // namespace

int runChapters(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments);
    if (!parsed) {
        return kExitUsage;
    }
    if (!createMp4ChapterGetter()) {
        return failure("the chapter reader could not be created");
    }
    const ChapterReaderSession session;
    if (parseChapter(parsed->path.c_str()) != 0) {
        return failure("cannot read '" + parsed->path + "' as an MP4 file (missing, unreadable or not MP4)");
    }
    std::vector<ReaderChapter> chapters;
    const int32_t count = mp4ChapterCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* title = chapterTitleAtIndex(i);
        chapters.push_back({title ? title : "", chapterDurationAtIndex(i)});
    }
    if (parsed->json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ReaderChapter& chapter : chapters) {
            list.push_back({{"title", toValidUtf8(chapter.title)}, {"start", chapter.start}});
        }
        std::cout << nlohmann::ordered_json{{"chapters", list}}.dump(2) << '\n';
        return kExitOk;
    }
    std::cout << "chapters: " << chapters.size() << '\n';
    for (size_t i = 0; i < chapters.size(); ++i) {
        const uint64_t start = chapters[i].start < 0 ? 0 : static_cast<uint64_t>(chapters[i].start);
        std::cout << "  " << i + 1 << ". " << formatMilliseconds(start) << "  "
                  << toValidUtf8(chapters[i].title) << '\n';
    }
    return kExitOk;
}

}  // namespace zel::tool
