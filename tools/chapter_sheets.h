// Two more chapter list forms people have at hand: cue sheets (a ripper's
// TRACK, TITLE and INDEX 01 mm:ss:ff lines) and the OGM form
// (CHAPTER01=00:00:00.000 and CHAPTER01NAME=Title).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tag_request.h"

namespace zel::tool {

// Whether text reads as a cue sheet: a line that begins with TRACK or FILE.
bool looksLikeCueSheet(const std::string& text);

// Whether text reads as the OGM form: its first line begins CHAPTERnn=.
bool looksLikeOgmChapters(const std::string& text);

// Each TRACK as a chapter at its INDEX 01 (75 frames a second), titled by
// its TITLE; or (in *error) what is wrong and on which line.
std::optional<std::vector<ChapterEdit>> parseCueSheet(const std::string& text, std::string* error);

// Each CHAPTERnn with its CHAPTERnnNAME, in the order of nn.
std::optional<std::vector<ChapterEdit>> parseOgmChapters(const std::string& text, std::string* error);

}  // namespace zel::tool
