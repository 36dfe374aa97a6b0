/*
 * Splits a command's arguments into option and operand tokens, and keeps the options common to all
 * commands as settings for the whole process. scanArguments stores those settings as it meets them
 * and gives them no token, so the accessors hold the user's choice only after it has run. Settings
 * met before a usage error stay set. isCommonOption recognises the same options without storing
 * anything.
 */
#include "command_line.h"

#include <algorithm>
#include <thread>

namespace zel::tool {
namespace {

Verbosity gVerbosity = Verbosity::normal;
bool gDryRun = false;
unsigned gJobs = 1;
// Kept apart from gJobs because "-j 1" leaves that at its starting value, yet still counts as
// given.
bool gJobsGiven = false;

// At most four digits, so stoi on accepted text cannot overflow. Zero passes here and is refused
// by scanArguments.
bool isCount(const std::string& text) {
    return !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
}

unsigned defaultJobs() {
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and
    // turns 16 into 8.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, kMaxDefaultJobs);
}

}  // namespace

// Writes *takesNext on each call, so it must not be null. "-j 4" takes the next argument, "-j4"
// does not, and "-j song.m4a" leaves the file name alone.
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
            // A lone "-" lands here too, being shorter than two characters, so it can stand for a
            // standard stream.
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
            // -j N, -jN, or -j alone.
            std::string count = argument.substr(2);
            // The next argument is consumed only if it is a count, so a file named "12" right
            // after -j is read as the number.
            if (count.empty() && i + 1 < arguments.size() && isCount(arguments[i + 1])) {
                count = arguments[++i];
            }
            // isCount is tested before stoi, which would throw on text such as "x".
            if (!count.empty() && (!isCount(count) || std::stoi(count) == 0)) {
                usageError("-j takes a number of files to edit at once, above 0, not '" + count + "'");
                return std::nullopt;
            }
            gJobs = count.empty() ? defaultJobs() : static_cast<unsigned>(std::stoi(count));
            gJobsGiven = true;
        } else {
            // --option=value is --option value.
            const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
            // Only the first "=" splits: "--every=5m" gives "--every" and "5m", and any later "="
            // stays in the value. Without one, equals is npos and the name is the whole argument.
            const std::string name = argument.substr(0, equals);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& option : options) {
                if (name == option.name) {
                    spec = &option;
                }
            }
            if (spec == nullptr) {
                usageError("unknown option '" + name + "'");
                return std::nullopt;
            }
            if (!spec->takesValue && equals != std::string::npos) {
                usageError(name + " takes no value");
                return std::nullopt;
            }
            if (!spec->takesValue) {
                tokens.push_back({name, ""});
            } else if (equals != std::string::npos) {
                tokens.push_back({name, argument.substr(equals + 1)});
            } else if (i + 1 == arguments.size()) {
                usageError(argument + " needs a value");
                return std::nullopt;
            } else {
                // The next argument is taken whatever it looks like, so "--export -" works, and
                // "--export --force" makes "--force" the value.
                tokens.push_back({name, arguments[++i]});
            }
        }
    }
    return tokens;
}

}  // namespace zel::tool
