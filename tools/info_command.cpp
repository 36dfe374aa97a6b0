#include <algorithm>
#include <iostream>
#include <sstream>

#include "command_line.h"
#include "commands.h"
#include "file_arguments.h"
#include "file_report.h"
#include "json_text.h"
#include "read_failure.h"
#include "report_json.h"
#include "report_text.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// The entry of one file in the JSON list, as list.dump(2) would print it:
// each line indented by two more spaces, after a comma for every entry but
// the first. Printed entry by entry, the list can be made by several jobs.
void printListEntry(const nlohmann::ordered_json& entry, bool first) {
    std::istringstream lines(dumpJson(entry));
    std::string line;
    std::cout << (first ? "" : ",\n");
    for (bool start = true; std::getline(lines, line); start = false) {
        std::cout << (start ? "" : "\n") << "  " << line;
    }
}

// The report of the index-th FILE: alone, in the JSON list, or under a line
// naming it; the exit status of that file.
int reportFile(const std::vector<std::string>& paths, size_t index, bool json) {
    const std::string& path = paths[index];
    const bool many = paths.size() > 1;
    const std::optional<FileReport> report = readFileReport(path.c_str());
    if (!report) {
        const int status = unreadableFailure(path);
        if (json && many) {
            printListEntry({{"file", toValidUtf8(path)}, {"error", describeUnreadable(path)}}, index == 0);
        }
        return status;
    }
    if (json && many) {
        nlohmann::ordered_json entry = {{"file", toValidUtf8(path)}};
        entry.update(reportToJson(*report));
        printListEntry(entry, index == 0);
    } else if (json) {
        std::cout << dumpJson(reportToJson(*report)) << '\n';
    } else {
        if (many) {
            std::cout << "file: " << toShownText(path) << '\n';
        }
        printReport(*report, std::cout);
    }
    return kExitOk;
}

}  // namespace

// One FILE gives its report; several give a list of reports, each with its
// "file" (JSON) or under a line naming it (text). A file that cannot be read
// is reported on stderr, and in a JSON list as {"file", "error"} in its place.
// One file after the other: a reading is cheaper than a process of its own.
int runInfo(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments, {{"--json", false}}, true);
    if (!parsed || refuseJobs()) {
        return kExitUsage;
    }
    const bool json = parsed->has("--json");
    const std::vector<std::string>& paths = parsed->paths;
    if (json && paths.size() > 1) {
        std::cout << "[\n";
    }
    int status = kExitOk;
    for (size_t i = 0; i < paths.size(); ++i) {
        status = std::max(status, reportFile(paths, i, json));
    }
    if (json && paths.size() > 1) {
        std::cout << "\n]\n";
    }
    return status;
}

}  // namespace zel::tool
