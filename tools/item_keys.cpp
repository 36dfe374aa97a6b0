#include "item_keys.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "ascii_case.h"
#include "editor/tag_keys.h"
#include "item_code.h"

namespace zel::tool {

const ItemKey kItemKeys[] = {
    {"sort_name", "sonm", ValueForm::text, "sortname sort_title sorttitle", "title as sorted"},
    {"sort_artist", "soar", ValueForm::text, "sortartist", "artist as sorted"},
    {"sort_album_artist", "soaa", ValueForm::text, "sortalbumartist", "album artist as sorted"},
    {"sort_album", "soal", ValueForm::text, "sortalbum", "album as sorted"},
    {"sort_composer", "soco", ValueForm::text, "sortcomposer sortwriter", "composer as sorted"},
    {"sort_show", "sosn", ValueForm::text, "sortshow sort_tv_show sorttvshow", "TV show as sorted"},
    {"lyrics", "\251lyr", ValueForm::textOrFile, "lyric", "lyrics"},
    {"copyright", "cprt", ValueForm::text, "", "copyright"},
    {"description", "desc", ValueForm::text, "", "description"},
    {"long_description", "ldes", ValueForm::text, "longdescription longdesc synopsis", "long description"},
    {"media_kind", "stik", ValueForm::mediaKind, "media_type mediatype mediakind", "media kind"},
    {"rating", "rtng", ValueForm::rating, "content_rating contentrating advisory", "content rating"},
    {"podcast", "pcst", ValueForm::flag, "", "podcast flag"},
    {"podcast_url", "purl", ValueForm::text, "podcasturl", "podcast feed URL"},
    {"episode_guid", "egid", ValueForm::text, "podcast_guid episodeguid", "podcast episode GUID"},
    {"category", "catg", ValueForm::text, "", "podcast category"},
    {"keywords", "keyw", ValueForm::text, "keyword", "podcast keywords"},
    {"purchase_date", "purd", ValueForm::text, "purchasedate", "purchase date"},
    {"tv_show", "tvsh", ValueForm::text, "show tvshow", "TV show"},
    {"tv_episode_id", "tven", ValueForm::text, "episode_id tvepisodeid", "TV episode ID"},
    {"tv_season", "tvsn", ValueForm::number32, "season_number season tvseason", "TV season"},
    {"tv_episode", "tves", ValueForm::number32, "episode_sort episode tvepisode", "TV episode number"},
    {"tv_network", "tvnn", ValueForm::text, "network tvnetwork", "TV network"},
    {"work", "\251wrk", ValueForm::text, "", "work (classical)"},
    {"movement", "\251mvn", ValueForm::text, "movement_name movementname", "movement name"},
    {"movement_number", "\251mvi", ValueForm::number16, "movementnumber", "movement number"},
    {"movement_count", "\251mvc", ValueForm::number16, "movementcount movement_total", "movement count"},
    {"show_movement", "shwm", ValueForm::flag, "showmovement", "show work and movement"},
};
const size_t kItemKeyCount = sizeof kItemKeys / sizeof kItemKeys[0];

// Only where a name means one thing: "track" is the editor's own key (which
// writes nothing), and "encoder" is the editor's `©enc`, so neither is an
// alias here.
const KeyAliases kKeyAliases[] = {
    {"album_artist", "albumartist album_artists", "aART"},
    {"album", "", "\251alb"},
    {"tracknum", "track_number tracknumber trackno", "trkn"},
    {"artist", "", "\251ART"},
    {"comment", "comments", "\251cmt"},
    {"compilation", "", "cpil"},
    {"composer", "", "\251wrt"},
    {"created", "year date release_date releasedate day", "\251day"},
    {"disk", "disc disc_number discnumber disknumber", "disk"},
    {"tool", "encoding_tool encodingtool", "\251too"},
    {"genre", "", "\251gen gnre"},
    {"name", "title song", "\251nam"},
    {"tempo", "bpm", "tmpo"},
    {"writer", "", "\251wrt"},
    {"group", "grouping", "\251grp"},
    {"cover", "picture artwork", "covr"},
    {"encoder", "encoded_by encodedby", "\251enc"},
    {"gapless", "gapless_playback", "pgap"},
};
const size_t kKeyAliasCount = sizeof kKeyAliases / sizeof kKeyAliases[0];

namespace {

std::vector<std::string> words(const char* list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

std::optional<int32_t> editorRow(const std::string& key) {
    for (size_t row = 0; row < kTagKeyCount; ++row) {
        if (key == TagKeyTable[row].key) {
            return static_cast<int32_t>(row);
        }
    }
    return std::nullopt;
}

// Levenshtein distance over ASCII-folded bytes, with a swap of two
// neighbours counted as one edit.
size_t editDistance(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = foldAscii(a[i - 1]) == foldAscii(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && foldAscii(a[i - 1]) == foldAscii(b[j - 2]) &&
                foldAscii(a[i - 2]) == foldAscii(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

}  // namespace

std::optional<ResolvedKey> resolveKey(const std::string& name) {
    for (const KeyAliases& entry : kKeyAliases) {
        if (equalsIgnoringAsciiCase(name, entry.key)) {
            return ResolvedKey{editorRow(entry.key), nullptr};
        }
    }
    for (size_t i = 0; i < kItemKeyCount; ++i) {
        if (equalsIgnoringAsciiCase(name, kItemKeys[i].key)) {
            return ResolvedKey{std::nullopt, &kItemKeys[i]};
        }
    }
    for (const KeyAliases& entry : kKeyAliases) {
        for (const std::string& alias : words(entry.aliases)) {
            if (equalsIgnoringAsciiCase(name, alias.c_str())) {
                return ResolvedKey{editorRow(entry.key), nullptr};
            }
        }
    }
    for (size_t i = 0; i < kItemKeyCount; ++i) {
        for (const std::string& alias : words(kItemKeys[i].aliases)) {
            if (equalsIgnoringAsciiCase(name, alias.c_str())) {
                return ResolvedKey{std::nullopt, &kItemKeys[i]};
            }
        }
    }
    // A code names its item exactly: "desc" is the description, "DESC" nothing.
    const std::optional<ItemName> code = parseItemName(name);
    if (!code || code->isFreeform()) {
        return std::nullopt;
    }
    for (const KeyAliases& entry : kKeyAliases) {
        for (const std::string& itemCode : words(entry.codes)) {
            if (code->code == itemCode) {
                return ResolvedKey{editorRow(entry.key), nullptr};
            }
        }
    }
    for (size_t i = 0; i < kItemKeyCount; ++i) {
        if (code->code == kItemKeys[i].code) {
            return ResolvedKey{std::nullopt, &kItemKeys[i]};
        }
    }
    return std::nullopt;
}

bool keyWritesCode(const KeyAliases& entry, const std::string& code) {
    const std::vector<std::string> codes = words(entry.codes);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string nearestKey(const std::string& name) {
    std::string best;
    size_t bestDistance = SIZE_MAX;
    auto consider = [&](const std::string& spelled) {
        const size_t distance = editDistance(name, spelled);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = spelled;
        }
    };
    for (const KeyAliases& entry : kKeyAliases) {
        consider(entry.key);
        for (const std::string& alias : words(entry.aliases)) {
            consider(alias);
        }
    }
    for (size_t i = 0; i < kItemKeyCount; ++i) {
        consider(kItemKeys[i].key);
        for (const std::string& alias : words(kItemKeys[i].aliases)) {
            consider(alias);
        }
    }
    // A third of the name, at least one edit and at most three: "artsit" is
    // artist, "xyz" is nothing.
    const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, name.size() / 3));
    return bestDistance <= allowed ? best : std::string();
}

namespace {

struct NamedValue {
    const char* name;
    uint8_t value;
};

constexpr NamedValue kMediaKinds[] = {
    {"music", 1},    {"audiobook", 2}, {"musicvideo", 6}, {"movie", 9},    {"tvshow", 10},
    {"booklet", 11}, {"ringtone", 14}, {"podcast", 21},   {"itunesu", 23},
};
// 4 is the older form of explicit, still found in files.
constexpr NamedValue kRatings[] = {{"none", 0}, {"explicit", 1}, {"clean", 2}, {"explicit", 4}};

template <size_t N>
const char* nameOf(const NamedValue (&table)[N], uint8_t value) {
    for (const NamedValue& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return nullptr;
}

template <size_t N>
std::optional<uint8_t> valueOf(const NamedValue (&table)[N], const std::string& name) {
    for (const NamedValue& entry : table) {
        if (equalsIgnoringAsciiCase(name, entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

}  // namespace

const char* mediaKindName(uint8_t value) {
    return nameOf(kMediaKinds, value);
}
const char* ratingName(uint8_t value) {
    return nameOf(kRatings, value);
}
std::optional<uint8_t> findMediaKind(const std::string& name) {
    return valueOf(kMediaKinds, name);
}
std::optional<uint8_t> findRating(const std::string& name) {
    return valueOf(kRatings, name);
}

}  // namespace zel::tool
