// The JSON a command prints: one entry a FILE, each with its "file", in the
// same shape for one FILE as for many, so that a script needs no case for a
// glob that matches one file. --json prints a list of the entries, --jsonl
// one entry a line.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "file_arguments.h"

namespace zel::tool {

enum class JsonForm { none, list, lines };

// The options that choose the form, for a command's option table.
inline const OptionSpec kJsonOption{"--json", false};
inline const OptionSpec kJsonLinesOption{"--jsonl", false};

// The form the options ask for; absent after a usage error (both given).
std::optional<JsonForm> jsonFormOf(bool listAsked, bool linesAsked);
std::optional<JsonForm> jsonFormOf(const FileArguments& arguments);

// Prints the entries as they come, so that a long run shows its first files
// at once; the list is closed when the listing ends.
class JsonListing {
public:
    explicit JsonListing(JsonForm form) : form_(form) {}
    ~JsonListing();
    JsonListing(const JsonListing&) = delete;
    JsonListing& operator=(const JsonListing&) = delete;

    void add(const nlohmann::ordered_json& entry);

private:
    JsonForm form_;
    bool empty_ = true;
};

}  // namespace zel::tool
