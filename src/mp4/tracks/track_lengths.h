// The movie with the track lengths players see: a fragmented file's taken
// from its fragments, read once on first use.
#pragma once

#include "mp4/mp4_file.h"

namespace zel::mp4 {

const Movie& movieWithLengths(Mp4File& file);

}  // namespace zel::mp4
