// Comma-separated values as RFC 4180 writes them (and spreadsheets save
// them): fields between commas, a field in double quotes holding commas,
// line breaks and "" for a quote, records ended by CR LF or LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tool {

struct CsvRecord {
    size_t line = 0;  // where it begins, from 1
    std::vector<std::string> fields;
};

// The records of text in order, a UTF-8 byte order mark at its start left
// out, and blank lines skipped; absent with *error set for a quote that is
// never closed or text after a closing quote ("a"b).
std::optional<std::vector<CsvRecord>> readCsvRecords(std::string_view text, std::string* error);

}  // namespace zel::tool
