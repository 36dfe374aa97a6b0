# Cross build for 64-bit Windows with Debian's mingw-w64 x86_64 toolchain.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
#         -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEL_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
