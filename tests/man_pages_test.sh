#!/bin/sh
# The manual pages: each reads right from the tree (groff without a warning, a NAME line that
# lexgrog finds, no placeholder left for the build), has its examples and names the other two in
# SEE ALSO; as the build installs them, each header carries the date and the project's version.
#   tests/man_pages_test.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source_dir=$1 build=$2 version=$3
for tool in groff lexgrog zcat; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
pages="whirl.6 whirl-saver.6 whirl-capture.1"
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

for page in $pages; do
    file=$source_dir/man/$page
    warnings=$(groff -ww -z -man "$file" 2>&1) || true
    [ -z "$warnings" ] || fault "$page: groff warns: $warnings"
    lexgrog "$file" >/dev/null 2>&1 || fault "$page: lexgrog finds no NAME line"
    ! grep -n '@[A-Z_]*@' "$file" >/dev/null || fault "$page: a placeholder in the tree: $(grep -n '@[A-Z_]*@' "$file")"
    grep -qx '\.SH EXAMPLES' "$file" || fault "$page: no EXAMPLES section"
    see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$file")
    for other in $pages; do
        [ "$other" = "$page" ] && continue
        echo "$see_also" | grep -q "^\.BR ${other%.*} (${other##*.})" || fault "$page: SEE ALSO does not name $other"
    done
    built=$build/man/$page.gz
    if [ -f "$built" ]; then
        zcat "$built" | head -n 1 | grep -q "^\.TH [^ ]* [0-9] \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"whirl $version\" " ||
            fault "$page as built: $(zcat "$built" | head -n 1)"
    fi
done
[ "$faults" -eq 0 ] || exit 1
echo "manual pages: clean in the tree, dated and with version $version as built"
