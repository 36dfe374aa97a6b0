/*
 * Prints a reference table of the keys the tool knows, as aligned text or as JSON. runKeys first
 * checks its arguments and settles the form, then gathers one KeyLine for each key, and only then
 * prints, because the text form must measure every row before it can align the first. Both
 * printers read the same rows, so a new row shows up in both.
 */
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "item_keys.h"
#include "json_listing.h"
#include "value_rules.h"

namespace zel::tool {
namespace {

// The form of a value of a key the exports do not take, as the tag
// command reads it.
std::string itemForm(const zelmp4_key_info& key) {
    const std::string name = key.name;
    switch (key.form) {
        case ZELMP4_FORM_FLAG:
            return "yes or no";
        case ZELMP4_FORM_INTEGER:
            if (name == "media_kind") {
                return "music, audiobook, podcast, movie, tvshow, musicvideo, ringtone, booklet, or 0 to 255";
            }
            if (name == "rating") {
                return "none, clean, explicit, or 0 to 255";
            }
            // The range comes from the key's own maximum: a maximum of 255 reads "N (0 to 255)".
            return "N (0 to " + std::to_string(key.maximum) + ")";
        default:
            return textTakesFile(key) ? "any text, or @FILE for the text of a file (@@ for a leading @)"
                                      : "any text";
    }
}

struct KeyLine {
    std::string key;
    std::string codes;
    std::string aliases;
    std::string form;
};

void printLines(const std::vector<KeyLine>& lines) {
    size_t keyWidth = 0;
    size_t codeWidth = 0;
    for (const KeyLine& line : lines) {
        keyWidth = std::max(keyWidth, line.key.size());
        // Display width: © is two bytes of UTF-8 in one column.
        size_t columns = 0;
        for (const unsigned char c : line.codes) {
            // Counts the bytes that begin a character: in UTF-8 a continuation byte has the top
            // bits 10. The code ©nam is five bytes but counts as four columns.
            columns += (c & 0xC0) != 0x80;
        }
        codeWidth = std::max(codeWidth, columns);
    }
    for (const KeyLine& line : lines) {
        size_t columns = 0;
        for (const unsigned char c : line.codes) {
            columns += (c & 0xC0) != 0x80;
        }
        // The padding is made by hand because std::setw would count bytes and push a row with ©
        // out of line. The widest cell is followed by two spaces, so no subtraction here goes
        // below zero.
        std::cout << line.key << std::string(keyWidth + 2 - line.key.size(), ' ') << line.codes
                  << std::string(codeWidth + 2 - columns, ' ') << line.form;
        if (!line.aliases.empty()) {
            std::cout << "  (also " << line.aliases << ")";
        }
        std::cout << '\n';
    }
}

// Words separated by spaces, as a list.
nlohmann::ordered_json wordsToJson(const std::string& words) {
    // Starts as an array, not as a default value, which is null: a key without aliases then gives
    // [] and a script can loop over it.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        list.push_back(word);
    }
    return list;
}

void printJson(const std::vector<KeyLine>& lines, JsonForm form) {
    JsonListing listing(form);
    for (const KeyLine& line : lines) {
        // Each inner pair begins with a string, so the JSON library reads the braces as an object,
        // and ordered_json keeps the members in this order.
        listing.add({{"key", line.key},
                     {"codes", wordsToJson(line.codes)},
                     {"form", line.form},
                     {"aliases", wordsToJson(line.aliases)}});
    }
}

}  // namespace

int runKeys(const Arguments& arguments) {
    const std::optional<std::vector<Token>> tokens =
        scanArguments(arguments, {kJsonOption, kJsonLinesOption});
    if (!tokens || refuseEditOptions()) {
        return kExitUsage;
    }
    bool listAsked = false, linesAsked = false;
    for (const Token& token : *tokens) {
        if (token.option.empty()) {
            // A token with an empty option is an operand, and this command takes none.
            return usageError("keys takes no FILE or other operand");
        }
        listAsked |= token.option == kJsonOption.name;
        linesAsked |= token.option == kJsonLinesOption.name;
    }
    const std::optional<JsonForm> form = jsonFormOf(listAsked, linesAsked);
    if (!form) {
        return kExitUsage;
    }
    // One line a key: the key, its item codes (each also a KEY), the form of
    // its value and the aliases it is also known by.
    std::vector<KeyLine> lines;
    for (const zelmp4_key_info& key : allKeys()) {
        // The flag exports_key picks which function describes the value; itemForm covers just the
        // keys without it.
        lines.push_back(
            {key.name, key.item_codes, key.aliases, key.exports_key ? valueForm(key) : itemForm(key)});
    }
    // The freeform pattern stands for any number of names, so it is added by hand as the last row,
    // after the keys of the table.
    lines.push_back({"----:MEAN:NAME", "----", "", "UTF-8 text; given again, a further value of the item"});
    if (*form == JsonForm::none) {
        printLines(lines);
    } else {
        printJson(lines, *form);
    }
    return kExitOk;
}

}  // namespace zel::tool
