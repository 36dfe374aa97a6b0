// The forms a value of one of the exports' keys must have for the tool to
// write it as the exports' editor would. That editor ignores or misreads
// values of other forms (it reads "abc" as no track number, "true" as no
// flag at all, "fast" as tempo 0), so the tool refuses them before
// anything is written.
#pragma once

#include <optional>
#include <string>

#include <zelmp4/zelmp4.h>

namespace zel::tool {

// The exports' key equal to name (ASCII case ignored); absent, after
// describing the fault in *error (with the nearest key or alias), for a
// name that is no such key or whose key writes no item ("track").
std::optional<zelmp4_key_info> findWritableKey(const std::string& name, std::string* error);

// A description of what is wrong with value for the exports' key and the
// form expected; absent when the value is written as meant.
std::optional<std::string> checkTagValue(const zelmp4_key_info& key, const std::string& value);

// The form of value the exports' key takes, for zelmp4 keys.
const char* valueForm(const zelmp4_key_info& key);

}  // namespace zel::tool
