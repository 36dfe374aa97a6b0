# Cross build for 32-bit Windows with Debian's mingw-w64 i686 toolchain.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
