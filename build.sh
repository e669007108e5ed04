#!/bin/sh
# Set-up and entry point.
#   ./build.sh run    install what is missing, build, and start whirl
#   ./build.sh test   the same set-up with the test tools, then the whole test suite
#   ./build.sh test STAGE...  the same set-up and build, then only those stages (./build.sh help)
#   ./build.sh build  set-up and build only
#   ./build.sh package  set-up, build and make the Debian package build/whirl_VERSION_ARCH.deb
#   ./build.sh web    the web page: build-web/site/ (index.html, whirl.js, whirl.wasm), with Emscripten
# Works on a fresh Debian: packages come from apt-get (through sudo when not root).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${WHIRL_BUILD_DIR:-$here/build}
web_dir=${WHIRL_WEB_BUILD_DIR:-$here/build-web}
jobs=${WHIRL_JOBS:-$(nproc 2>/dev/null || echo 2)}

build_packages="g++ cmake make pkg-config gzip libsdl2-dev libx11-dev console-data libpng-dev libgif-dev"
# The screensaver's monitors.
build_packages="$build_packages libxrandr-dev libxinerama-dev"
# The window on Wayland: the client library, and the protocols of the picture in device pixels
# with wayland-scanner to generate their code; Mesa's OpenGL drivers, the processor's rasteriser
# among them, since SDL draws Wayland windows only through OpenGL; and the plugin with which SDL
# draws the window's frame where the compositor draws none (a recommendation, which apt-get skips
# here).
wayland_packages="libwayland-dev wayland-protocols libwayland-bin libgl1-mesa-dri libegl-mesa0 libdecor-0-plugin-1-cairo"
build_packages="$build_packages $wayland_packages"
# whirl-capture's animated WebP and its video.
capture_packages="libwebp-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
# The video tests decode what it wrote with the FFmpeg tools; the WebP's size is held against
# img2webp's (package webp).
capture_test_packages="ffmpeg webp"
test_packages="googletest libgtest-dev libbenchmark-dev libmpfr-dev xvfb xauth xdotool x11-apps imagemagick clang
    libclang-rt-14-dev libgl1-mesa-dri libglx-mesa0 desktop-file-utils appstream"
# The window tests under a Wayland compositor with no X server and no graphics card.
wayland_test_packages="sway grim wtype jq"
test_packages="$test_packages $wayland_test_packages"
# The terminal display: libchafa and zlib to build; sixel decoding, a terminal library and xterm for
# its tests.
build_packages="$build_packages libchafa-dev zlib1g-dev"
test_packages="$test_packages libsixel-bin libvterm-dev xterm mlterm kitty foot libsixel-dev tmux"
package_packages="dpkg-dev file"
# lintian for the package's test; the screensaver daemon and a server of two monitors for the
# screensaver's.
package_test_packages="lintian"
saver_test_packages="xscreensaver xserver-xephyr"
# The ARM64 cross build, on x86-64 hosts only; the :arm64 packages come through Debian's multiarch.
cross_packages="g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libgtest-dev:arm64 libmpfr-dev:arm64"
# The ARM64 whirl-capture writes the WebP for the comparison; its video is left out (no FFmpeg there).
cross_capture_packages="libwebp-dev:arm64"
web_packages="cmake make gzip console-data emscripten node-acorn"
# The native whirl-capture that draws the site's link preview.
web_capture_packages="g++ pkg-config libpng-dev libgif-dev libwebp-dev"
# What fetching and unpacking the libraries' Debian sources needs (scripts/library-sources).
web_source_packages="bzip2 xz-utils ca-certificates"
# The browser tests, and the sources of whirl-capture's libraries for WebAssembly.
web_test_packages="chromium bzip2 ca-certificates"

missing_packages() {
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) printf '%s ' "$package" ;;
        esac
    done
}

# Sets as_root to what runs a command as root, or ends with the reason given.
find_root() {
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    elif command -v sudo >/dev/null 2>&1; then
        as_root="sudo"
    else
        echo "build.sh: $1 and neither root nor sudo is available" >&2
        exit 1
    fi
}

install_packages() {
    missing=$(missing_packages "$@")
    [ -n "$missing" ] || return 0
    find_root "these Debian packages are missing: $missing"
    echo "build.sh: installing $missing"
    # Another apt-get may hold the lock for a while (a desktop's updater, a second build).
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends $missing
}

make_package() {
    rm -f "$build_dir"/whirl_*.deb
    (cd "$build_dir" && cpack -G DEB)
    echo "build.sh: made $(ls "$build_dir"/whirl_*.deb)"
}

# Installs the package on this machine, as a user would, and runs its programs from there.
install_and_run_package() {
    find_root "the package cannot be installed"
    (cd "$build_dir" && $as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --reinstall -o DPkg::Lock::Timeout=600 ./whirl_*.deb)
    /usr/bin/whirl --version
    picture=$(mktemp)
    printf 'frames 5\n' | /usr/bin/whirl-capture --clock 12:00:00.00 --keys - --png "$picture"
    [ -s "$picture" ] || { echo "build.sh: the installed whirl-capture wrote no picture" >&2; exit 1; }
    rm -f "$picture"
    echo "build.sh: the installed package runs"
}

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir" -j "$jobs"
}

# whirl-capture without the x87 unit (the portable preset's): no x87 instruction in it, and the
# same files as the x87 build's for a few hundred random key scripts.
check_portable_build() {
    portable_dir=$here/build-portable
    (cd "$here" && cmake --preset portable >/dev/null && cmake --build --preset portable -j "$jobs" --target whirl-capture)
    # The check must see the x87 build's instructions before its silence about the other means anything.
    if "$here/scripts/check-no-x87" "$build_dir/whirl-capture" >/dev/null; then
        echo "build.sh: check-no-x87 finds nothing in the x87 build" >&2
        exit 1
    fi
    "$here/scripts/check-no-x87" "$portable_dir/whirl-capture"
    "$here/scripts/compare-builds" -n 300 -j "$jobs" -k "$portable_dir/difference" \
        "$build_dir/whirl-capture" "$portable_dir/whirl-capture"
}

# The unit tests and whirl-capture cross-built for ARM64 and run under qemu-aarch64, and the
# ARM64 runner's files against the x86-64 build's.
check_arm64_build() {
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        echo "build.sh: adding the arm64 architecture to dpkg"
        if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture arm64; else sudo dpkg --add-architecture arm64; fi
    fi
    install_packages $cross_packages $cross_capture_packages
    (cd "$here" && cmake --preset arm64 && cmake --build --preset arm64 -j "$jobs" && ctest --preset arm64 -j "$jobs")
    arm64_dir=$here/build-arm64
    "$here/scripts/compare-builds" -n 300 -j "$jobs" -k "$arm64_dir/difference" "$build_dir/whirl-capture" \
        "qemu-aarch64 -L /usr/aarch64-linux-gnu $arm64_dir/whirl-capture"
}

# Emscripten's optimiser needs acorn, which Debian installs where some Node.js builds do not look.
emscripten_environment() {
    if ! node -e "require('acorn')" >/dev/null 2>&1 && [ -d /usr/share/nodejs/acorn ]; then
        NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
        export NODE_PATH
    fi
}

# whirl-capture built for WebAssembly and run by Node.js: the same files as this build's for a few
# hundred random key scripts.
check_web_capture() {
    "$here/scripts/compare-builds" -n 300 -j "$jobs" -k "$web_dir/difference" "$build_dir/whirl-capture" \
        "node $web_dir/whirl-capture.js"
}

# A native whirl-capture alone, for the site's link preview, when no native build is at hand.
build_native_capture() {
    native_dir=$web_dir/native
    cmake -S "$here" -B "$native_dir" -DCMAKE_BUILD_TYPE=Release -DWHIRL_WINDOW=OFF -DWHIRL_SAVER=OFF \
        -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$native_dir" -j "$jobs" --target whirl-capture
    native_capture=$native_dir/whirl-capture
}

# The site and whirl-capture for Node.js, with the libraries that the page's PNG writer and
# whirl-capture link built from source. $native_capture names the native whirl-capture that
# draws the site's link preview.
build_web() {
    emscripten_environment
    "$here/scripts/library-sources" "$web_dir/library-sources"
    emcmake cmake -S "$here" -B "$web_dir" -DCMAKE_BUILD_TYPE=Release \
        -DWHIRL_LIBRARY_SOURCES="$web_dir/library-sources" -DWHIRL_NATIVE_CAPTURE="$native_capture"
    cmake --build "$web_dir" -j "$jobs"
}

# puppeteer-core for the browser tests, from the committed lock, into tests/web/node_modules.
install_test_modules() {
    command -v npm >/dev/null 2>&1 || install_packages nodejs npm
    modules=$here/tests/web/node_modules
    if [ ! -f "$modules/.package-lock.json" ] || [ "$here/tests/web/package-lock.json" -nt "$modules/.package-lock.json" ]; then
        if ! (cd "$here/tests/web" && npm ci --ignore-scripts --no-audit --no-fund); then
            # The browser tests are part of the suite: without them it is not the whole suite.
            rm -rf "$modules"
            echo "build.sh: puppeteer-core could not be installed from the npm registry (npm ci in" \
                "tests/web), which the browser tests need" >&2
            exit 1
        fi
    fi
}

# The test suite's stages, in the order `./build.sh test` runs them all. Every stage runs after
# the set-up (the packages and the browser tests' modules) and the build with the tests, both of
# which do nothing when already done.
test_stages="web asan portable shuffled fuzz package portable-files arm64-files web-files suite"

describe_stage() {
    case "$1" in
        web) echo "the site and whirl-capture for WebAssembly (build-web/)" ;;
        asan) echo "the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)" ;;
        portable) echo "the unit tests with the arithmetic in software instead of the x87 unit (build-portable/)" ;;
        shuffled) echo "each unit-test binary whole, in its order and shuffled, portable and x87" ;;
        fuzz) echo "every committed fuzz seed, then a few seconds of fuzzing per target" ;;
        package) echo "the Debian package made, installed here and run" ;;
        portable-files) echo "the portable whirl-capture's files against the x87 build's" ;;
        arm64-files) echo "on x86-64: the ARM64 cross build's unit tests and files under qemu" ;;
        web-files) echo "whirl-capture for WebAssembly under Node.js against this build's" ;;
        suite) echo "the whole CTest suite of the build (its summary ends the output)" ;;
        *) return 1 ;;
    esac
}

usage() {
    echo "usage: ./build.sh [run|build|package|web|test [STAGE]...|help]"
    echo "  run      install what is missing, build, and start whirl"
    echo "  build    set-up and build only"
    echo "  package  set-up, build and make the Debian package"
    echo "  web      the web page in build-web/site"
    echo "  test     the whole test suite; with stages, only those (after the set-up and the build):"
    for stage in $test_stages; do printf '    %-15s %s\n' "$stage" "$(describe_stage "$stage")"; done
}

run_test_stage() {
    case "$1" in
        web)
            native_capture=$build_dir/whirl-capture
            build_web
            ;;
        asan)
            cmake --preset asan
            cmake --build --preset asan -j "$jobs"
            ctest --preset asan -j "$jobs" --label-exclude e2e
            ;;
        portable)
            cmake --preset portable
            cmake --build --preset portable -j "$jobs"
            ctest --preset portable -j "$jobs"
            ;;
        shuffled)
            # A test that leaks state fails, which ctest's one process per test hides.
            # (A stage run on the right of || would ignore its own failures: set -e is off there.)
            if [ ! -d "$here/build-portable" ]; then run_test_stage portable; fi
            "$here/scripts/run-shuffled" "$here/build-portable"
            "$here/scripts/run-shuffled" "$build_dir"
            ;;
        fuzz) "$here/fuzz/run-fuzzers" --replay 10 ;;
        package)
            make_package
            install_and_run_package
            ;;
        portable-files) check_portable_build ;;
        arm64-files)
            if [ "$(dpkg --print-architecture)" = amd64 ]; then check_arm64_build; fi
            ;;
        web-files)
            if [ ! -f "$web_dir/whirl-capture.js" ]; then run_test_stage web; fi
            check_web_capture
            ;;
        suite)
            # The browser tests need the site.
            if [ ! -f "$web_dir/site/whirl.js" ]; then run_test_stage web; fi
            (cd "$build_dir" && ctest --output-on-failure -j "$jobs")
            ;;
    esac
}

run_test_stages() {
    for stage in "$@"; do
        describe_stage "$stage" >/dev/null || { echo "build.sh: no test stage '$stage'" >&2; usage >&2; exit 2; }
    done
    install_packages $build_packages $capture_packages $test_packages $capture_test_packages $package_packages \
        $package_test_packages $saver_test_packages $web_packages $web_source_packages $web_test_packages
    install_test_modules
    configure_and_build -DWHIRL_BUILD_TESTS=ON -DWHIRL_BUILD_BENCHMARKS=ON -DWHIRL_WEB_BUILD_DIR="$web_dir"
    [ $# -gt 0 ] || set -- $test_stages
    for stage in "$@"; do
        echo "build.sh: test stage $stage: $(describe_stage "$stage")"
        run_test_stage "$stage"
    done
}

command=${1:-run}
case "$command" in
    run)
        install_packages $build_packages $capture_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        exec "$build_dir/whirl"
        ;;
    build)
        install_packages $build_packages $capture_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        ;;
    package)
        install_packages $build_packages $capture_packages $package_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        make_package
        ;;
    web)
        install_packages $web_packages $web_capture_packages $web_source_packages
        build_native_capture
        build_web
        echo "build.sh: the site is in $web_dir/site; serve it, e.g. with node programs/web/serve.mjs $web_dir/site"
        ;;
    test)
        shift
        run_test_stages "$@"
        ;;
    help | -h | --help)
        usage
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac
