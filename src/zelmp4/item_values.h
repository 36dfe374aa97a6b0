// Item payloads read as the common kinds of value, and written from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelmp4/file_snapshot.h"

namespace zel::api {

// UTF-8 text (types 1 and 4, or UTF-16 type 2 converted); false for another
// type or bytes that are not UTF-8.
bool textOf(const ItemValueRecord& value, std::string& text);
// A big-endian integer of 1, 2, 4 or 8 bytes: signed for type 21, else unsigned.
bool integerOf(const ItemValueRecord& value, int64_t& number);
// `trkn`/`disk`: 2 bytes, number u16, total u16.
bool pairOf(const ItemValueRecord& value, uint32_t& number, uint32_t& total);
// The `©gen` text, else the name of the `gnre` number.
bool genreOf(const std::vector<ItemRecord>& items, std::string& genre);

// The payload width players expect for an integer item's code; 0 when it
// has none, and the value takes the fewest bytes that hold it.
unsigned integerWidth(uint32_t code);
// False when the value does not fit the width.
bool encodeInteger(int64_t value, unsigned width, std::vector<uint8_t>& out);

// The image format its first bytes show: JPEG, PNG, BMP, GIF, or 0.
uint32_t imageFormat(const uint8_t* bytes, size_t size);

}  // namespace zel::api
