#!/bin/sh
# The Debian package as cpack makes it from the build: lintian finds no error and no warning in
# it, and no other tag than those that cmake/package.cmake accepts with a reason; its version is
# the project's; its description names the three programs, in lines under 80 columns.
#   tests/package_test.sh BUILD_DIR VERSION [ACCEPTED_TAG]...
set -eu
build=$1
version=$2
shift 2
for tool in lintian cpack dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$stage" >/dev/null
package=$(ls "$stage"/whirl_*.deb)

status=0
lintian --pedantic --display-info --display-experimental "$package" 2>/dev/null >"$stage/tags" || true
while IFS= read -r line; do
    case "$line" in
        [EWIPX]:*) ;;
        *) continue ;;
    esac
    tag=$(echo "$line" | cut -d' ' -f3)
    accepted=no
    case "$line" in
        E:* | W:*) ;;
        *) for name in "$@"; do [ "$name" = "$tag" ] && accepted=yes; done ;;
    esac
    [ $accepted = yes ] || { echo "lintian: $line"; status=1; }
done <"$stage/tags"

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Version)" = "$version" ] || { echo "package version $(field Version), not $version"; status=1; }
description=$(field Description)
for program in whirl whirl-capture whirl-saver; do
    echo "$description" | grep -qw -- "$program" || { echo "the description does not name $program"; status=1; }
done
echo "$description" | awk 'length($0) >= 80 { print "description line of " length($0) " columns: " $0; bad = 1 }
                           END { exit bad }' || status=1
[ $status -eq 0 ] && echo "package $version: lintian has nothing to say"
exit $status
