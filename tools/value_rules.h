// The forms a tag value must have for the editor to write it as meant. The
// editor ignores or misreads values of other forms (it reads "abc" as no
// track number, "true" as no flag at all, "fast" as tempo 0), so the tool
// refuses them before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel::tool {

// The row of the editor key equal to name (ASCII case ignored); absent,
// after describing the fault in *error (with the nearest key or alias), for
// a name that is no editor key or whose key writes no item ("track").
std::optional<int32_t> findWritableKey(const std::string& name, std::string* error);

// A description of what is wrong with value for the key of this row and the
// form expected; absent when the editor writes the value as meant.
std::optional<std::string> checkTagValue(int32_t row, const std::string& value);

// The form of value the key of this row takes, for zelmp4 keys; null for a
// key that writes no item.
const char* valueForm(int32_t row);

}  // namespace zel::tool
