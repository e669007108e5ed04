# Cross build for ARM64 Linux with Debian's cross compiler and the arm64 libraries of Debian's
# multiarch (dpkg --add-architecture arm64; g++-aarch64-linux-gnu, libpng-dev:arm64,
# libgif-dev:arm64, libgtest-dev:arm64). The tests run under qemu-aarch64 (qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         -DWHIRL_WINDOW=OFF -DWHIRL_BUILD_TESTS=ON
#   cmake --build build-arm64 && (cd build-arm64 && ctest)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the arm64 libraries live in /usr/lib/aarch64-linux-gnu beside the host's, and their
# headers are the shared ones in /usr/include, so there is no separate sysroot to search.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config must see only the arm64 .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest, and the test discovery at build time, run the target's programs through the emulator;
# -L gives it the cross C library and dynamic loader.
find_program(WHIRL_QEMU_AARCH64 qemu-aarch64)
if(WHIRL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WHIRL_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
