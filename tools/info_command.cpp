#include <iostream>

#include "commands.h"
#include "file_arguments.h"
#include "file_report.h"
#include "report_json.h"
#include "report_text.h"

namespace zel::tool {

int runInfo(const Arguments& arguments) {
    const std::optional<FileArguments> parsed = parseFileArguments(arguments);
    if (!parsed) {
        return kExitUsage;
    }
    const std::optional<FileReport> report = readFileReport(parsed->path.c_str());
    if (!report) {
        return failure("cannot read '" + parsed->path + "' as an MP4 file (missing, unreadable or not MP4)");
    }
    if (parsed->json) {
        std::cout << reportToJson(*report).dump(2) << '\n';
    } else {
        printReport(*report, std::cout);
    }
    return kExitOk;
}

}  // namespace zel::tool
