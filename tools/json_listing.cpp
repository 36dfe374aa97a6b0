/*
 * Writes JSON entries to standard output as they arrive, holding none of them back. The flag
 * empty_ tells add whether to open the bracket or write a comma, and the destructor closes
 * whatever add has begun.
 */
#include "json_listing.h"

#include <iostream>
#include <sstream>
#include <string>

#include "json_text.h"

namespace zel::tool {

std::optional<JsonForm> jsonFormOf(bool listAsked, bool linesAsked) {
    if (listAsked && linesAsked) {
        usageError("give one of --json and --jsonl");
        return std::nullopt;
    }
    return listAsked ? JsonForm::list : linesAsked ? JsonForm::lines : JsonForm::none;
}

std::optional<JsonForm> jsonFormOf(const FileArguments& arguments) {
    return jsonFormOf(arguments.has(kJsonOption.name), arguments.has(kJsonLinesOption.name));
}

void JsonListing::add(const nlohmann::ordered_json& entry) {
    if (form_ == JsonForm::lines) {
        std::cout << dumpJson(entry, -1) << '\n';
        return;
    }
    if (form_ != JsonForm::list) {
        return;
    }
    // As list.dump(2) would print it: each line indented by two spaces.
    std::istringstream lines(dumpJson(entry));
    // An entry's last line is left without a newline, so that the next call can put a comma right
    // after it.
    std::cout << (empty_ ? "[\n" : ",\n");
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
        std::cout << (first ? "" : "\n") << "  " << line;
    }
    empty_ = false;
}

JsonListing::~JsonListing() {
    if (form_ == JsonForm::list) {
        // A list with no entry still prints [], which is valid JSON.
        std::cout << (empty_ ? "[]\n" : "\n]\n");
    }
}

}  // namespace zel::tool
