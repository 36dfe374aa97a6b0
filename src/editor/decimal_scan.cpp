/*
 * Scans decimal numbers by hand from NUL-terminated text, independent of the locale; scanUnsigned
 * wraps on overflow, while leadingInteger clamps.
 */
#include "editor/decimal_scan.h"

namespace zel {

namespace {

// White space as the C locale defines it.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool scanUnsigned(const char*& cursor, uint32_t& value) {
    // Works on a copy, so a failed scan leaves the caller's cursor where it was.
    const char* p = cursor;
    while (isSpace(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (!isDigit(*p)) {
        return false;
    }
    uint32_t number = 0;
    while (isDigit(*p)) {
        number = number * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    // Unsigned arithmetic wraps: "-5" gives 4294967291 and "4294967297" gives 1.
    value = negative ? 0u - number : number;
    cursor = p;
    return true;
}

int32_t leadingInteger(const char* text) {
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // The magnitude saturates just past the range, so that any digit count is safe.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    while (isDigit(*p)) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
        ++p;
    }
    // The limit is 2^31, so "-2147483648" negates exactly to the lowest int32_t, while the same
    // digits without the sign become 2147483647.
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

}  // namespace zel
