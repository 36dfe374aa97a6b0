// Reading a file's items, tracks and chapters out of the container layer
// into a handle's snapshot, each the first time a call needs it.
#pragma once

#include "zelmp4/file_handle.h"

namespace zel::api {

// Each returns a status; on OK the snapshot holds what it read.
int readItems(zelmp4_file& file, const std::vector<ItemRecord>*& items);
int readTracks(zelmp4_file& file, const std::vector<zelmp4_track>*& tracks);
// kind: ZELMP4_CHAPTERS_ANY, _QT or _NERO.
int readChapters(zelmp4_file& file, int kind, const ChapterSnapshot*& chapters);

// The values of the `covr` items, in file order.
std::vector<const ItemValueRecord*> coverValues(const std::vector<ItemRecord>& items);

// The first item that target names; null when there is none.
const ItemRecord* findItem(const std::vector<ItemRecord>& items, const ItemTarget& target);

}  // namespace zel::api

namespace zel::api {

// Where the file's `moov` lies and the room around it.
zelmp4_layout readLayout(zelmp4_file& file);

}  // namespace zel::api
