#include <algorithm>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "file_arguments.h"
#include "file_report.h"
#include "json_listing.h"
#include "read_failure.h"
#include "report_json.h"
#include "report_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// The report of the index-th FILE: in the JSON listing, or as text (under a
// line naming it when there are several); the exit status of that file.
int reportFile(const std::vector<std::string>& paths, size_t index, JsonListing* json) {
    const std::string& path = paths[index];
    const std::optional<FileReport> report = readFileReport(path.c_str());
    if (!report) {
        const int status = unreadableFailure(path);
        if (json != nullptr) {
            json->add({{"file", toValidUtf8(path)}, {"error", describeUnreadable(path)}});
        }
        return status;
    }
    if (json != nullptr) {
        nlohmann::ordered_json entry = {{"file", toValidUtf8(path)}};
        entry.update(reportToJson(*report));
        json->add(entry);
        return kExitOk;
    }
    if (paths.size() > 1) {
        std::cout << "file: " << toShownText(path) << '\n';
    }
    printReport(*report, std::cout);
    return kExitOk;
}

}  // namespace

// Each FILE's report in turn: as text, or as one JSON entry with its "file"
// (a file that cannot be read is reported on stderr, and as {"file",
// "error"} in its place). One file after the other: a reading is cheaper
// than a process of its own.
int runInfo(const Arguments& arguments) {
    const std::optional<FileArguments> parsed =
        parseFileArguments(arguments, {kJsonOption, kJsonLinesOption}, true);
    if (!parsed || refuseJobs()) {
        return kExitUsage;
    }
    const std::optional<JsonForm> form = jsonFormOf(*parsed);
    if (!form) {
        return kExitUsage;
    }
    JsonListing listing(*form);
    int status = kExitOk;
    for (size_t i = 0; i < parsed->paths.size(); ++i) {
        status = std::max(status, reportFile(parsed->paths, i, *form == JsonForm::none ? nullptr : &listing));
    }
    return status;
}

}  // namespace zel::tool
