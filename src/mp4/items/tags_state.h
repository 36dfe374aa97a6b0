// What stands behind an MP4Tags: the values the set owns, which of them were
// set since the last fetch, and the read-only views the public struct shows.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "mp4/container.h"
#include "mp4/items/item_codec.h"
#include "mp4/items/item_table.h"

namespace zel::mp4 {

struct ArtworkImage {
    std::vector<uint8_t> bytes;
    MP4TagArtworkType type = MP4_ART_UNDEFINED;
};

struct TagSetState {
    // The public struct; its __handle points back at this state.
    MP4Tags view{};

    std::array<ItemValue, kTagFieldCount> values;
    std::vector<ArtworkImage> images;

    // What a store has to write: the fields set since the last fetch, and
    // whether the artwork list was added to or removed from.
    std::bitset<kTagFieldCount> setSinceFetch;
    bool artworkChanged = false;

    // Points the public field at its value (null when absent).
    void publish(TagField field);
    void publishArtwork();
    void publishAll();
    // Room for this many images, so that changing the list up to that size
    // cannot fail half way.
    void reserveArtwork(size_t count);

private:
    std::vector<MP4TagArtwork> artworkViews_;
};

// The state of a set from MP4TagsAlloc; null for a null set.
TagSetState* stateOf(const MP4Tags* tags);

}  // namespace zel::mp4
