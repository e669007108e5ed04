#!/bin/sh
# The same package from any builder: the source built twice, in other folders (the second build
# inside its source), under another umask, locale, time zone and number of jobs, a while apart,
# gives .deb files equal byte for byte. Every date in it is the source's (the last commit's, or
# the newest changelog entry's where there is no history, or SOURCE_DATE_EPOCH), the manual
# pages' too, and the modes are fixed: directories and programs 0755, other files 0644.
# The builds take the options of BUILD_DIR that shape the package, without tests or benchmarks.
#   tests/package_reproducible_test.sh SOURCE_DIR BUILD_DIR
set -eu
# Physical paths, as git gives them.
source=$(cd "$1" && pwd -P)
build=$(cd "$2" && pwd -P)
for tool in cpack dpkg-deb dpkg-parsechangelog ar tar; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
stage=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$stage"' EXIT
unset SOURCE_DATE_EPOCH MAKEFLAGS MFLAGS MAKELEVEL

has_history() { command -v git >/dev/null 2>&1 && [ "$(git -C "$1" rev-parse --show-toplevel 2>/dev/null)" = "$1" ]; }

# copy_source FROM TO: the source as it stands (uncommitted changes too), without build folders
# or what git ignores; with its history where it has one.
copy_source() {
    mkdir -p "$2"
    if has_history "$1"; then
        git clone -q --shared --no-checkout "$1" "$2"
        (cd "$1" && git ls-files -z --cached --others --exclude-standard |
            tar --null -T - --ignore-failed-read --warning=no-failed-read -cf -) | tar -C "$2" -xf -
    else
        tar -C "$1" --exclude=./build --exclude='./build-*' --exclude=./tests/web/node_modules -cf - . |
            tar -C "$2" -xf -
    fi
}

# The cache entries of BUILD_DIR that shape the programs, as -D options.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
set --
for name in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER WHIRL_ARITHMETIC WHIRL_WINDOW WHIRL_SAVER WHIRL_HARDENING \
    WHIRL_FONT_FILE; do
    if grep -q "^$name:" "$build/CMakeCache.txt"; then set -- "$@" "-D$name=$(cached "$name")"; fi
done
set -- "$@" -DWHIRL_BUILD_TESTS=OFF -DWHIRL_BUILD_BENCHMARKS=OFF

# make_package SOURCE BUILD JOBS [OPTION]...: configured, built and packaged in BUILD/package.
make_package() {
    from=$1 into=$2 jobs=$3
    shift 3
    cmake -G "$generator" -S "$from" -B "$into" "$@" >"$stage/log" 2>&1 &&
        cmake --build "$into" -j "$jobs" >>"$stage/log" 2>&1 &&
        (cd "$into" && cpack -G DEB -B "$into/package" >>"$stage/log" 2>&1) ||
        { tail -n 30 "$stage/log"; echo "the package could not be made in $into"; exit 1; }
}
first=$stage/first
second=$stage/the/second/builder
copy_source "$source" "$first/src"
copy_source "$first/src" "$second/src"
start=$(date +%s)
# Each in a subshell, for its own umask and environment.
(
    umask 0002
    export LC_ALL=C TZ=UTC0
    make_package "$first/src" "$first/build" 2 "$@"
)
(
    umask 0077
    export LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE=fr TZ=XST-14
    make_package "$second/src" "$second/src/out" 3 "$@"
)
echo "two builds in $(($(date +%s) - start)) s"
one=$(ls "$first"/build/package/whirl_*.deb)
two=$(ls "$second"/src/out/package/whirl_*.deb)

export TZ=UTC0 LC_ALL=C
status=0
# listing PACKAGE: its ar members, the control archive and the data archive, with modes and dates.
listing() {
    ar tv "$1"
    ar p "$1" control.tar.gz | tar -tvz --full-time
    dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time
}
if ! cmp -s "$one" "$two"; then
    echo "two builds give different packages:"
    listing "$one" >"$stage/one.list"
    listing "$two" >"$stage/two.list"
    diff "$stage/one.list" "$stage/two.list" || true
    dpkg-deb -x "$one" "$stage/one.files"
    dpkg-deb -x "$two" "$stage/two.files"
    diff -r "$stage/one.files" "$stage/two.files" || true
    status=1
fi

# check_package PACKAGE EPOCH: every date in it is EPOCH, and every mode is fixed.
check_package() {
    day=$(date -d "@$2" +%Y-%m-%d)
    ar_date=$(date -d "@$2" '+%b %e %H:%M %Y')
    tar_date=$(date -d "@$2" '+%Y-%m-%d %H:%M:%S')
    ar tv "$1" | grep -v "^rw-r--r-- 0/0 *[0-9]* $ar_date " | sed 's/^/ar member not 0644 or not dated '"$ar_date"': /'
    { ar p "$1" control.tar.gz | tar -tvz --full-time; dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time; } |
        awk -v date="$tar_date" '$4 " " $5 != date { print "not dated " date ": " $0 }
            $2 != "root/root" { print "owner: " $0 }
            $1 !~ /^(drwxr-xr-x|-rw-r--r--)$/ && !($1 == "-rwxr-xr-x" && $6 ~ /^\.\/usr\/bin\//) { print "mode: " $0 }'
    mkdir -p "$stage/check"
    dpkg-deb -x "$1" "$stage/check"
    for page in "$stage"/check/usr/share/man/man*/*.gz; do
        zcat "$page" | head -n 1 | grep -q "^\.TH [^ ]* [0-9] \"$day\" " ||
            echo "$(basename "$page") is not dated $day: $(zcat "$page" | head -n 1)"
    done
    rm -rf "$stage/check"
}
if has_history "$first/src"; then
    epoch=$(git -C "$first/src" log -1 --format=%ct)
else
    epoch=$(dpkg-parsechangelog -l "$first/src/packaging/changelog" -STimestamp)
fi
check_package "$one" "$epoch" >"$stage/faults"
# SOURCE_DATE_EPOCH comes before the history.
(
    export SOURCE_DATE_EPOCH=1000000000
    make_package "$second/src" "$second/src/out" 3
)
check_package "$two" 1000000000 >>"$stage/faults"
if [ -s "$stage/faults" ]; then
    cat "$stage/faults"
    status=1
fi
[ $status -eq 0 ] && echo "two builds give the same package, $(sha256sum "$one" | cut -d' ' -f1), dated $(date -d "@$epoch" +%Y-%m-%d)"
exit $status
