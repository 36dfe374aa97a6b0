#include "mp4/items/item_list.h"

#include <algorithm>

#include "mp4/boxes/big_endian.h"
#include "mp4/items/user_data.h"

namespace zel::mp4 {

namespace {

constexpr FourCc kMeta = fourCc("meta");
constexpr FourCc kHdlr = fourCc("hdlr");
constexpr FourCc kIlst = fourCc("ilst");
constexpr size_t kFullBoxPrefixSize = 4;  // version and flags

// `hdlr` body: version/flags, 4 bytes pre-defined, then the handler type.
constexpr size_t kHandlerTypeOffset = 8;

bool hasHandler(const Box& meta, FourCc handlerType) {
    const Box* handler = meta.child(kHdlr);
    return handler && !handler->isContainer && handler->payload.size() >= kHandlerTypeOffset + 4 &&
           readU32(handler->payload.data() + kHandlerTypeOffset) == handlerType;
}

// A `meta` of another handler (`mdta` keys, `ID32` tags) holds no iTunes
// items. Some encoders write the iTunes `meta` without version and flags;
// its items are read all the same.
bool isItunesMeta(const Box& box, bool full) {
    if (box.type != kMeta || !box.isContainer || box.prefix.size() != (full ? kFullBoxPrefixSize : 0))
        return false;
    if (box.child(kHdlr))
        return hasHandler(box, fourCc("mdir"));
    // Without a handler, a version-less `meta` is taken for iTunes items only
    // when it holds an item list and no `keys`.
    return full || (box.child(kIlst) && !box.child(fourCc("keys")));
}

// The first full iTunes `meta`, or else the first version-less one.
const Box* findItunesMeta(const Box& udta) {
    for (bool full : {true, false}) {
        for (const Box& box : udta.children) {
            if (isItunesMeta(box, full))
                return &box;
        }
    }
    return nullptr;
}

// 33 bytes: version/flags 0, pre-defined 0, `mdir`, 12 reserved zero bytes,
// an empty NUL-terminated name.
Box makeItunesHandler() {
    std::vector<uint8_t> body;
    appendU32(body, 0);
    appendU32(body, 0);
    appendU32(body, fourCc("mdir"));
    body.insert(body.end(), 12, 0);
    body.push_back(0);
    return Box::leaf(kHdlr, std::move(body));
}

Box makeItunesMeta() {
    Box meta = Box::container(kMeta, std::vector<uint8_t>(kFullBoxPrefixSize, 0));
    meta.children.push_back(makeItunesHandler());
    return meta;
}

// The first `udta` of `moov` that holds an iTunes `meta`: some editors add a
// second `udta`, and items edited anywhere else would stay hidden behind the
// old ones in readers that take every `udta` (ffprobe).
const Box* udtaWithItunesMeta(const Box& moov) {
    for (const Box& box : moov.children) {
        if (box.type == fourCc("udta") && box.isContainer && findItunesMeta(box))
            return &box;
    }
    return nullptr;
}

}  // namespace

const Box* findItemList(const Box& moov) {
    const Box* udta = udtaWithItunesMeta(moov);
    const Box* meta = udta ? findItunesMeta(*udta) : nullptr;
    const Box* ilst = meta ? meta->child(kIlst) : nullptr;
    return ilst && ilst->isContainer ? ilst : nullptr;
}

Box* findItemList(Box& moov) {
    return const_cast<Box*>(findItemList(static_cast<const Box&>(moov)));
}

uint64_t itemListCreationSize(const Box& moov) {
    const uint64_t ilstSize = Box::container(kIlst).size();
    const Box* udta = udtaWithItunesMeta(moov);
    if (!udta)
        udta = findUserData(moov);
    if (!udta)
        return Box::container(fourCc("udta")).size() + makeItunesMeta().size() + ilstSize;
    const Box* meta = findItunesMeta(*udta);
    if (!meta)
        return makeItunesMeta().size() + ilstSize;
    uint64_t added = kFullBoxPrefixSize - meta->prefix.size();
    added += meta->child(kHdlr) ? 0 : makeItunesHandler().size();
    const Box* ilst = meta->child(kIlst);
    return added + (ilst && ilst->isContainer ? 0 : ilstSize);
}

Box& ensureItemList(Box& moov) {
    const Box* withMeta = udtaWithItunesMeta(moov);
    Box& udta = withMeta ? keepUserDataReadable(moov, *const_cast<Box*>(withMeta)) : ensureUserData(moov);
    if (!findItunesMeta(udta)) {
        // Before any other `meta`: some readers look only at the first one.
        auto firstMeta = std::find_if(udta.children.begin(), udta.children.end(),
                                      [](const Box& b) { return b.type == kMeta; });
        udta.children.insert(firstMeta, makeItunesMeta());
    }
    Box& meta = *const_cast<Box*>(findItunesMeta(udta));
    // Readers that take `meta` as a full box (mutagen, MP4v2) see the items
    // only in that form.
    if (meta.prefix.empty())
        meta.prefix.assign(kFullBoxPrefixSize, 0);
    if (!meta.child(kHdlr))
        meta.children.insert(meta.children.begin(), makeItunesHandler());
    Box* ilst = meta.child(kIlst);
    if (!ilst || !ilst->isContainer) {
        meta.children.push_back(Box::container(kIlst));
        ilst = &meta.children.back();
    }
    return *ilst;
}

uint64_t itemsSize(const Box& ilst, FourCc code) {
    uint64_t total = 0;
    for (const Box& item : ilst.children) {
        if (item.type == code)
            total += item.size();
    }
    return total;
}

bool replacementChangesNothing(const Box& ilst, FourCc code, const Box* replacement) {
    const Box* only = nullptr;
    for (const Box& item : ilst.children) {
        if (item.type != code)
            continue;
        if (only)
            return false;  // duplicates collapse into one
        only = &item;
    }
    if (!replacement)
        return only == nullptr;
    return only && sameBox(*only, *replacement);
}

void replaceItems(Box& ilst, FourCc code, std::optional<Box> replacement) {
    std::vector<Box>& items = ilst.children;
    auto first = std::find_if(items.begin(), items.end(), [code](const Box& b) { return b.type == code; });
    if (first == items.end()) {
        if (replacement)
            items.push_back(std::move(*replacement));
        return;
    }
    auto sameCode = [code](const Box& b) { return b.type == code; };
    items.erase(std::remove_if(first + 1, items.end(), sameCode), items.end());
    if (replacement)
        *first = std::move(*replacement);
    else
        items.erase(first);
}

bool sameBox(const Box& a, const Box& b) {
    // Only a read-only handle leaves payloads on disk, and it never stores.
    if (a.onDisk || b.onDisk)
        return false;
    if (a.type != b.type || a.largeHeader != b.largeHeader || a.isContainer != b.isContainer ||
        a.prefix != b.prefix || a.payload != b.payload || a.children.size() != b.children.size()) {
        return false;
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!sameBox(a.children[i], b.children[i]))
            return false;
    }
    return true;
}

const PayloadBytes* freeformPart(const Box& item, FourCc type) {
    const Box* part = item.isContainer ? item.child(type) : nullptr;
    return part && !part->isContainer && part->payload.size() >= kFreeformPartHeader ? &part->payload
                                                                                     : nullptr;
}

}  // namespace zel::mp4
