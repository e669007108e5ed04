#!/bin/sh
# scripts/check-layout against planted includes: for each case a small tree outside any git
# checkout, with one file including one header, and whether the check must refuse it.
#   tests/layout_check_test.sh SOURCE_DIR
set -eu

source_dir=$1
check=$source_dir/scripts/check-layout
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

folders="engine services platform/host platform/sdl platform/x11 programs/common programs/web
    programs/whirl programs/whirl-capture"

# A tree with a header in every folder, and the tree's list that the check compares the folders with.
makeTree() {
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/docs"
    for folder in $folders; do
        mkdir -p "$scratch/tree/$folder"
        : >"$scratch/tree/$folder/part.h"
    done
    {
        echo "## The tree"
        echo '```text'
        echo "docs/"
        echo "engine/"
        echo "platform/"
        echo "  host/"
        echo "  sdl/"
        echo "  x11/"
        echo "programs/"
        echo "  common/"
        echo "  web/"
        echo "  whirl-capture/"
        echo "  whirl/"
        echo "services/"
        echo '```'
    } >"$scratch/tree/docs/architecture.md"
}

failures=0
# from (a folder), included header, refused (1) or accepted (0)
while read -r from target refused; do
    [ -n "$from" ] || continue
    makeTree
    printf '#include "%s"\n' "$target" >"$scratch/tree/$from/planted.cpp"
    if sh "$check" "$scratch/tree" >"$scratch/out" 2>&1; then status=0; else status=1; fi
    if [ "$status" != "$refused" ]; then
        echo "FAIL: $from/planted.cpp including $target: expected $([ "$refused" = 1 ] && echo refusal || echo acceptance)," \
            "got:" >&2
        cat "$scratch/out" >&2
        failures=$((failures + 1))
    elif [ "$refused" = 1 ] && ! grep -q "check-layout: $from/planted.cpp includes $target" "$scratch/out"; then
        echo "FAIL: $from/planted.cpp including $target refused without naming the include:" >&2
        cat "$scratch/out" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
programs/web              programs/whirl-capture/part.h   1
programs/whirl-capture    programs/whirl/part.h           1
programs/whirl            programs/web/part.h             1
programs/common           programs/whirl/part.h           1
programs/web              programs/web/part.h             0
programs/web              programs/common/part.h          0
programs/whirl-capture    platform/host/part.h            0
programs/whirl            platform/sdl/part.h             0
programs/whirl            engine/part.h                   0
platform/sdl              platform/x11/part.h             1
platform/sdl              programs/whirl/part.h           1
platform/host             platform/sdl/part.h             1
platform/sdl              platform/host/part.h            0
engine                    platform/host/part.h            1
engine                    programs/common/part.h          1
engine                    services/part.h                 0
services                  engine/part.h                   1
CASES

# A folder that the tree's list leaves out.
makeTree
mkdir -p "$scratch/tree/programs/extra"
: >"$scratch/tree/programs/extra/part.h"
if sh "$check" "$scratch/tree" >"$scratch/out" 2>&1 ||
    ! grep -q "does not list the folder programs/extra/" "$scratch/out"; then
    echo "FAIL: a folder missing from docs/architecture.md's tree was not reported:" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "layout_check: every planted include judged as it should be"
