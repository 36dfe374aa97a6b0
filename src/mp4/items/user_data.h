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
// among `moov`'s children, and before the first `trak` when a `trak` holds
// one (QuickTime-style movies): some readers (mutagen, AtomicParsley) stop
// reading `moov` at one, so an existing `udta` behind one is moved in front.
Box& ensureUserData(Box& moov);

// Moves `udta`, one of moov's children, in front of what would stop those
// readers, when it stands behind; the box in its new place.
Box& keepUserDataReadable(Box& moov, Box& udta);

}  // namespace zel::mp4
