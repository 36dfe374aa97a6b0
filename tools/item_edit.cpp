/*
 * Turns KEY=VALUE arguments into the bytes and data type an item will hold, and checks after a
 * save that the file holds them. makeItemEdit and makeFreeformEdit each build one edit or describe
 * a fault; planItems then folds a list of edits into one entry per item. findUnwrittenItem plans
 * the request's own edits and its copied items in that same way, then compares each plan with the
 * payloads read back from the file. Plans hold pointers into the caller's edits, so those vectors
 * must stay alive and unchanged while a plan is in use.
 */
#include "item_edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ascii_case.h"
#include "file_report.h"
#include "input_file.h"
#include "item_data_types.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// The length limit keeps stoull from overflowing: ten digits are enough for 4294967295, the
// largest 32-bit number. Leading zeros count towards the ten. The digit check also refuses the
// signs and leading spaces that stoull would accept.
std::optional<uint64_t> parseNumber(const std::string& text, uint64_t max) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const uint64_t number = std::stoull(text);
    return number <= max ? std::optional<uint64_t>(number) : std::nullopt;
}

// Fills from the last byte backwards: 300 in two bytes becomes 01 2C. Bits above the given width
// are dropped, so the number must be checked against its range beforehand.
std::string bigEndian(uint64_t number, size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        out[bytes - 1 - i] = static_cast<char>(number >> (8 * i) & 0xFF);
    }
    return out;
}

// Text passes when making it valid changes nothing, so bad bytes are refused rather than silently
// replaced.
bool isUtf8(const std::string& text) {
    return toValidUtf8(text) == text;
}

// A number given by the key's name for it or as digits, up to the key's
// largest.
std::optional<uint64_t> keyNumber(const zelmp4_key_info& key, const std::string& value) {
    if (std::optional<int64_t> named = namedValue(key, value)) {
        return static_cast<uint64_t>(*named);
    }
    return parseNumber(value, static_cast<uint64_t>(key.maximum));
}

// The bytes of a number of the key: one for a byte's range, two for 16
// bits, four for 32.
size_t numberWidth(const zelmp4_key_info& key) {
    // The width follows the key's maximum, not the number given: 5 for a key that goes up to 65535
    // is stored as 00 05.
    return key.maximum <= UINT8_MAX ? 1 : key.maximum <= UINT16_MAX ? 2 : 4;
}

// The fault of a number out of the key's form.
std::string numberFault(const zelmp4_key_info& key) {
    const std::string name = key.name;
    if (name == "media_kind") {
        return "expected music, audiobook, podcast, movie, tvshow, musicvideo, ringtone, booklet or a number "
               "0 "
               "to 255";
    }
    if (name == "rating") {
        return "expected none, clean, explicit or a number 0 to 255";
    }
    return "expected a whole number 0 to " + std::to_string(key.maximum);
}

std::optional<uint8_t> flagValue(const std::string& value) {
    if (equalsIgnoringAsciiCase(value, "yes") || value == "1") {
        return 1;
    }
    if (equalsIgnoringAsciiCase(value, "no") || value == "0") {
        return 0;
    }
    return std::nullopt;
}

// The identity by which two edits count as the same item. The user's spelling in `given` is left
// out, so different spellings of one item still match.
std::string ownCode(const ItemName& item) {
    return item.isFreeform() ? item.mean + ":" + item.name : item.code;
}

// Whether an exports' key or an item edit of the request writes the item.
bool writtenAgain(const TagRequest& request, const ItemName& item) {
    for (const ItemEdit& edit : request.itemEdits) {
        if (ownCode(edit.item) == ownCode(item)) {
            return true;
        }
    }
    for (const zelmp4_key_info& key : allKeys()) {
        if (!key.exports_key) {
            continue;
        }
        const bool written =
            key.form == ZELMP4_FORM_COVER ? request.writesCover() : request.writesKey(key.name);
        // One key may stand for several item codes, so the copied item's code is looked up in the
        // key's whole list instead of being compared with a single code.
        if (written && keyWritesCode(key, item.code)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Entries keep the order in which items were first named. An edit marked furtherValue joins the
// values gathered so far; any other edit replaces them all, so of two values for one code the
// second remains.
std::vector<PlannedItem> planItems(const std::vector<ItemEdit>& edits) {
    std::vector<PlannedItem> planned;
    for (const ItemEdit& edit : edits) {
        auto same = std::find_if(planned.begin(), planned.end(),
                                 [&](const PlannedItem& p) { return ownCode(p.item) == ownCode(edit.item); });
        if (same == planned.end()) {
            planned.push_back({edit.item, {&edit}});
        } else if (edit.furtherValue) {
            same->values.push_back(&edit);
        } else {
            same->values = {&edit};
        }
    }
    return planned;
}

std::optional<ItemEdit> makeItemEdit(const zelmp4_key_info& key, const std::string& given,
                                     const std::string& value, std::string* error) {
    ItemEdit edit;
    edit.item.code = codeBytesOf(key.item_key);
    edit.item.given = key.name;
    edit.given = given;
    const std::string prefix = std::string(key.name) + "=" + value + ": ";
    // Refused before the form is looked at, so an empty argument can't be mistaken for a request
    // to remove the item.
    if (value.empty()) {
        *error = prefix + "give a value (--remove " + key.name + " removes the item)";
        return std::nullopt;
    }
    std::optional<uint64_t> number;
    switch (key.form) {
        case ZELMP4_FORM_FLAG:
            number = flagValue(value);
            if (!number) {
                *error = prefix + "expected yes or no";
                return std::nullopt;
            }
            edit.payload = bigEndian(*number, 1);
            edit.dataType = kIntegerType;
            break;
        case ZELMP4_FORM_INTEGER:
            number = keyNumber(key, value);
            if (!number) {
                *error = prefix + numberFault(key);
                return std::nullopt;
            }
            edit.payload = bigEndian(*number, numberWidth(key));
            edit.dataType = kIntegerType;
            break;
        // For a key that takes files, "@words.txt" stores the text of words.txt and "@@home"
        // stores "@home". For other text keys "@home" is stored unchanged.
        default:
            // "@@..." stands for text that begins with "@".
            if (textTakesFile(key) && value[0] == '@' && value.compare(0, 2, "@@") != 0) {
                const std::string path = value.substr(1);
                std::string fileError;
                const std::optional<std::string> text = readInputFile(path, kMaxTextInputBytes, &fileError);
                if (!text) {
                    *error = prefix + "cannot read '" + path + "': " + fileError;
                    return std::nullopt;
                }
                edit.payload = *text;
            } else {
                edit.payload = textTakesFile(key) && value[0] == '@' ? value.substr(1) : value;
            }
            edit.dataType = kUtf8Type;
            break;
    }
    // Covers text from the argument and from a file alike. A file in another encoding is refused,
    // not converted.
    if (edit.dataType == kUtf8Type && !isUtf8(edit.payload)) {
        *error = prefix + "the text is not UTF-8";
        return std::nullopt;
    }
    return edit;
}

std::optional<ItemEdit> makeFreeformEdit(const ItemName& item, const std::string& given,
                                         const std::string& value, std::string* error) {
    if (!isUtf8(value) || !isUtf8(item.mean) || !isUtf8(item.name)) {
        *error = given + ": the text is not UTF-8";
        return std::nullopt;
    }
    ItemEdit edit;
    edit.item = item;
    edit.given = given;
    edit.payload = value;
    edit.dataType = kUtf8Type;
    // Makes planItems collect repeated values of one freeform name side by side, where a repeated
    // code would keep its last value.
    edit.furtherValue = true;
    return edit;
}

// The result is text for a message: usually the item as the user gave it, but a plain reason when
// the file can't be reopened.
std::optional<std::string> findUnwrittenItem(const TagRequest& request, const std::string& path) {
    if (request.itemEdits.empty() && request.copiedItems.empty()) {
        return std::nullopt;
    }
    const std::optional<FileReport> report = readFileReport(path.c_str());
    if (!report) {
        return std::string("the file no longer opens");
    }
    if (!report->items) {
        return std::nullopt;
    }
    std::vector<PlannedItem> planned = planItems(request.itemEdits);
    // A copied item stands as copied unless the command line set it again.
    for (PlannedItem& copied : planItems(request.copiedItems)) {
        if (!writtenAgain(request, copied.item)) {
            planned.push_back(std::move(copied));
        }
    }
    for (const PlannedItem& item : planned) {
        std::vector<std::string> held;
        for (const ItemReport& value : *report->items) {
            if (item.item.names(value.code, value.name)) {
                held.push_back(value.payload);
            }
        }
        std::vector<std::string> wanted;
        for (const ItemEdit* edit : item.values) {
            wanted.push_back(edit->payload);
        }
        // Count and order matter as well as content: a value left over in the file is a mismatch
        // just as a lost one is. Data types are not compared.
        if (held != wanted) {
            // front() relies on planItems, which creates each entry with one value and never
            // empties it.
            return item.values.front()->given;
        }
    }
    return std::nullopt;
}

}  // namespace zel::tool
