// How the tool names a cover's image type, in reports and in the names of
// extracted files.
#pragma once

#include "mp4/container.h"

namespace zel::tool {

struct ArtworkKind {
    const char* name;       // as reports show it: "jpeg"
    const char* extension;  // of an extracted file: "jpg"
};

inline ArtworkKind artworkKind(MP4TagArtworkType type) {
    switch (type) {
        case MP4_ART_JPEG:
            return {"jpeg", "jpg"};
        case MP4_ART_PNG:
            return {"png", "png"};
        case MP4_ART_BMP:
            return {"bmp", "bmp"};
        case MP4_ART_GIF:
            return {"gif", "gif"};
        default:
            return {"other", "bin"};
    }
}

}  // namespace zel::tool
