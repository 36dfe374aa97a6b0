/*
 * Prints a finished file report as indented text, one section after another, each headed by its
 * name and, for lists, a count. Tags go through label, which lines up their values in one column,
 * and an absent value shows as "-" so that its row stays in place. Text taken from the file passes
 * through toShownText before it is printed.
 */
#include "report_text.h"

#include <zelmp4/zelmp4.h>

#include "time_text.h"
#include "utf8_text.h"

#include <iomanip>

namespace zel::tool {
namespace {

// Wide enough for the fixed labels here with a gap after them; the longest, compilation, has 11
// characters.
constexpr int kLabelWidth = 14;

std::ostream& label(std::ostream& out, const char* name) {
    // std::setw holds for the next output only, so the value after the label is not padded, while
    // std::left stays set on the stream. A name longer than the width is not cut but runs into its
    // value.
    return out << "  " << std::left << std::setw(kLabelWidth) << name;
}

template <typename T>
void printNumber(std::ostream& out, const char* name, const std::optional<T>& value) {
    label(out, name);
    if (value) {
        // The plus turns a small integer into an int: a uint8_t of 65 would otherwise print as the
        // letter A.
        out << +*value << '\n';
    } else {
        out << "-\n";
    }
}

// 0 and 1 as the tool takes them; any other byte as it stands.
void printFlag(std::ostream& out, const char* name, const std::optional<uint8_t>& flag) {
    label(out, name);
    if (!flag) {
        // The absent case comes first because the tests below read the byte.
        out << "-\n";
    } else if (*flag <= 1) {
        out << (*flag ? "yes" : "no") << '\n';
    } else {
        out << +*flag << '\n';
    }
}

void printPair(std::ostream& out, const char* name, const std::optional<NumberPair>& pair) {
    label(out, name);
    if (pair) {
        out << pair->first << " of " << pair->second << '\n';
    } else {
        out << "-\n";
    }
}

void printTracks(const std::vector<TrackReport>& tracks, std::ostream& out) {
    out << "tracks: " << tracks.size() << '\n';
    for (const TrackReport& track : tracks) {
        out << "  #" << track.id << ' ' << toShownText(track.type.value_or("????")) << "  timescale "
            << track.timescale << "  duration ";
        if (!track.duration) {
            out << "unknown\n";
            continue;
        }
        out << *track.duration;
        // A timescale of 0 gives no length in seconds and would divide by zero, so only the raw
        // duration is printed.
        if (track.timescale != 0) {
            // Whole seconds and the ms below them: a count of ms may not fit 64 bits.
            const uint64_t seconds = *track.duration / track.timescale;
            // The remainder is taken before the multiplication, so the result stays below 1000 and
            // is rounded down. A duration of 100000 at 44100 gives 2 seconds, a remainder of 11800
            // and 267 ms.
            const auto ms = static_cast<uint32_t>(*track.duration % track.timescale * 1000 / track.timescale);
            out << " (" << formatSeconds(seconds, ms) << ')';
        }
        out << '\n';
    }
}

void printTags(const TagReport& tags, std::ostream& out) {
    out << "tags:\n";
    for (const auto& [name, text] : tags.texts) {
        label(out, name) << (text ? toShownText(*text) : "-") << '\n';
    }
    printPair(out, "track", tags.track);
    printPair(out, "disk", tags.disk);
    printNumber(out, "tempo", tags.tempo);
    // Written out instead of through printNumber, so that the genre's name can follow the number;
    // a number without a known name stands alone.
    label(out, "genreType");
    if (!tags.genreType) {
        out << "-\n";
    } else if (const char* name = zelmp4_genre_name(*tags.genreType)) {
        out << *tags.genreType << " (" << name << ")\n";
    } else {
        out << *tags.genreType << '\n';
    }
    printNumber(out, "genreID", tags.genreID);
    printFlag(out, "compilation", tags.compilation);
    printFlag(out, "gapless", tags.gapless);
}

void printArtworks(const std::vector<ArtworkReport>& artworks, std::ostream& out) {
    out << "artworks: " << artworks.size() << '\n';
    for (size_t i = 0; i < artworks.size(); ++i) {
        const ArtworkReport& artwork = artworks[i];
        // Shown positions count from 1, while the index counts from 0.
        out << "  " << i + 1 << ". " << artwork.type << ", " << artwork.size << " bytes, sha256 "
            << artwork.sha256 << '\n';
    }
}

void printChapters(const FileReport& report, std::ostream& out) {
    out << "chapters: " << report.chapters.size();
    if (report.chapterKind) {
        out << " (" << *report.chapterKind << ')';
    }
    out << '\n';
    for (size_t i = 0; i < report.chapters.size(); ++i) {
        const ChapterReport& chapter = report.chapters[i];
        // The start is formatted as a time, but the duration stays a plain count of milliseconds.
        out << "  " << i + 1 << ". " << formatMilliseconds(chapter.start) << "  " << chapter.duration
            << " ms  " << toShownText(chapter.title) << '\n';
    }
}

// One line per value: code, freeform name, type, size and what the value
// means (its line breaks and other controls escaped, so that each stays one
// line).
void printItems(const std::optional<std::vector<ItemReport>>& items, std::ostream& out) {
    // An absent list is told apart from an empty one, which prints "items: 0".
    if (!items) {
        out << "items: not listed by this build's container layer\n";
        return;
    }
    out << "items: " << items->size() << '\n';
    for (size_t i = 0; i < items->size(); ++i) {
        const ItemReport& item = (*items)[i];
        out << "  " << i + 1 << ". " << toShownText(latin1ToUtf8(item.code));
        if (item.name) {
            out << ' ' << toShownText(*item.name);
        }
        out << "  type " << (item.type ? std::to_string(*item.type) : "-") << "  " << item.size << " bytes";
        // The decoded meaning depends on the type, so a value without one ends after its size.
        if (item.type) {
            out << "  " << toShownText(item.decoded);
        }
        out << '\n';
    }
}

}  // namespace

// The sections come in the same order as the members of the JSON report.
void printReport(const FileReport& report, std::ostream& out) {
    printTracks(report.tracks, out);
    printTags(report.tags, out);
    printArtworks(report.artworks, out);
    printChapters(report, out);
    printItems(report.items, out);
}

}  // namespace zel::tool
