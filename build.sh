#!/bin/sh
# Set-up and entry point.
#   ./build.sh run    install what is missing, build, and start whirl
#   ./build.sh test   the same set-up with the test tools, then the whole test suite
#   ./build.sh build  set-up and build only
#   ./build.sh package  set-up, build and make the Debian package build/whirl_VERSION_ARCH.deb
# Works on a fresh Debian: packages come from apt-get (through sudo when not root).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${WHIRL_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

build_packages="g++ cmake make pkg-config gzip libsdl2-dev libx11-dev console-data libpng-dev libgif-dev"
test_packages="googletest libgtest-dev libbenchmark-dev libmpfr-dev xvfb xauth xdotool x11-apps imagemagick clang
    libclang-rt-14-dev libgl1-mesa-dri libglx-mesa0 desktop-file-utils appstream"
package_packages="dpkg-dev file"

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
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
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
    package)
        install_packages $build_packages $package_packages
        configure_and_build -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF
        make_package
        ;;
    test)
        install_packages $build_packages $test_packages $package_packages
        configure_and_build -DWHIRL_BUILD_TESTS=ON -DWHIRL_BUILD_BENCHMARKS=ON
        # The unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
        cmake --preset asan
        cmake --build --preset asan -j "$jobs"
        ctest --preset asan -j "$jobs" --label-exclude e2e
        # The unit tests with Extended in software instead of the x87 unit (without the window tests).
        cmake --preset portable
        cmake --build --preset portable -j "$jobs"
        ctest --preset portable -j "$jobs"
        # Every committed fuzz seed, then a few seconds of fuzzing per target.
        "$here/fuzz/run-fuzzers" --replay 10
        # The Debian package, installed here and run.
        make_package
        install_and_run_package
        # The whole suite last, so that its summary ends the output.
        cd "$build_dir"
        ctest --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: ./build.sh [run|test|build|package]" >&2
        exit 2
        ;;
esac
