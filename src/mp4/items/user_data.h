// `moov/udta`, the box that holds the iTunes `meta` and the Nero chapter
// list, and where a new one goes among `moov`'s children.
#pragma once

#include "mp4/boxes/box.h"

namespace zel::mp4 {

// A `meta` without version and flags before its children (QuickTime files,
// and Android's `mdta` keys directly in `moov`).
bool isVersionlessMeta(const Box& box);

// The first `udta` of `moov`; null when there is none.
const Box* findUserData(const Box& moov);
Box* findUserData(Box& moov);

// The `udta`, created when missing. It stands before any version-less `meta`
// among `moov`'s children: some readers (mutagen) stop reading `moov` at
// one, so an existing `udta` behind one is moved in front of it.
Box& ensureUserData(Box& moov);

}  // namespace zel::mp4
