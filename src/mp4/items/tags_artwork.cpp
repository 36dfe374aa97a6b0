// Adding, replacing and removing cover images in a tag set. Each marks the artwork
// list as changed, so that the next store rebuilds `covr`.
#include "mp4/items/item_artwork.h"
#include "mp4/items/tags_state.h"

using zel::mp4::TagSetState;

namespace {

// A copy of the caller's image, its kind told from its bytes when undefined.
bool copyArtwork(const MP4TagArtwork* artwork, zel::mp4::ArtworkImage& image) {
    // Null data is refused only with a size above zero; null data of size 0 is an empty image.
    if (!artwork || (!artwork->data && artwork->size > 0))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(artwork->data);
    if (artwork->size > 0)
        image.bytes.assign(bytes, bytes + artwork->size);
    image.type = artwork->type;
    if (image.type == MP4_ART_UNDEFINED)
        image.type = zel::mp4::detectArtworkType(image.bytes.data(), image.bytes.size());
    return true;
}

}  // namespace

extern "C" bool MP4TagsAddArtwork(const MP4Tags* tags, MP4TagArtwork* artwork) {
    try {
        TagSetState* state = zel::mp4::stateOf(tags);
        zel::mp4::ArtworkImage image;
        if (!state || !copyArtwork(artwork, image))
            return false;
        // Makes room in both vectors before anything changes. If this throws, the set is as it
        // was; afterwards neither push_back nor publishArtwork needs memory.
        state->reserveArtwork(state->images.size() + 1);
        state->images.push_back(std::move(image));
        state->artworkChanged = true;
        state->publishArtwork();
        return true;
    } catch (...) {
        return false;
    }
}

// Replaces an existing image only: with 2 images, index 2 is refused and nothing is appended.
extern "C" bool MP4TagsSetArtwork(const MP4Tags* tags, uint32_t index, MP4TagArtwork* artwork) {
    try {
        TagSetState* state = zel::mp4::stateOf(tags);
        zel::mp4::ArtworkImage image;
        if (!state || index >= state->images.size() || !copyArtwork(artwork, image))
            return false;
        // The number of images stays the same, so no new room has to be reserved.
        state->images[index] = std::move(image);
        state->artworkChanged = true;
        state->publishArtwork();
        return true;
    } catch (...) {
        return false;
    }
}

// An index past the end counts as success, and the set is not marked as changed.
extern "C" bool MP4TagsRemoveArtwork(const MP4Tags* tags, uint32_t index) {
    try {
        TagSetState* state = zel::mp4::stateOf(tags);
        if (!state)
            return false;
        if (index >= state->images.size())
            return true;
        // Later images move down by one: after index 0 of three is removed, the old index 1 is
        // index 0. A caller removing several should go from the highest index down.
        state->images.erase(state->images.begin() + index);
        state->artworkChanged = true;
        state->publishArtwork();
        return true;
    } catch (...) {
        return false;
    }
}
