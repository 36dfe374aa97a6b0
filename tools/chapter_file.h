// Chapter lists as files: plain lines "HH:MM:SS.mmm Title", the form most
// podcast tools read and write, ffmpeg's ";FFMETADATA1" files, cue sheets
// and the OGM form, told apart by their lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tag_request.h"

namespace zel::tool {

struct ListedChapter {
    uint64_t startMs = 0;
    std::string title;
};

// The chapters the text holds, or (in *error) what is wrong and on which line.
std::optional<std::vector<ChapterEdit>> parseChapterFile(const std::string& text, std::string* error);

// One line per chapter, "HH:MM:SS.mmm Title", which parseChapterFile reads
// back to the same titles: in a title a backslash is written "\\", a line
// break "\n", a carriage return "\r", a tab "\t", any other control
// character "\xHH", and a leading space "\x20" (the blanks after the time
// are skipped). On import those escapes are read back, and a backslash
// before anything else stands as it is ("AC\DC").
std::string formatChapterFile(const std::vector<ListedChapter>& chapters);

}  // namespace zel::tool
