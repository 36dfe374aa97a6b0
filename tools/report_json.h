// The JSON form of a file report: an interface scripts depend on, so its
// names and shapes stay fixed. Absent values are null.
#pragma once

#include "file_report.h"

#include <nlohmann/json.hpp>

namespace zel::tool {

nlohmann::ordered_json reportToJson(const FileReport& report);

// One chapter, as both info and chapters show it; times in ms.
nlohmann::ordered_json chapterToJson(const std::string& title, uint64_t start, uint64_t duration);

}  // namespace zel::tool
