// The setters of a tag set: each copies its value into the set (null marks
// the field for removal) and remembers that the field was set.
#include "mp4/items/tags_state.h"

namespace zel::mp4 {

namespace {

// All setters end here. The new value is built apart from the set, so a throw in fill leaves the
// old value, its mark and the view untouched. With present false, fill is not called and an empty
// value takes the old one's place.
template <typename Fill>
bool setField(const MP4Tags* tags, TagField field, bool present, Fill fill) {
    try {
        TagSetState* state = stateOf(tags);
        if (!state)
            return false;
        ItemValue value;
        value.present = present;
        if (present)
            fill(value);
        // Must come before publish, which points the view into the stored value.
        state->values[size_t(field)] = std::move(value);
        // One bit per field, set for a removal as well as for a new value; MP4TagsFetch clears
        // them all.
        state->setSinceFetch.set(size_t(field));
        state->publish(field);
        return true;
    } catch (...) {
        return false;
    }
}

// The text is copied before the old value is replaced, so a caller may pass back a pointer read
// from this same set. An empty string is a present value and only null removes the field.
bool setText(const MP4Tags* tags, TagField field, const char* text) {
    return setField(tags, field, text != nullptr, [text](ItemValue& v) { v.text = text; });
}

// The number is read only when the pointer is not null, since setField skips the lambda otherwise.
bool setU16(const MP4Tags* tags, TagField field, const uint16_t* number) {
    return setField(tags, field, number != nullptr, [number](ItemValue& v) { v.u16 = *number; });
}

// Zero is a value like any other here: a pointer to 0 stores a present 0, while a null pointer
// removes the field.
bool setU8(const MP4Tags* tags, TagField field, const uint8_t* number) {
    return setField(tags, field, number != nullptr, [number](ItemValue& v) { v.u8 = *number; });
}

}  // namespace

}  // namespace zel::mp4

using zel::mp4::ItemValue;
using zel::mp4::TagField;

extern "C" {

bool MP4TagsSetName(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::name, value);
}
bool MP4TagsSetArtist(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::artist, value);
}
bool MP4TagsSetAlbumArtist(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::albumArtist, value);
}
bool MP4TagsSetAlbum(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::album, value);
}
bool MP4TagsSetGrouping(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::grouping, value);
}
bool MP4TagsSetComposer(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::composer, value);
}
bool MP4TagsSetComments(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::comments, value);
}
bool MP4TagsSetGenre(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::genre, value);
}
// Taken as plain text; the form of the date is not checked.
bool MP4TagsSetReleaseDate(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::releaseDate, value);
}
bool MP4TagsSetEncodingTool(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::encodingTool, value);
}
bool MP4TagsSetEncodedBy(const MP4Tags* tags, const char* value) {
    return zel::mp4::setText(tags, TagField::encodedBy, value);
}

// The struct is copied whole, so both its numbers are replaced together and the caller's copy may
// go away after the call.
bool MP4TagsSetTrack(const MP4Tags* tags, const MP4TagTrack* value) {
    return zel::mp4::setField(tags, TagField::track, value != nullptr,
                              [value](ItemValue& v) { v.track = *value; });
}
bool MP4TagsSetDisk(const MP4Tags* tags, const MP4TagDisk* value) {
    return zel::mp4::setField(tags, TagField::disk, value != nullptr,
                              [value](ItemValue& v) { v.disk = *value; });
}
bool MP4TagsSetTempo(const MP4Tags* tags, const uint16_t* value) {
    return zel::mp4::setU16(tags, TagField::tempo, value);
}
// Kept apart from the genre text of MP4TagsSetGenre: setting or removing one leaves the other as
// it is.
bool MP4TagsSetGenreType(const MP4Tags* tags, const uint16_t* value) {
    return zel::mp4::setU16(tags, TagField::genreType, value);
}
// Calls setField directly, being the one setter that fills the u32 member.
bool MP4TagsSetGenreID(const MP4Tags* tags, const uint32_t* value) {
    return zel::mp4::setField(tags, TagField::genreId, value != nullptr,
                              [value](ItemValue& v) { v.u32 = *value; });
}
bool MP4TagsSetCompilation(const MP4Tags* tags, const uint8_t* value) {
    return zel::mp4::setU8(tags, TagField::compilation, value);
}
bool MP4TagsSetGapless(const MP4Tags* tags, const uint8_t* value) {
    return zel::mp4::setU8(tags, TagField::gapless, value);
}

}  // extern "C"
