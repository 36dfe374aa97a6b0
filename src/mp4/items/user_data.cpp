#include "mp4/items/user_data.h"

#include <algorithm>
#include <utility>

namespace zel::mp4 {

namespace {

constexpr FourCc kUdta = fourCc("udta");
constexpr FourCc kMeta = fourCc("meta");

bool isUserData(const Box& box) {
    return box.type == kUdta && box.isContainer;
}

}  // namespace

bool isVersionlessMeta(const Box& box) {
    return box.type == kMeta && box.isContainer && box.prefix.empty();
}

const Box* findUserData(const Box& moov) {
    return findUserData(const_cast<Box&>(moov));
}

Box* findUserData(Box& moov) {
    auto found = std::find_if(moov.children.begin(), moov.children.end(), isUserData);
    return found == moov.children.end() ? nullptr : &*found;
}

namespace {

bool holdsVersionlessMeta(const Box& box) {
    if (isVersionlessMeta(box))
        return true;
    return box.isContainer && std::any_of(box.children.begin(), box.children.end(), holdsVersionlessMeta);
}

// How far back among moov's children a `udta` must stand for readers that
// read a version-less `meta` as a full one (mutagen), lose their place and
// stop reading `moov` there: before the first such `meta` of `moov`, and
// before the first `trak` when any `trak` holds one. Past the end when
// nothing stops them.
size_t readableUserDataLimit(const std::vector<Box>& children) {
    const auto meta = std::find_if(children.begin(), children.end(), isVersionlessMeta);
    const bool trakStops = std::any_of(children.begin(), children.end(), [](const Box& box) {
        return box.type == fourCc("trak") && holdsVersionlessMeta(box);
    });
    const auto trak = trakStops ? std::find_if(children.begin(), children.end(),
                                               [](const Box& box) { return box.type == fourCc("trak"); })
                                : children.end();
    return size_t(std::min(meta, trak) - children.begin());
}

}  // namespace

Box& keepUserDataReadable(Box& moov, Box& udta) {
    std::vector<Box>& children = moov.children;
    const size_t index = size_t(&udta - children.data());
    const size_t limit = readableUserDataLimit(children);
    if (index >= children.size() || index <= limit)
        return udta;
    // Shifts the boxes from the limit on one place back; nothing refers to
    // a box's place in `moov`.
    std::rotate(children.begin() + limit, children.begin() + index, children.begin() + index + 1);
    return children[limit];
}

Box& ensureUserData(Box& moov) {
    std::vector<Box>& children = moov.children;
    auto udta = std::find_if(children.begin(), children.end(), isUserData);
    if (udta == children.end())
        return *children.insert(children.begin() + readableUserDataLimit(children), Box::container(kUdta));
    return keepUserDataReadable(moov, *udta);
}

}  // namespace zel::mp4
