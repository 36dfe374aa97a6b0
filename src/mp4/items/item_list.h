// Where a file's iTunes items live, `moov/udta/meta/ilst`, and the edits that
// replace all items of one code while every other box stays as it is.
//
// Only a `meta` in `udta` with an `mdir` handler (or none) holds iTunes
// items: the full form (version and flags before its children) first, else
// one without version and flags, as some encoders write it (without a
// handler, only when it holds an `ilst` and no `keys`). A
// `meta` of another handler and a `meta` directly in `moov` (Android's
// `mdta` keys) are other formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// A freeform item ("----") names itself by a `mean` (its owner) and a
// `name`, full boxes: kFreeformPartHeader bytes of version and flags, then
// the text.
constexpr FourCc kFreeformCode = fourCc("----");
constexpr size_t kFreeformPartHeader = 4;

// The payload of a freeform item's `mean` or `name` part, header included;
// null when the item has no such part or it is too short for its header.
const PayloadBytes* freeformPart(const Box& item, FourCc type);

// The item list; null when the file has none.
const Box* findItemList(const Box& moov);
Box* findItemList(Box& moov);

// The bytes ensureItemList would add to `moov` (0 when the list exists).
uint64_t itemListCreationSize(const Box& moov);
// The item list, after creating what is missing of `udta`, a full `meta`
// with an `mdir` handler, and `ilst`. An existing handler is kept; a
// version-less iTunes `meta` gets version and flags 0 where it stands.
Box& ensureItemList(Box& moov);

// Total size of the items with this code (opaque ones too).
uint64_t itemsSize(const Box& ilst, FourCc code);
// Whether replaceItems(ilst, code, replacement) would leave the list as it is.
bool replacementChangesNothing(const Box& ilst, FourCc code, const Box* replacement);
// Puts replacement where the first item of the code stands (or at the end
// when there is none) and removes every other item of the code; a null
// replacement removes them all.
void replaceItems(Box& ilst, FourCc code, std::optional<Box> replacement);

// Equal boxes serialise to equal bytes.
bool sameBox(const Box& a, const Box& b);

}  // namespace zel::mp4
