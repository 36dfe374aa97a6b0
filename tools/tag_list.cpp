/*
 * Turns the text of a tag list, CSV or JSON, into one ListedFile per entry: the path, the place to
 * name in messages, and the keys, each with a value to write or none to remove it. The first
 * character that is not blank picks the parser. Both parsers put each finished entry through
 * checkListedFile before keeping it. The first refusal is reported through usageError and makes
 * the whole result absent, so a caller gets all the entries or none.
 */
#include "tag_list.h"

#include <cctype>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "csv_records.h"

namespace zel::tool {
namespace {

using Json = nlohmann::json;

// The names the list gives the file and the keys to remove; exiftool's CSV
// names the file SourceFile.
constexpr const char* kFileNames[] = {"file", "sourcefile"};
constexpr const char kRemoveName[] = "remove";

// The tags of zelmp4 info --json, by the KEY each is written with. Those
// that no key writes (genreType, which genre gives as a name, and the store
// catalogue's genreID) are left alone.
struct InfoTagKey {
    const char* infoName;
    const char* key;  // null: not written
};
constexpr InfoTagKey kInfoTagKeys[] = {
    {"name", "name"},         {"artist", "artist"},     {"albumArtist", "album_artist"},
    {"album", "album"},       {"grouping", "group"},    {"composer", "composer"},
    {"comments", "comment"},  {"genre", "genre"},       {"releaseDate", "created"},
    {"encodingTool", "tool"}, {"encodedBy", "encoder"}, {"track", "tracknum"},
    {"disk", "disk"},         {"tempo", "tempo"},       {"compilation", "compilation"},
    {"gapless", "gapless"},   {"genreType", nullptr},   {"genreID", nullptr},
};
// What else info prints for a file: read-only views, left alone.
constexpr const char* kInfoViews[] = {"tracks", "artworks", "chapters", "items", "error"};

// Only a is lowered, so b must be given in lower case. The cast is needed because std::tolower is
// undefined for negative char values, which bytes above 127 can be.
bool sameAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    // The loop stops at the end of the shorter text. Both must end there, or "files" would match
    // "file".
    return i == a.size() && b[i] == '\0';
}

bool isFileName(const std::string& name) {
    for (const char* fileName : kFileNames) {
        if (sameAsciiCase(name, fileName)) {
            return true;
        }
    }
    return false;
}

// "KEY; KEY": the keys a remove cell names, each trimmed of spaces.
bool addRemovals(const std::string& cell, ListedFile& file) {
    // Each piece between semicolons is a key, and blank pieces are skipped: "album; ; comment "
    // removes album and comment. The result is true in every case, which lets addJsonMember return
    // it directly.
    std::istringstream keys(cell);
    for (std::string key; std::getline(keys, key, ';');) {
        const size_t first = key.find_first_not_of(" \t");
        if (first != std::string::npos) {
            // The length runs from the first to the last character that is not blank: for "
            // comment " these are at 1 and 7, so 7 + 1 - 1 = 7 characters are kept. The absent
            // value marks the key for removal.
            file.values.push_back({key.substr(first, key.find_last_not_of(" \t") + 1 - first), std::nullopt});
        }
    }
    return true;
}

// Returns false so that a check can report and fail in one statement. Callers that return an
// optional ignore the result and return nullopt themselves.
bool refuse(const std::string& where, const std::string& message) {
    usageError(where + ": " + message);
    return false;
}

// A file's path and values hold no NUL byte: the edit would cut them short.
bool checkListedFile(const ListedFile& file) {
    if (file.path.empty()) {
        return refuse(file.where, "no file named");
    }
    if (file.path.find('\0') != std::string::npos) {
        return refuse(file.where, "the file name holds a NUL byte");
    }
    for (const ListedValue& value : file.values) {
        if (value.key.find('\0') != std::string::npos ||
            (value.value && value.value->find('\0') != std::string::npos)) {
            return refuse(file.where, "the value of '" + value.key + "' holds a NUL byte");
        }
    }
    return true;
}

// The first record is the header; each later one describes a file, with its cells matched to the
// header by position.
std::optional<std::vector<ListedFile>> parseCsv(const std::string& text, const std::string& listName) {
    std::string error;
    const std::optional<std::vector<CsvRecord>> records = readCsvRecords(text, &error);
    if (!records) {
        usageError(listName + ", " + error);
        return std::nullopt;
    }
    if (records->empty()) {
        usageError(listName + " is empty: give a header line naming a file column and KEYs");
        return std::nullopt;
    }
    const std::vector<std::string>& header = records->front().fields;
    // The header's size, one past the last column, stands for "not found yet". A second match
    // finds the variable already changed, so a header of file,SourceFile is refused.
    size_t fileColumn = header.size();
    for (size_t column = 0; column < header.size(); ++column) {
        if (isFileName(header[column]) && fileColumn != header.size()) {
            usageError(listName + ", line 1: two file columns");
            return std::nullopt;
        }
        if (isFileName(header[column])) {
            fileColumn = column;
        }
    }
    if (fileColumn == header.size()) {
        usageError(listName +
                   ", line 1: no file column (a header line of file and KEYs, as in file,album,tracknum)");
        return std::nullopt;
    }
    std::vector<ListedFile> files;
    // Row 0 is the header. A list with a header alone gives an empty vector, which is a success,
    // unlike nullopt.
    for (size_t row = 1; row < records->size(); ++row) {
        const CsvRecord& record = (*records)[row];
        ListedFile file;
        file.where = listName + ", line " + std::to_string(record.line);
        // Equal counts keep the lookups by column below in range, and a stray or missing comma
        // cannot shift values under the wrong key.
        if (record.fields.size() != header.size()) {
            refuse(file.where, std::to_string(record.fields.size()) + " fields where the header has " +
                                   std::to_string(header.size()));
            return std::nullopt;
        }
        file.path = record.fields[fileColumn];
        for (size_t column = 0; column < header.size(); ++column) {
            const std::string& cell = record.fields[column];
            if (column == fileColumn || cell.empty()) {
                continue;  // an empty cell leaves the key as it is
            }
            // Under the header file,album,Remove the row a.m4a,Blue,comment;genre sets album to
            // Blue, then lists comment and genre without a value. Other headings become keys
            // exactly as written.
            if (sameAsciiCase(header[column], kRemoveName)) {
                addRemovals(cell, file);
            } else {
                file.values.push_back({header[column], cell});
            }
        }
        if (!checkListedFile(file)) {
            return std::nullopt;
        }
        files.push_back(std::move(file));
    }
    return files;
}

// A JSON value as the text of KEY=VALUE: numbers in decimal, true and
// false as yes and no, [N, M] as N/M; absent (with the value absent too)
// for null, which removes the key.
bool jsonValueText(const Json& value, std::optional<std::string>& text) {
    if (value.is_null()) {
        text.reset();
    } else if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_boolean()) {
        // The words yes and no are the ones expectTags in tag_check.cpp understands for flag keys.
        text = value.get<bool>() ? "yes" : "no";
    } else if (value.is_number_unsigned()) {
        // Only whole numbers without a sign pass: -1 and 1.5 are of other JSON number types, reach
        // the last branch and are refused.
        text = std::to_string(value.get<uint64_t>());
    } else if (value.is_array() && value.size() == 2 && value[0].is_number_unsigned() &&
               value[1].is_number_unsigned()) {
        // For example, [3, 12] becomes 3/12. Arrays of any other length, or holding anything but
        // unsigned numbers, are refused.
        text = std::to_string(value[0].get<uint64_t>()) + "/" + std::to_string(value[1].get<uint64_t>());
    } else {
        return false;
    }
    return true;
}

bool addJsonValue(const std::string& key, const Json& value, ListedFile& file) {
    std::optional<std::string> text;
    // Null is accepted and leaves text absent, so the entry added below removes the key.
    if (!jsonValueText(value, text)) {
        return refuse(file.where,
                      "the value of '" + key +
                          "' is not text, a number, true or false, [N, M] or null: " + value.dump());
    }
    file.values.push_back({key, text});
    return true;
}

// Lets the "tags" object of an info report serve as input. A name in the table is replaced by its
// key, so albumArtist is written as album_artist; a name with a null key is skipped; a name not in
// the table is taken as a key itself.
bool addInfoTags(const Json& tags, ListedFile& file) {
    if (!tags.is_object()) {
        return refuse(file.where, "\"tags\" is not an object");
    }
    for (const auto& [name, value] : tags.items()) {
        const InfoTagKey* known = nullptr;
        for (const InfoTagKey& tag : kInfoTagKeys) {
            // Goes through the whole table and keeps the match; the names in it are distinct, so
            // at most one entry fits.
            known = name == tag.infoName ? &tag : known;
        }
        if (known != nullptr && known->key == nullptr) {
            continue;
        }
        // The translation applies only inside "tags". The same name placed directly in the entry
        // is passed on unchanged by addJsonMember.
        if (!addJsonValue(known != nullptr ? known->key : name, value, file)) {
            return false;
        }
    }
    return true;
}

// Sorts one member of an entry by its name: removals, the tags object, views to ignore, or else a
// key with its value. The names are compared exactly here, whereas the CSV header ignores case.
bool addJsonMember(const std::string& name, const Json& value, ListedFile& file) {
    if (name == kRemoveName) {
        // A string is split at semicolons like a CSV cell. In an array each element is one key,
        // neither split nor trimmed.
        if (value.is_string()) {
            return addRemovals(value.get<std::string>(), file);
        }
        if (value.is_array()) {
            for (const Json& key : value) {
                if (!key.is_string()) {
                    return refuse(file.where, "\"remove\" lists a KEY that is not text: " + key.dump());
                }
                file.values.push_back({key.get<std::string>(), std::nullopt});
            }
            return true;
        }
        return refuse(file.where, "\"remove\" is not a list of KEYs");
    }
    if (name == "tags") {
        return addInfoTags(value, file);
    }
    for (const char* view : kInfoViews) {
        if (name == view) {
            // Skipping a view counts as success, so an unedited info report can be given as a
            // list.
            return true;
        }
    }
    return addJsonValue(name, value, file);
}

std::optional<ListedFile> jsonEntry(const Json& entry, const std::string& where) {
    ListedFile file;
    file.where = where;
    if (!entry.is_object()) {
        refuse(where, "not an object with \"file\" and KEYs");
        return std::nullopt;
    }
    const auto path = entry.find("file");
    if (path == entry.end() || !path->is_string()) {
        refuse(where, "no \"file\" (the path of the file to tag, as text)");
        return std::nullopt;
    }
    file.path = path->get<std::string>();
    // Json keeps an object's members sorted by name, so the values are added in that order and not
    // as they stand in the text.
    for (const auto& [name, value] : entry.items()) {
        if (name != "file" && !addJsonMember(name, value, file)) {
            return std::nullopt;
        }
    }
    if (!checkListedFile(file)) {
        return std::nullopt;
    }
    return file;
}

// A list of entries, or entries one after the other (--jsonl, or jq's
// output of .[]).
std::optional<std::vector<ListedFile>> parseJson(const std::string& text, const std::string& listName,
                                                 bool isList) {
    // The entries are gathered first and interpreted after the try block, so an error in the JSON
    // syntax is reported before any entry is looked at.
    std::vector<Json> entries;
    try {
        if (isList) {
            const Json list = Json::parse(text);
            entries.assign(list.begin(), list.end());
        } else {
            std::istringstream in(text);
            // Skipping white space before the test keeps a final newline from starting another
            // read, which would fail as incomplete JSON. Each pass reads one value, so two objects
            // on two lines give two entries.
            while ((in >> std::ws).peek() != std::char_traits<char>::eof()) {
                entries.emplace_back();
                in >> entries.back();
            }
        }
    } catch (const Json::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the name.
        const std::string what = error.what();
        const size_t name = what.find("] ");
        // The 2 steps over the bracket and the space. If the message has no such prefix it is
        // shown whole.
        usageError(listName + " is not JSON: " + (name == std::string::npos ? what : what.substr(name + 2)));
        return std::nullopt;
    }
    std::vector<ListedFile> files;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries are counted from 1 in messages, so the first is "entry 1".
        std::optional<ListedFile> file = jsonEntry(entries[i], listName + ", entry " + std::to_string(i + 1));
        if (!file) {
            return std::nullopt;
        }
        files.push_back(std::move(*file));
    }
    return files;
}

}  // namespace

std::optional<std::vector<ListedFile>> parseTagList(const std::string& text, const std::string& listName) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // The npos test also guards the indexing. An opening bracket means one JSON list and a brace a
    // run of objects; all other text, blank text included, goes to the CSV parser. A CSV header
    // therefore cannot begin with either character.
    if (first != std::string::npos && (text[first] == '[' || text[first] == '{')) {
        return parseJson(text, listName, text[first] == '[');
    }
    return parseCsv(text, listName);
}

}  // namespace zel::tool
