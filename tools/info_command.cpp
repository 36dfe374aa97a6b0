#include <iostream>

#include "commands.h"
#include "file_arguments.h"
#include "file_report.h"
#include "read_failure.h"
#include "report_json.h"
#include "report_text.h"
#include "utf8_text.h"

namespace zel::tool {

// One FILE gives its report; several give a list of reports, each with its
// "file" (JSON) or under a line naming it (text). A file that cannot be read
// is reported on stderr, and in a JSON list as {"file", "error"} in its place.
int runInfo(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments, {{"--json", false}}, true);
    if (!parsed) {
        return kExitUsage;
    }
    const bool json = parsed->has("--json");
    const bool many = parsed->paths.size() > 1;
    int status = kExitOk;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& path : parsed->paths) {
        const std::optional<FileReport> report = readFileReport(path.c_str());
        if (!report) {
            status = unreadableFailure(path);
            if (json && many) {
                list.push_back({{"file", toValidUtf8(path)}, {"error", describeUnreadable(path)}});
            }
            continue;
        }
        if (json && many) {
            nlohmann::ordered_json entry = {{"file", toValidUtf8(path)}};
            entry.update(reportToJson(*report));
            list.push_back(std::move(entry));
        } else if (json) {
            std::cout << reportToJson(*report).dump(2) << '\n';
        } else {
            if (many) {
                std::cout << "file: " << path << '\n';
            }
            printReport(*report, std::cout);
        }
    }
    if (json && many) {
        std::cout << list.dump(2) << '\n';
    }
    return status;
}

}  // namespace zel::tool
