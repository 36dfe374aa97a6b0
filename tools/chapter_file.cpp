/*
 * Reads the text of a chapter file into a list of chapter edits, and writes a list of chapters as
 * such text. parseChapterFile drops a byte order mark, chooses among four formats and hands the
 * body to one parser; ffmetadata and plain lines are parsed here, the other two elsewhere. The
 * parsers here stop at the first bad line, put its number into *error and return nothing, so a
 * partly read list never leaves them. Export uses the plain form, with titles escaped so that
 * unescapeTitle can undo it.
 */
#include "chapter_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

#include "ascii_case.h"
#include "chapter_sheets.h"
#include "time_text.h"

namespace zel::tool {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kFfmetadataHeader[] = ";FFMETADATA1";

// Lets files with CRLF line ends read like those with LF. Only one CR is taken, and an empty line
// is left alone.
std::string withoutTrailingCr(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Takes digits only: no sign, blank or empty text. At most 18 digits are allowed because the
// largest such number is below 2^63, so stoll can't throw. `value` is untouched on failure.
bool parseInteger(const std::string& text, long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) {
        return false;
    }
    value = std::stoll(text);
    return true;
}

// One logical line of a metadata file: a backslash escapes the next byte,
// also a line break, which joins the next physical line.
struct MetadataLine {
    size_t number = 0;                  // of its first physical line
    std::string text;                   // unescaped
    // An index into the unescaped text. For a\=b=c the text is "a=b=c" and this is 3: the escaped
    // sign belongs to the key.
    size_t equals = std::string::npos;  // of the first unescaped '='
    bool comment = false;
};

std::vector<MetadataLine> splitMetadata(const std::string& text) {
    std::vector<MetadataLine> lines;
    MetadataLine line{1, "", std::string::npos, false};
    size_t number = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escaped byte is added without being looked at, so it can't end the line, start a
        // comment or split key from value. A backslash that ends the whole text has nothing to
        // escape and is kept.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // The joined line break still counts, so that later error messages name the right
            // physical line.
            number += next == '\n';
            line.text += next;
        } else if (c == '\n') {
            lines.push_back(line);
            line = {++number, "", std::string::npos, false};
        } else {
            // Only the very first byte marks a comment; after a leading blank or a backslash, ';'
            // and '#' are text.
            if (line.text.empty() && (c == ';' || c == '#')) {
                line.comment = true;
            }
            if (c == '=' && line.equals == std::string::npos) {
                line.equals = line.text.size();
            }
            line.text += c;
        }
    }
    // The last line need not end in a line break, so it is added here.
    lines.push_back(line);
    for (MetadataLine& each : lines) {
        // Only a final byte goes, which leaves `equals` pointing at its '='.
        each.text = withoutTrailingCr(each.text);
    }
    return lines;
}

// What is known of a chapter until its section ends. Converting START only then lets TIMEBASE
// stand before or after it.
struct PendingChapter {
    size_t line = 0;
    long long timebaseNum = 1;
    long long timebaseDen = 1000000000;  // no TIMEBASE: nanoseconds, as ffmpeg reads it
    std::optional<long long> start;
    std::string title;
};

std::optional<ChapterEdit> finishChapter(const PendingChapter& pending, std::string* error) {
    const std::string where = "line " + std::to_string(pending.line) + ": ";
    if (!pending.start) {
        *error = where + "[CHAPTER] without START";
        return std::nullopt;
    }
    if (pending.title.empty()) {
        *error = where + "[CHAPTER] without a title";
        return std::nullopt;
    }
    // ms = START * N * 1000 / M. START=3000 with TIMEBASE=1/2000 gives 1500, as does
    // START=1500000000 without one. The cast comes first so that the products are not computed in
    // integers, where 18-digit values would overflow.
    const long double ms = std::round(static_cast<long double>(*pending.start) * pending.timebaseNum * 1000 /
                                      pending.timebaseDen);
    // Checked before the cast, which is undefined for a value that does not fit. START can't be
    // negative, as parseInteger takes no sign.
    if (ms > UINT32_MAX) {
        *error = where + "START is beyond 2^32 ms";
        return std::nullopt;
    }
    ChapterEdit chapter;
    chapter.startMs = static_cast<uint32_t>(ms);
    chapter.given = formatMilliseconds(chapter.startMs);
    chapter.title = pending.title;
    return chapter;
}

std::optional<std::vector<ChapterEdit>> parseFfmetadata(const std::string& text, std::string* error) {
    std::vector<ChapterEdit> chapters;
    std::optional<PendingChapter> pending;
    bool inChapter = false;
    // Ends the chapter being read, if there is one. False means that it was incomplete and *error
    // is set; no open chapter counts as success.
    const auto close = [&]() -> bool {
        if (!pending) {
            return true;
        }
        const std::optional<ChapterEdit> chapter = finishChapter(*pending, error);
        pending.reset();
        if (chapter) {
            chapters.push_back(*chapter);
        }
        return chapter.has_value();
    };
    for (const MetadataLine& line : splitMetadata(text)) {
        if (line.comment || line.text.empty()) {
            continue;
        }
        // A section header. With an unescaped '=' the line is a key and value, even if it starts
        // with a bracket.
        if (line.text.front() == '[' && line.equals == std::string::npos) {
            if (!close()) {
                return std::nullopt;
            }
            // Another section ends the chapter too, and its keys are skipped until the next
            // [CHAPTER].
            inChapter = line.text == "[CHAPTER]";
            if (inChapter) {
                pending = PendingChapter();
                pending->line = line.number;
            }
            continue;
        }
        if (!inChapter) {
            continue;  // file and stream metadata
        }
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (line.equals == std::string::npos) {
            *error = where + "'" + line.text + "' is not KEY=VALUE";
            return std::nullopt;
        }
        const std::string key = line.text.substr(0, line.equals);
        const std::string value = line.text.substr(line.equals + 1);
        // Keys are matched without regard to ASCII case. Those not named here, such as END, are
        // ignored, and if a key is repeated the last one counts.
        if (equalsIgnoringAsciiCase(key, "TIMEBASE")) {
            const size_t slash = value.find('/');
            long long num = 0, den = 0;
            // A zero M would later be a divisor, so it is refused here, where the line is known.
            if (slash == std::string::npos || !parseInteger(value.substr(0, slash), num) ||
                !parseInteger(value.substr(slash + 1), den) || num == 0 || den == 0) {
                *error = where + "TIMEBASE=" + value + ": expected N/M with N and M above 0";
                return std::nullopt;
            }
            pending->timebaseNum = num;
            pending->timebaseDen = den;
        } else if (equalsIgnoringAsciiCase(key, "START")) {
            long long start = 0;
            if (!parseInteger(value, start)) {
                *error = where + "START=" + value + ": expected a count of TIMEBASE units";
                return std::nullopt;
            }
            pending->start = start;
        } else if (equalsIgnoringAsciiCase(key, "title")) {
            pending->title = value;
        }
    }
    // No header follows the last chapter, so it is ended here.
    if (!close()) {
        return std::nullopt;
    }
    return chapters;
}

// The bytes an exported title writes as a backslash and a letter.
struct TitleEscape {
    char byte;
    char letter;
};
// Used in both directions: escapeTitle searches by byte, unescapeTitle by letter.
constexpr TitleEscape kTitleEscapes[] = {{'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

bool isHexDigit(char c) {
    // isxdigit is undefined for negative values, which bytes of UTF-8 text can be as plain char.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The escapes of an exported title, read back; a backslash before anything
// else, and "\x00", which no title can hold, stand as they are.
std::string unescapeTitle(const std::string& text) {
    std::string title;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            title += text[i];
            continue;
        }
        const char next = text[i + 1];
        const auto escape = std::find_if(std::begin(kTitleEscapes), std::end(kTitleEscapes),
                                         [next](const TitleEscape& e) { return e.letter == next; });
        if (escape != std::end(kTitleEscapes)) {
            title += escape->byte;
            // Together with the loop's own step this passes both characters; the \x branch adds 3
            // to pass four.
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && isHexDigit(text[i + 2]) && isHexDigit(text[i + 3]) &&
                   text.compare(i + 2, 2, "00") != 0) {
            // "\x1b" becomes the single byte 27.
            title += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            // Adds just the backslash; the next round reads the character after it, so "\q" stays
            // "\q".
            title += text[i];
        }
    }
    return title;
}

std::string escapeTitle(const std::string& title) {
    std::string text;
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        // As unsigned, the bytes of UTF-8 letters are 0x80 or more and pass unescaped; as negative
        // chars they would be taken for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        const auto escape = std::find_if(std::begin(kTitleEscapes), std::end(kTitleEscapes),
                                         [c](const TitleEscape& e) { return e.byte == c; });
        if (escape != std::end(kTitleEscapes)) {
            text += '\\';
            text += escape->letter;
        } else if (byte < 0x20 || byte == 0x7F || (i == 0 && c == ' ')) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::vector<ChapterEdit>> parsePlainLines(const std::string& text, std::string* error) {
    std::vector<ChapterEdit> chapters;
    std::istringstream lines(text);
    std::string line;
    // The count goes up for skipped lines too, so it matches what an editor shows.
    for (size_t number = 1; std::getline(lines, line); ++number) {
        line = withoutTrailingCr(line);
        if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        const size_t space = line.find_first_of(" \t");
        const std::optional<uint32_t> start = parseChapterStart(line.substr(0, space));
        if (!start) {
            *error = where + "'" + line + "' does not start with a time HH:MM:SS.mmm";
            return std::nullopt;
        }
        // The title runs from the first non-blank after the time to the end of the line, trailing
        // blanks included. A time alone, or followed only by blanks, is refused.
        const size_t titleAt =
            space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
        if (titleAt == std::string::npos) {
            *error = where + "the chapter at " + line.substr(0, space) + " has no title";
            return std::nullopt;
        }
        chapters.push_back({*start, line.substr(0, space), unescapeTitle(line.substr(titleAt))});
    }
    return chapters;
}

}  // namespace

std::optional<std::vector<ChapterEdit>> parseChapterFile(const std::string& text, std::string* error) {
    // The mark is three bytes long; left in, it would keep the first line from matching the
    // header.
    const std::string body = text.rfind(kByteOrderMark, 0) == 0 ? text.substr(3) : text;
    const std::string firstLine = withoutTrailingCr(body.substr(0, body.find('\n')));
    std::optional<std::vector<ChapterEdit>> chapters;
    // The exact header is tested first, then the two formats known by their look. Plain lines come
    // last, so text of no known kind gets that parser's error message.
    if (firstLine == kFfmetadataHeader) {
        chapters = parseFfmetadata(body, error);
    } else if (looksLikeOgmChapters(body)) {
        chapters = parseOgmChapters(body, error);
    } else if (looksLikeCueSheet(body)) {
        chapters = parseCueSheet(body, error);
    } else {
        chapters = parsePlainLines(body, error);
    }
    // A file of nothing but comments or other sections parses without error, so the empty list is
    // turned into one here. If a parser failed, its own message is kept.
    if (chapters && chapters->empty()) {
        *error = "no chapters in it";
        return std::nullopt;
    }
    return chapters;
}

// Writes one line per chapter, time, space and title, as parsePlainLines reads them. Escaped line
// breaks keep a title on its line. An empty list gives empty text, which parseChapterFile would
// refuse.
std::string formatChapterFile(const std::vector<ListedChapter>& chapters) {
    std::string text;
    for (const ListedChapter& chapter : chapters) {
        text += formatChapterLine(chapter.startMs) + " " + escapeTitle(chapter.title) + "\n";
    }
    return text;
}

}  // namespace zel::tool
