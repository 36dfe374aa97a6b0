// Adding and removing cover images in a tag set. Either marks the artwork
// list as changed, so that the next store rebuilds `covr`.
#include "mp4/items/item_artwork.h"
#include "mp4/items/tags_state.h"

using zel::mp4::TagSetState;

extern "C" bool MP4TagsAddArtwork(const MP4Tags* tags, MP4TagArtwork* artwork) {
    try {
        TagSetState* state = zel::mp4::stateOf(tags);
        if (!state || !artwork || (!artwork->data && artwork->size > 0))
            return false;
        zel::mp4::ArtworkImage image;
        const auto* bytes = static_cast<const uint8_t*>(artwork->data);
        if (artwork->size > 0)
            image.bytes.assign(bytes, bytes + artwork->size);
        image.type = artwork->type;
        if (image.type == MP4_ART_UNDEFINED)
            image.type = zel::mp4::detectArtworkType(image.bytes.data(), image.bytes.size());
        state->reserveArtwork(state->images.size() + 1);
        state->images.push_back(std::move(image));
        state->artworkChanged = true;
        state->publishArtwork();
        return true;
    } catch (...) {
        return false;
    }
}

extern "C" bool MP4TagsRemoveArtwork(const MP4Tags* tags, uint32_t index) {
    try {
        TagSetState* state = zel::mp4::stateOf(tags);
        if (!state)
            return false;
        if (index >= state->images.size())
            return true;
        state->images.erase(state->images.begin() + index);
        state->artworkChanged = true;
        state->publishArtwork();
        return true;
    } catch (...) {
        return false;
    }
}
