/*
 * Finds the `udta` container among `moov`'s direct children and, for a caller about to add to it,
 * creates it or moves it ahead of a version-less `meta`.
 */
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

Box& ensureUserData(Box& moov) {
    std::vector<Box>& children = moov.children;
    auto udta = std::find_if(children.begin(), children.end(), isUserData);
    // The search stops at `udta`, so a `meta` behind it does not count. With no match
    // `versionless` equals `udta`; when both are missing that is the end, and the insert appends.
    auto versionless = std::find_if(children.begin(), udta, isVersionlessMeta);
    if (udta == children.end())
        return *children.insert(versionless, Box::container(kUdta));
    if (versionless == udta)
        return *udta;
    // Shifts the boxes from the `meta` on one place back; nothing refers to
    // a box's place in `moov`.
    std::rotate(versionless, udta, udta + 1);
    // `meta, free, udta` has become `udta, meta, free`, so the iterator to the old `meta` slot now
    // names the `udta`.
    return *versionless;
}

}  // namespace zel::mp4
