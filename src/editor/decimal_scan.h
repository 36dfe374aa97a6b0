// Reading decimal numbers out of tag values and chapter time strings, the way
// the C library's formatted input reads "%u" and atoi reads an int, but with
// every overflow defined.
#pragma once

#include <cstdint>

namespace zel {

// Reads one "%u" field at cursor: white space is skipped, one sign may come
// next, then at least one decimal digit. The digits are taken modulo 2^32 and
// a minus sign negates the number modulo 2^32. On success cursor moves past
// the last digit; on failure cursor and value are left unchanged.
bool scanUnsigned(const char*& cursor, uint32_t& value);

// The leading integer of text: white space skipped, one optional sign, the
// decimal digits up to the first other byte; 0 without digits; a number
// beyond the signed 32-bit range becomes the nearest end of that range.
int32_t leadingInteger(const char* text);

}  // namespace zel
