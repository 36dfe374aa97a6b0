/*
 * Puts an item's value into words. describeItemValue picks a decoder by item code first and by
 * data type second, and falls back to the size and first bytes in hexadecimal. The decoders check
 * the payload's size before calling bigEndianAt, which checks nothing itself. readItemInteger and
 * isFlagCode also serve callers outside, so a change to them reaches beyond this text.
 */
#include "item_value_text.h"

#include <cstdio>

#include <zelmp4/zelmp4.h>

#include "item_data_types.h"
#include "item_keys.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

constexpr size_t kHexPrefixBytes = 16;

// The caller must make sure that from + count stays inside bytes. Past eight bytes the leading
// ones would be shifted out.
uint64_t bigEndianAt(const std::string& bytes, size_t from, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[from + i]);
    }
    return value;
}

std::string hexPrefix(const std::string& bytes) {
    std::string text = std::to_string(bytes.size()) + " bytes";
    if (!bytes.empty()) {
        text += ":";
    }
    for (size_t i = 0; i < bytes.size() && i < kHexPrefixBytes; ++i) {
        // Room for the space, two digits and the terminating NUL.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<uint8_t>(bytes[i]));
        text += hex;
    }
    return bytes.size() > kHexPrefixBytes ? text + " ..." : text;
}

}  // namespace

// On false, value is left as it was.
bool readItemInteger(const std::string& bytes, uint32_t type, int64_t& value) {
    const size_t size = bytes.size();
    if (size != 1 && size != 2 && size != 3 && size != 4 && size != 8) {
        return false;
    }
    const uint64_t raw = bigEndianAt(bytes, 0, size);
    // The top bit marks a negative number: FF is 255 - 256 = -1 for type 21 but 255 for type 22.
    // Eight bytes skip this branch, because shifting by 64 bits is undefined; the plain cast
    // already yields the signed value.
    if (type == kIntegerType && size < 8 && (raw >> (8 * size - 1)) != 0) {
        value = static_cast<int64_t>(raw) - static_cast<int64_t>(uint64_t{1} << (8 * size));
    } else {
        value = static_cast<int64_t>(raw);
    }
    return true;
}

namespace {

// Seconds since 1904-01-01 00:00 UTC, as a calendar date and time in UTC.
std::string dateTime(const std::string& bytes) {
    if (bytes.size() != 4 && bytes.size() != 8) {
        return hexPrefix(bytes);
    }
    constexpr int64_t kSecondsFrom1904To1970 = 2082844800;
    const uint64_t seconds = bigEndianAt(bytes, 0, bytes.size());
    // Days from 1970 to a civil date (Howard Hinnant's algorithm), valid far
    // past any date a file holds.
    const int64_t since1970 = static_cast<int64_t>(seconds) - kSecondsFrom1904To1970;
    // Rounds down, not towards zero, for times before 1970: -1 second gives day -1 and second
    // 86399, which is 23:59:59 on 31 December 1969.
    int64_t days = since1970 >= 0 ? since1970 / 86400 : (since1970 - 86399) / 86400;
    const int64_t secondsOfDay = since1970 - days * 86400;
    // Moves day zero to 1 March of year 0. With years starting in March, the leap day falls at the
    // end and doesn't disturb the month arithmetic.
    days += 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats. This division rounds
    // down too.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 31 of such a year gives index 1, April, and the next line
    // makes it the 1st.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, hence the added one. A stored 0
    // gives day of year 306, month index 10, so 1 January, and 1903 + 1 = 1904.
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                  static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(secondsOfDay / 3600), static_cast<long long>(secondsOfDay / 60 % 60),
                  static_cast<long long>(secondsOfDay % 60));
    return text;
}

std::string named(int64_t value, const char* name) {
    return name ? std::string(name) + " (" + std::to_string(value) + ")" : std::to_string(value);
}

// 00 00 00 01 00 02 reads "1 of 2" without padding; with padding required, these six bytes are too
// short and are shown in hexadecimal.
std::string pair(const std::string& bytes, bool withPadding) {
    if (bytes.size() < 6 || (withPadding && bytes.size() < 8)) {
        return hexPrefix(bytes);
    }
    return std::to_string(bigEndianAt(bytes, 2, 2)) + " of " + std::to_string(bigEndianAt(bytes, 4, 2));
}

std::string genre(const std::string& bytes) {
    if (bytes.size() != 2) {
        return hexPrefix(bytes);
    }
    const uint64_t number = bigEndianAt(bytes, 0, 2);
    // gnre holds the ID3v1 number plus one.
    if (const char* name = zelmp4_genre_name(static_cast<int>(number))) {
        return std::to_string(number) + " (" + name + ")";
    }
    return std::to_string(number);
}

}  // namespace

bool isFlagCode(const std::string& code) {
    return code == "cpil" || code == "pgap" || code == "pcst" || code == "shwm" || code == "hdvd";
}

std::string describeItemValue(const std::string& code, uint32_t dataType, const std::string& payload) {
    if (code == "trkn") {
        return pair(payload, true);
    }
    if (code == "disk") {
        return pair(payload, false);
    }
    if (code == "gnre") {
        return genre(payload);
    }
    if (dataType == kUtf8Type) {
        return toValidUtf8(payload);  // line breaks kept: text output escapes them
    }
    if (dataType == kDateTimeType) {
        return dateTime(payload);
    }
    if (dataType == kJpegType || dataType == kPngType || dataType == kBmpType || dataType == kUtf16Type) {
        return hexPrefix(payload);
    }
    int64_t number = 0;
    if ((dataType == kIntegerType || dataType == kUnsignedType || dataType == kImplicitType) &&
        readItemInteger(payload, dataType, number)) {
        if (isFlagCode(code)) {
            return number == 0 ? "no" : number == 1 ? "yes" : std::to_string(number);
        }
        if (code == "stik") {
            // The range check comes before the cast, since 256 would wrap to 0 and borrow its
            // name. Type 21 reads a single byte FF as -1, which gets no name either.
            return named(number, number >= 0 && number <= 255 ? mediaKindName(uint8_t(number)) : nullptr);
        }
        if (code == "rtng") {
            return named(number, number >= 0 && number <= 255 ? ratingName(uint8_t(number)) : nullptr);
        }
        // A value of implicit type under any other code may not be a number at all, so it goes on
        // to the hexadecimal form.
        if (dataType != kImplicitType) {
            return std::to_string(number);
        }
    }
    return hexPrefix(payload);
}

}  // namespace zel::tool
