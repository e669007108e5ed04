#!/bin/sh
# Set-up and entry point.
#   ./build.sh run    install what is missing, build, and start whirl
#   ./build.sh test   the same set-up with the test tools, then the whole test suite
#   ./build.sh build  set-up and build only
# Works on a fresh Debian: packages come from apt-get (through sudo when not root).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${WHIRL_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

build_packages="g++ cmake make pkg-config gzip libsdl2-dev libx11-dev console-data libpng-dev libgif-dev"
test_packages="googletest libgtest-dev libbenchmark-dev libmpfr-dev xvfb xauth xdotool x11-apps imagemagick clang libclang-rt-14-dev"

missing_packages() {
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) printf '%s ' "$package" ;;
        esac
    done
}

install_packages() {
    missing=$(missing_packages "$@")
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    elif command -v sudo >/dev/null 2>&1; then
        as_root="sudo"
    else
        echo "build.sh: these Debian packages are missing and neither root nor sudo is available: $missing" >&2
        exit 1
    fi
    echo "build.sh: installing $missing"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir" -j "$jobs"
}

command=${1:-run}
case "$command" in
    run)
        install_packages $build_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        exec "$build_dir/whirl"
        ;;
    build)
        install_packages $build_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        ;;
    test)
        install_packages $build_packages $test_packages
        configure_and_build -DWHIRL_BUILD_TESTS=ON -DWHIRL_BUILD_BENCHMARKS=ON
        # The unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
        cmake --preset asan
        cmake --build --preset asan -j "$jobs"
        ctest --preset asan -j "$jobs" --label-exclude e2e
        # Every committed fuzz seed, then a few seconds of fuzzing per target.
        "$here/fuzz/run-fuzzers" --replay 10
        # The whole suite last, so that its summary ends the output.
        cd "$build_dir"
        ctest --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: ./build.sh [run|test|build]" >&2
        exit 2
        ;;
esac
