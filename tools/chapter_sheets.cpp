/*
 * Recognises and reads two chapter list forms, cue sheets and CHAPTERnn lines. Both go through
 * sheetLines, which trims each line and keeps its number in the file for error messages. The
 * parsers gather unfinished entries and check that they are complete only after the last line,
 * because an entry's time and title stand on separate lines, in either order. The two looksLike
 * tests only choose a form; text that passes them can still be refused by its parser.
 */
#include "chapter_sheets.h"

#include <map>
#include <sstream>

#include "time_text.h"

namespace zel::tool {
namespace {

constexpr uint32_t kCueFramesPerSecond = 75;

struct SheetLine {
    size_t number = 0;
    std::string text;  // without surrounding blanks and a trailing CR
};

// Lines of only spaces and tabs are dropped but still counted, so number stays the line's place in
// the file.
std::vector<SheetLine> sheetLines(const std::string& text) {
    std::vector<SheetLine> lines;
    std::istringstream in(text);
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first != std::string::npos) {
            lines.push_back({number, line.substr(first, last - first + 1)});
        }
    }
    return lines;
}

// The word must end at a blank or at the end of the text, so TRACK matches "TRACK 01 AUDIO" but
// not "TRACKS". Case counts.
bool beginsWithWord(const std::string& text, const char* word) {
    const std::string spelled = word;
    return text.compare(0, spelled.size(), spelled) == 0 &&
           (text.size() == spelled.size() || text[spelled.size()] == ' ' || text[spelled.size()] == '\t');
}

// Gives an empty text when nothing follows the word. Applied twice, it takes "INDEX 01 03:25:40"
// to "01 03:25:40" and then to "03:25:40".
std::string restAfterWord(const std::string& text) {
    const size_t blank = text.find_first_of(" \t");
    const size_t rest = blank == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", blank);
    return rest == std::string::npos ? std::string() : text.substr(rest);
}

// The size test keeps a lone quote from counting as both the opening and the closing one.
std::string unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// At most six digits, so std::stoul cannot throw and the result is at most 999999.
bool parseCount(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

// "mm:ss:ff", minutes without a bound, seconds below 60, frames below 75.
std::optional<uint32_t> parseCueTime(const std::string& text) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    uint32_t minutes = 0, seconds = 0, frames = 0;
    // The test for both colons has to come first, since the substr calls after it rely on their
    // positions.
    if (second == std::string::npos || !parseCount(text.substr(0, first), minutes) ||
        !parseCount(text.substr(first + 1, second - first - 1), seconds) ||
        !parseCount(text.substr(second + 1), frames) || seconds >= 60 || frames >= kCueFramesPerSecond) {
        return std::nullopt;
    }
    // Frames are rounded to the nearest millisecond by adding half the divisor: 03:25:40 is 205000
    // ms plus (40000 + 37) / 75 = 533, so 205533. The sum is made in 64 bits because 999999
    // minutes in milliseconds is far beyond 32.
    const uint64_t ms = (uint64_t(minutes) * 60 + seconds) * 1000 +
                        (uint64_t(frames) * 1000 + kCueFramesPerSecond / 2) / kCueFramesPerSecond;
    if (ms > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(ms);
}

struct CueTrack {
    size_t line = 0;
    std::string title;
    std::optional<uint32_t> startMs;
};

}  // namespace

bool looksLikeCueSheet(const std::string& text) {
    for (const SheetLine& line : sheetLines(text)) {
        if (beginsWithWord(line.text, "TRACK") || beginsWithWord(line.text, "FILE")) {
            return true;
        }
    }
    return false;
}

bool looksLikeOgmChapters(const std::string& text) {
    const std::vector<SheetLine> lines = sheetLines(text);
    if (lines.empty() || lines.front().text.compare(0, 7, "CHAPTER") != 0) {
        return false;
    }
    // At least one digit must follow CHAPTER and '=' must come right after, so a list that opens
    // with a NAME line is not recognised.
    const size_t digitsEnd = lines.front().text.find_first_not_of("0123456789", 7);
    return digitsEnd != std::string::npos && digitsEnd > 7 && lines.front().text[digitsEnd] == '=';
}

// TITLE and INDEX apply to the latest TRACK, and chapters keep the order of the TRACK lines.
// Indexes above 01 are skipped just as INDEX 00 is.
std::optional<std::vector<ChapterEdit>> parseCueSheet(const std::string& text, std::string* error) {
    std::vector<CueTrack> tracks;
    for (const SheetLine& line : sheetLines(text)) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (beginsWithWord(line.text, "TRACK")) {
            tracks.push_back({line.number, "", std::nullopt});
        } else if (tracks.empty()) {
            continue;  // the album's own TITLE, PERFORMER, FILE, REM
        } else if (beginsWithWord(line.text, "TITLE")) {
            tracks.back().title = unquoted(restAfterWord(line.text));
        } else if (beginsWithWord(line.text, "INDEX")) {
            const std::string rest = restAfterWord(line.text);
            if (rest.compare(0, 2, "01") != 0 || !beginsWithWord(rest, "01")) {
                continue;  // INDEX 00 is the pregap; the track starts at 01
            }
            tracks.back().startMs = parseCueTime(restAfterWord(rest));
            if (!tracks.back().startMs) {
                *error = where + "'" + line.text + "': expected INDEX 01 mm:ss:ff (75 frames a second)";
                return std::nullopt;
            }
        }
    }
    std::vector<ChapterEdit> chapters;
    for (const CueTrack& track : tracks) {
        const std::string where = "line " + std::to_string(track.line) + ": ";
        if (!track.startMs) {
            *error = where + "TRACK without INDEX 01";
            return std::nullopt;
        }
        if (track.title.empty()) {
            *error = where + "TRACK without a TITLE";
            return std::nullopt;
        }
        chapters.push_back({*track.startMs, formatMilliseconds(*track.startMs), track.title});
    }
    return chapters;
}

std::optional<std::vector<ChapterEdit>> parseOgmChapters(const std::string& text, std::string* error) {
    struct Pending {
        size_t line = 0;
        std::optional<uint32_t> startMs;
        std::string given;
        std::optional<std::string> title;
        std::string label;  // "CHAPTER01", as the file spells it
    };
    // Keyed by the parsed number, so a START and its NAME meet whichever comes first, and the loop
    // at the end runs in rising order. CHAPTER1 and CHAPTER01 share an entry, and a repeated line
    // replaces the earlier value.
    std::map<uint32_t, Pending> byNumber;
    for (const SheetLine& line : sheetLines(text)) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        const size_t equals = line.text.find('=');
        const size_t digitsEnd = line.text.find_first_not_of("0123456789", 7);
        uint32_t number = 0;
        // Once this passes, digitsEnd lies no further than equals, since '=' is itself no digit,
        // and the substr calls below stay in range. "CHAPTER01NAME=Intro" has digitsEnd 9 and
        // equals 13, which leaves NAME and Intro.
        if (line.text.compare(0, 7, "CHAPTER") != 0 || equals == std::string::npos ||
            !parseCount(line.text.substr(7, digitsEnd - 7), number)) {
            *error = where + "'" + line.text + "' is not CHAPTERnn=START or CHAPTERnnNAME=TITLE";
            return std::nullopt;
        }
        const std::string suffix = line.text.substr(digitsEnd, equals - digitsEnd);
        const std::string value = line.text.substr(equals + 1);
        Pending& pending = byNumber[number];
        pending.label = line.text.substr(0, digitsEnd);
        if (suffix.empty()) {
            pending.line = line.number;
            pending.given = value;
            pending.startMs = parseChapterStart(value);
            if (!pending.startMs) {
                *error = where + "'" + value + "' is not a time HH:MM:SS.mmm";
                return std::nullopt;
            }
        } else if (suffix == "NAME") {
            pending.title = value;
        } else {
            *error = where + "'" + line.text + "' is not CHAPTERnn=START or CHAPTERnnNAME=TITLE";
            return std::nullopt;
        }
    }
    std::vector<ChapterEdit> chapters;
    for (const auto& [number, pending] : byNumber) {
        (void)number;
        const std::string& name = pending.label;
        // Only a START line sets pending.line, so this message names the chapter by its label and
        // gives no line number.
        if (!pending.startMs) {
            *error = name + "NAME without " + name + "=START";
            return std::nullopt;
        }
        if (!pending.title || pending.title->empty()) {
            *error = "line " + std::to_string(pending.line) + ": " + name + " without a title";
            return std::nullopt;
        }
        chapters.push_back({*pending.startMs, pending.given, *pending.title});
    }
    return chapters;
}

}  // namespace zel::tool
