// JSON as the tool prints it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zel::tool {

// json.dump(indent), with DEL and the C1 controls (U+0080 to U+009F), which
// the dump leaves as they stand, escaped as \u007f and \u0080 to \u009f as
// the dump escapes the C0 controls: no control character of a file's text
// reaches a terminal, and the text a JSON reader gets is the same.
std::string dumpJson(const nlohmann::ordered_json& json, int indent = 2);

}  // namespace zel::tool
