/*
 * Turns the words of a tag command line into one TagRequest, or reports a usage error and gives
 * nothing. The parser walks the scanned tokens in order and hands each to a helper, which checks
 * it and adds it to the list of the request it belongs to. Rules that need the whole command line,
 * such as a list given together with files, are checked after the last token. Three helpers are
 * also offered singly, for KEY=VALUE, --remove and chapter texts that come from elsewhere.
 */
#include "tag_request.h"

#include <sys/stat.h>
#include <cctype>

#include "command_line.h"
#include "host_system.h"
#include "item_edit.h"
#include "item_keys.h"
#include "time_text.h"
#include "value_rules.h"

namespace zel::tool {
namespace {

// Compared without its closing NUL, hence the "sizeof - 1" where it is used: five characters.
constexpr char kFreeformPrefix[] = "----:";

// Only a "/" before the first "=" makes the operand a path. "name=AC/DC" has "=" at 4 and "/" at
// 7, so it is a value; "./a=b.m4a" has "/" at 1 and "=" at 3, so it is a file. Without a "/", find
// gives npos, which is larger than every position, and the test holds.
bool isKeyValue(const std::string& operand) {
    const size_t equals = operand.find('=');
    return equals != std::string::npos && operand.find('/') > equals;
}

// A key, alias or code; absent after a usage error naming the nearest one.
std::optional<zelmp4_key_info> knownKey(const std::string& name) {
    if (std::optional<zelmp4_key_info> resolved = resolveKey(name)) {
        return resolved;
    }
    // The second lookup is made only for the message it leaves in error; its result is dropped.
    std::string error;
    findWritableKey(name, &error);
    usageError(error);
    return std::nullopt;
}

// equals is the position of the first "=", so the item name cannot hold one but the value can:
// "----:a:b=c=d" names "----:a:b" and gives it "c=d".
bool addFreeformValue(const std::string& argument, size_t equals, TagRequest& request) {
    const std::optional<ItemName> item = parseItemName(argument.substr(0, equals));
    if (!item || !item->isFreeform()) {
        usageError("'" + argument.substr(0, equals) + "' is not ----:MEAN:NAME");
        return false;
    }
    std::string error;
    std::optional<ItemEdit> edit = makeFreeformEdit(*item, argument, argument.substr(equals + 1), &error);
    if (!edit) {
        usageError(error);
        return false;
    }
    request.itemEdits.push_back(std::move(*edit));
    return true;
}

// A second first cover would silently replace the first one given.
bool addFirstCover(const std::string& image, TagRequest& request) {
    if (request.firstCover() != nullptr) {
        usageError("the first cover is given twice ('" + *request.firstCover() + "', '" + image +
                   "'): --cover sets the first cover, --add-cover IMAGE adds each further one");
        return false;
    }
    // The empty key is what marks a cover among the edits: firstCover() looks for it, and
    // writesKey() never matches it.
    request.edits.push_back({"", image});
    return true;
}

// "year=2020 Remaster.m4a" from a glob: a file, or a tag that would write
// a wrong year into every other file. Only "--" or "./" says which.
bool isAmbiguousOperand(const std::string& operand) {
    // The file system is asked only about operands that read as KEY=VALUE; any other is a file
    // name whether it exists or not.
    struct stat info {};
    return isKeyValue(operand) && statPath(operand, info) == 0;
}

// One source a run: a second would silently replace what the first gives.
bool setSource(const Token& option, std::string& source) {
    // An empty string stands for "not given yet", so the same test serves all three source
    // options.
    if (!source.empty()) {
        usageError(option.option + " is given twice ('" + source + "', '" + option.value +
                   "'): copy from one source a run");
        return false;
    }
    source = option.value;
    return true;
}

// The argument must contain "=". Without one, equals + 1 wraps round to 0 and the whole text would
// be taken as both key and value.
bool addKeyValue(const std::string& argument, TagRequest& request) {
    const size_t equals = argument.find('=');
    // Tested before the key lookup, since a freeform name is not looked up as a key.
    if (argument.compare(0, sizeof kFreeformPrefix - 1, kFreeformPrefix) == 0) {
        return addFreeformValue(argument, equals, request);
    }
    const std::string value = argument.substr(equals + 1);
    const std::optional<zelmp4_key_info> key = knownKey(argument.substr(0, equals));
    if (!key) {
        return false;
    }
    // Keys the exports do not take become item edits, already turned into bytes, and are written
    // after the plain edits in the same save.
    if (!key->exports_key) {
        std::string error;
        std::optional<ItemEdit> edit = makeItemEdit(*key, argument, value, &error);
        if (!edit) {
            usageError(error);
            return false;
        }
        request.itemEdits.push_back(std::move(*edit));
        return true;
    }
    if (const std::optional<std::string> fault = checkTagValue(*key, value)) {
        usageError(*fault);
        return false;
    }
    // Through the exports a cover value is taken as the image bytes
    // themselves; on a command line it can only mean an image file.
    if (key->form == ZELMP4_FORM_COVER) {
        // "cover=a.jpg" and "--cover a.jpg" meet here in the same check, so giving both counts as
        // a first cover given twice.
        return addFirstCover(value, request);
    }
    // The table's spelling is stored, not the user's, because writesKey() compares exactly. A key
    // given twice is kept twice, in order.
    request.edits.push_back({key->name, value});
    return true;
}

// The key that text begins (ASCII case ignored) and is not all of: "temp"
// for tempo. No item code is the start of a key, so such a code is a
// shortened key, which would remove nothing.
const char* keyBegunBy(const std::string& text) {
    for (const zelmp4_key_info& key : allKeys()) {
        const std::string spelled = key.name;
        if (!key.exports_key) {
            continue;
        }
        // Only a longer key can be begun by the text; one of equal length would be the key itself.
        if (spelled.size() <= text.size()) {
            continue;
        }
        bool begins = true;
        for (size_t i = 0; i < text.size() && begins; ++i) {
            // Only the text is lowered, so this relies on the table spelling its keys in lower
            // case.
            begins = std::tolower(static_cast<unsigned char>(text[i])) == spelled[i];
        }
        if (begins) {
            return key.name;
        }
    }
    return nullptr;
}

// A key, alias or known code first; then any code or freeform name.
bool addRemoval(const std::string& name, TagRequest& request) {
    const std::optional<zelmp4_key_info> resolved = resolveKey(name);
    if (resolved && !resolved->exports_key) {
        ItemName item;
        item.code = codeBytesOf(resolved->item_key);
        item.given = name;
        request.itemRemovals.push_back(std::move(item));
        return true;
    }
    std::string keyError;
    // A key that resolved is used as it is; otherwise keyError is kept for the case that the name
    // is no item name either.
    const std::optional<zelmp4_key_info> key = resolved ? resolved : findWritableKey(name, &keyError);
    if (!key) {
        std::optional<ItemName> item = parseItemName(name);
        if (item && !item->isFreeform()) {
            // "temp" has four characters and so could pass for an item code; being the start of
            // "tempo", it is refused with that hint.
            if (const char* key = keyBegunBy(name)) {
                usageError("'" + name + "' is not an accepted key; did you mean " + key + "?");
                return false;
            }
        }
        if (!item) {
            usageError(keyError +
                       " (--remove also takes a four-character item code or a freeform MEAN:NAME)");
            return false;
        }
        // The code sets the same flag as the cover key and --remove-covers, so whatever checks for
        // removed covers has one place to look.
        if (item->code == "covr") {
            request.removeCovers = true;
        } else {
            request.itemRemovals.push_back(std::move(*item));
        }
        return true;
    }
    if (key->form == ZELMP4_FORM_COVER) {
        request.removeCovers = true;
    } else {
        request.removals.push_back(key->name);
    }
    return true;
}

}  // namespace

// On false the request is unchanged: every check comes before the value is added.
bool addKeyValueArgument(const std::string& argument, TagRequest& request) {
    return addKeyValue(argument, request);
}

bool addRemovalArgument(const std::string& name, TagRequest& request) {
    return addRemoval(name, request);
}

std::optional<ChapterEdit> parseChapterArgument(const std::string& argument) {
    // The first "=" ends the start, so a title may hold more of them: "0:01:30=A=B" gives 90000 ms
    // and the title "A=B".
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        usageError("'" + argument + "' is not START=TITLE");
        return std::nullopt;
    }
    ChapterEdit chapter;
    chapter.given = argument.substr(0, equals);
    chapter.title = argument.substr(equals + 1);
    const std::optional<uint32_t> start = parseChapterStart(chapter.given);
    if (!start) {
        usageError(
            "chapter start '" + chapter.given +
            "' is not h:m:s, h:m:s.f (a decimal fraction of 1 to 3 digits) or h:m:s:mmm (a count of ms)");
        return std::nullopt;
    }
    if (chapter.title.empty()) {
        usageError("chapter at '" + chapter.given + "' has no title");
        return std::nullopt;
    }
    chapter.startMs = *start;
    return chapter;
}

std::optional<TagRequest> parseTagRequest(const Arguments& arguments) {
    const std::optional<std::vector<Token>> tokens = scanArguments(arguments, {{"--cover", true},
                                                                               {"--add-cover", true},
                                                                               {"--chapter", true},
                                                                               {"--remove", true},
                                                                               {"--remove-all", false},
                                                                               {"--remove-covers", false},
                                                                               {"--tags-from", true},
                                                                               {"--chapters-from", true},
                                                                               {"--from-list", true}});
    if (!tokens) {
        return std::nullopt;
    }
    TagRequest request;
    for (const Token& token : *tokens) {
        bool ok = true;
        if (token.option == "--cover") {
            ok = addFirstCover(token.value, request);
        } else if (token.option == "--add-cover") {
            request.addedCovers.push_back(token.value);
        } else if (token.option == "--chapter") {
            const std::optional<ChapterEdit> chapter = parseChapterArgument(token.value);
            ok = chapter.has_value();
            if (chapter) {
                request.chapters.push_back(*chapter);
            }
        } else if (token.option == "--remove") {
            ok = addRemoval(token.value, request);
        } else if (token.option == "--remove-all") {
            request.removeAll = true;
        } else if (token.option == "--remove-covers") {
            request.removeCovers = true;
        } else if (token.option == "--tags-from") {
            ok = setSource(token, request.tagsFrom);
        } else if (token.option == "--chapters-from") {
            ok = setSource(token, request.chaptersFrom);
        } else if (token.option == "--from-list") {
            // Operands end up here once no option has matched. After "--" each is a file, even one
            // with "=", which is why the clash test below is reached only by operands before it.
            ok = setSource(token, request.fromList);
        } else if (token.afterOptions || !isKeyValue(token.value)) {
            if (token.value.empty()) {
                usageError("an empty FILE name");
                return std::nullopt;
            }
            request.paths.push_back(token.value);
        } else if (isAmbiguousOperand(token.value)) {
            usageError("'" + token.value +
                       "' is a file and reads as KEY=VALUE: put the files after --, or write ./" +
                       token.value);
            return std::nullopt;
        } else {
            ok = addKeyValue(token.value, request);
        }
        // The helper has already reported the fault; the half-filled request is dropped.
        if (!ok) {
            return std::nullopt;
        }
    }
    // Checked after the loop because --from-list may come later on the command line than the file
    // it clashes with.
    if (!request.fromList.empty() && !request.paths.empty()) {
        usageError("'" + request.paths.front() +
                   "' is a FILE, and --from-list names the files: give only KEY=VALUE");
        return std::nullopt;
    }
    // Returns ahead of the two checks below: no FILE is expected here, and a list can bring all
    // the values itself.
    if (!request.fromList.empty()) {
        return request;  // the list says what to do
    }
    if (request.paths.empty()) {
        usageError("no FILE given");
        return std::nullopt;
    }
    // --tags-from or --chapters-from alone is enough to do: hasWrites() goes by the source being
    // named, as nothing has been copied from it yet.
    if (!request.hasLayerEdits() && !request.hasWrites()) {
        usageError(
            "nothing to do: give KEY=VALUE, --cover, --add-cover, --chapter, --remove, --remove-all or "
            "--remove-covers");
        return std::nullopt;
    }
    return request;
}

}  // namespace zel::tool
