#include "command_line.h"

#include <algorithm>
#include <thread>

namespace zel::tool {
namespace {

Verbosity gVerbosity = Verbosity::normal;
bool gDryRun = false;
unsigned gJobs = 1;
bool gJobsGiven = false;

bool isCount(const std::string& text) {
    return !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
}

unsigned defaultJobs() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, kMaxDefaultJobs);
}

}  // namespace

bool isCommonOption(const std::string& argument, const std::string* next, bool* takesNext) {
    *takesNext = argument == "-j" && next != nullptr && isCount(*next);
    return argument == "-q" || argument == "--quiet" || argument == "-v" || argument == "--verbose" ||
           argument == "-n" || argument == "--dry-run" || argument == "-j" ||
           (argument.rfind("-j", 0) == 0 && isCount(argument.substr(2)));
}

bool dryRun() {
    return gDryRun;
}

unsigned jobCount() {
    return gJobs;
}

bool refuseJobs() {
    if (gJobsGiven) {
        usageError("-j goes with tag and with chapters --import, --every and --remove, which edit files");
    }
    return gJobsGiven;
}

Verbosity verbosity() {
    return gVerbosity;
}

void setVerbosity(Verbosity level) {
    gVerbosity = level;
}

std::optional<std::vector<Token>> scanArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options) {
    std::vector<Token> tokens;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "----:MEAN:NAME=VALUE" names a freeform item, not an option.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-' || argument.rfind("----:", 0) == 0) {
            tokens.push_back({"", argument, optionsEnded});
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-q" || argument == "--quiet") {
            setVerbosity(Verbosity::quiet);
        } else if (argument == "-v" || argument == "--verbose") {
            setVerbosity(Verbosity::verbose);
        } else if (argument == "-n" || argument == "--dry-run") {
            gDryRun = true;
        } else if (argument.rfind("-j", 0) == 0) {
            // -j N, -jN, or -j alone; N of 0 is taken as 1.
            std::string count = argument.substr(2);
            if (count.empty() && i + 1 < arguments.size() && isCount(arguments[i + 1])) {
                count = arguments[++i];
            }
            if (!count.empty() && !isCount(count)) {
                usageError("-j takes a number of files to edit at once, not '" + count + "'");
                return std::nullopt;
            }
            gJobs = count.empty() ? defaultJobs() : std::max(1, std::stoi(count));
            gJobsGiven = true;
        } else {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& option : options) {
                if (argument == option.name) {
                    spec = &option;
                }
            }
            if (spec == nullptr) {
                usageError("unknown option '" + argument + "'");
                return std::nullopt;
            }
            if (!spec->takesValue) {
                tokens.push_back({argument, ""});
            } else if (i + 1 == arguments.size()) {
                usageError(argument + " needs a value");
                return std::nullopt;
            } else {
                tokens.push_back({argument, arguments[++i]});
            }
        }
    }
    return tokens;
}

}  // namespace zel::tool
