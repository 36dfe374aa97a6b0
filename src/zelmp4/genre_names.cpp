// The genre numbers of `gnre` items and their names: the editor's table.
#include <cstring>

#include "editor/tag_keys.h"
#include "zelmp4/zelmp4.h"

extern "C" {

ZELMP4_API const char* ZELMP4_CCONV zelmp4_genre_name(int number) {
    return number >= 1 && size_t(number) <= zel::kGenreCount ? zel::GenreNameTable[number - 1] : nullptr;
}

ZELMP4_API int ZELMP4_CCONV zelmp4_genre_number(const char* name) {
    return name != nullptr ? zel::findGenreNumber(name, std::strlen(name)) : 0;
}

}  // extern "C"
