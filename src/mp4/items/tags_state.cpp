/*
 * Keeps the public view of a tag set in step with the values and images the set owns. The setters,
 * the artwork calls and MP4TagsFetch change the owned data first and then publish it, which points
 * the view at it again. A pointer read from the view therefore lasts only until that data changes
 * or the set is freed. The view's handle leads back to its state, and that is how each call finds
 * it.
 */
#include "mp4/items/tags_state.h"

#include <new>

namespace zel::mp4 {

namespace {

const char* textView(const ItemValue& value) {
    return value.present ? value.text.c_str() : nullptr;
}

// The member is taken by reference and must belong to the stored value, since its address goes
// into the view.
template <typename T>
const T* numberView(const ItemValue& value, const T& member) {
    return value.present ? &member : nullptr;
}

}  // namespace

// Needed after each change of a value, even to text of equal length, because the characters may
// have moved.
void TagSetState::publish(TagField field) {
    const ItemValue& v = values[size_t(field)];
    switch (field) {
        case TagField::name:
            view.name = textView(v);
            break;
        case TagField::artist:
            view.artist = textView(v);
            break;
        case TagField::albumArtist:
            view.albumArtist = textView(v);
            break;
        case TagField::album:
            view.album = textView(v);
            break;
        case TagField::grouping:
            view.grouping = textView(v);
            break;
        case TagField::composer:
            view.composer = textView(v);
            break;
        case TagField::comments:
            view.comments = textView(v);
            break;
        case TagField::genre:
            view.genre = textView(v);
            break;
        case TagField::releaseDate:
            view.releaseDate = textView(v);
            break;
        case TagField::encodingTool:
            view.encodingTool = textView(v);
            break;
        case TagField::encodedBy:
            view.encodedBy = textView(v);
            break;
        case TagField::track:
            view.track = numberView(v, v.track);
            break;
        case TagField::disk:
            view.disk = numberView(v, v.disk);
            break;
        case TagField::tempo:
            view.tempo = numberView(v, v.u16);
            break;
        case TagField::genreType:
            view.genreType = numberView(v, v.u16);
            break;
        case TagField::genreId:
            view.genreID = numberView(v, v.u32);
            break;
        case TagField::compilation:
            view.compilation = numberView(v, v.u8);
            break;
        case TagField::gapless:
            view.gapless = numberView(v, v.u8);
            break;
    }
}

void TagSetState::publishArtwork() {
    // Never allocates once reserveArtwork made room, so it cannot fail.
    artworkViews_.clear();
    // Rebuilt in full, since adding or removing one image can move the others.
    for (ArtworkImage& image : images)
        artworkViews_.push_back({image.bytes.data(), uint32_t(image.bytes.size()), image.type});
    view.artwork = artworkViews_.empty() ? nullptr : artworkViews_.data();
    view.artworkCount = uint32_t(artworkViews_.size());
}

void TagSetState::reserveArtwork(size_t count) {
    images.reserve(count);
    artworkViews_.reserve(count);
}

void TagSetState::publishAll() {
    for (const ItemSpec& spec : kItemSpecs) publish(spec.field);
    publishArtwork();
}

// The handle is trusted to be one set by MP4TagsAlloc.
TagSetState* stateOf(const MP4Tags* tags) {
    return tags ? static_cast<TagSetState*>(tags->__handle) : nullptr;
}

}  // namespace zel::mp4

using zel::mp4::TagSetState;

extern "C" const MP4Tags* MP4TagsAlloc(void) {
    TagSetState* state = new (std::nothrow) TagSetState;
    if (!state)
        return nullptr;
    state->view.__handle = state;
    return &state->view;
}

extern "C" void MP4TagsFree(const MP4Tags* tags) {
    // The view is a member of the state and goes with it; null does nothing.
    delete zel::mp4::stateOf(tags);
}
