#!/bin/sh
# The desktop files as `cmake --install` puts them: the launcher entry and the AppStream metadata
# validate (the metadata together with the entry it launches), the entry starts the installed
# program without a terminal (and in full screen as its action), every icon is a PNG of the size its folder names, and the panel
# sizes show on a dark and on a light panel: their background is transparent (the corners and a
# third of the pixels at least), on black their lit pixels are on average at least 100 of 255
# grey, and on white the pixels they cover are on average at least 130 darker than the white (the
# bright colours alone, which read poorly there, come to about 110 to 125).
#   tests/desktop_files_test.sh BUILD_DIR
set -eu
build=$1
for tool in desktop-file-validate appstreamcli convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null

entry=$stage/usr/share/applications/whirl.desktop
desktop-file-validate "$entry"
set -- "$stage"/usr/share/metainfo/*.metainfo.xml
[ $# -eq 1 ] && [ -f "$1" ] || { echo "not one metainfo file: $*"; exit 1; }
appstreamcli validate --no-net "$1"
appstreamcli validate-tree --no-net "$stage"
grep -qx 'Exec=whirl' "$entry" && [ -x "$stage/usr/bin/whirl" ] || { echo "Exec names no installed program"; exit 1; }
grep -qx 'Exec=whirl --fullscreen' "$entry" || { echo "no action that starts the program in full screen"; exit 1; }
grep -qx 'Terminal=false' "$entry" || { echo "the entry asks for a terminal"; exit 1; }
grep -qx 'Icon=whirl' "$entry" || { echo "the entry names another icon"; exit 1; }

# Width and height stand big-endian in bytes 16 to 23 of a PNG, after its signature and the
# header chunk's length and type.
for size in 16 22 24 32 48 64 128 256; do
    icon=$stage/usr/share/icons/hicolor/${size}x$size/apps/whirl.png
    [ -f "$icon" ] || { echo "no icon of $size x $size"; exit 1; }
    set -- $(od -An -tu1 -j0 -N24 "$icon")
    [ "$2 $3 $4" = "80 78 71" ] || { echo "$icon is not a PNG"; exit 1; }
    width=$(( ${17} << 24 | ${18} << 16 | ${19} << 8 | ${20} ))
    height=$(( ${21} << 24 | ${22} << 16 | ${23} << 8 | ${24} ))
    [ "$width x $height" = "$size x $size" ] || { echo "$icon is $width x $height"; exit 1; }
done
# on BACKGROUND, the average distance from it of the pixels that differ from it: "AVERAGE COUNT".
distanceOn() {
    convert "$1" -background "$2" -alpha remove -colorspace Gray -depth 8 txt:- |
        awk -F'[()]' -v panel="$3" '!/^#/ { split($2, value, ","); d = value[1] - panel; if (d < 0) d = -d
                                           if (d > 0) { count++; sum += d } }
                                   END { print (count ? int(sum / count) : 0), count + 0 }'
}
for size in 16 22 24 32 48; do
    icon=$stage/usr/share/icons/hicolor/${size}x$size/apps/whirl.png
    alpha=$(convert "$icon" -alpha extract -depth 8 txt:- | awk -F'[()]' -v last=$((size - 1)) '
        !/^#/ { split($1, at, "[,:]"); split($2, value, ",")
                if (value[1] == 0) clear++
                if ((at[1] == 0 || at[1] == last) && (at[2] == 0 || at[2] == last) && value[1] != 0) corner++ }
        END { print clear + 0, corner + 0 }')
    set -- $alpha
    [ "$2" -eq 0 ] && [ $(($1 * 3)) -ge $((size * size)) ] ||
        { echo "the $size-pixel icon has no transparent background: $1 clear pixels, $2 opaque corners"; exit 1; }
    set -- $(distanceOn "$icon" black 0)
    [ "$1" -ge 100 ] || { echo "the $size-pixel icon is too dark: its lit pixels are $1 of 255 grey"; exit 1; }
    set -- $(distanceOn "$icon" white 255)
    [ "$1" -ge 130 ] || { echo "the $size-pixel icon is too pale on white: its pixels are $1 of 255 below it"; exit 1; }
done
echo "desktop files: valid, with icons of 16 to 256 pixels, the small ones clear on black and on white"
