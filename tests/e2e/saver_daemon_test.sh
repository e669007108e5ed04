#!/bin/sh
# The screensaver inside the real screensaver daemon on a virtual X server, with the example
# list of programs from the README: both entries carry a name of their own, -activate and
# -select start them, the picture is drawn, and the daemon, which kills the one running each
# time, finds that each one died of its signal ("abnormally" in its log would say otherwise).
# The daemon launches no screensaver as root, so as root the daemon runs as nobody.
#   tests/e2e/saver_daemon_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
for tool in xscreensaver xscreensaver-command Xvfb convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
as_user=""
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null 2>&1 || { echo "skipped: root without runuser"; exit 77; }
    as_user="runuser -u nobody --"
fi

# Under /tmp, which the unprivileged user can reach whatever TMPDIR says.
work=$(mktemp -d /tmp/whirl-saver-daemon.XXXXXX)
chmod 755 "$work"
server=""
daemon=""
finish() {
    [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "$1"
    [ ! -f "$work/daemon.log" ] || grep -i 'whirl\|abnormal' "$work/daemon.log" || true
    exit 1
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display-number" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
[ -s "$work/display-number" ] || { echo "skipped: Xvfb did not start"; exit 77; }
display=:$(cat "$work/display-number")

# The README's example list, as ~/.xscreensaver of a home that holds nothing else.
mkdir "$work/home" "$work/bin"
cp "$build/whirl-saver" "$work/bin/"
{
    printf 'mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\nunfade: False\nsplash: False\n'
    sed -n '/^    programs:/,/^$/p' "$source/README.md" | sed 's/^    //'
} >"$work/home/.xscreensaver"
labels=$(sed -n 's/^ *"\([^"]*\)".*whirl-saver.*/\1/p' "$work/home/.xscreensaver")
[ "$(echo "$labels" | wc -l)" -eq 2 ] || fail "the README's list does not name two entries: $labels"
[ "$(echo "$labels" | sort -u | wc -l)" -eq 2 ] || fail "the README's two entries have the same name: $labels"
[ -z "$as_user" ] || chown -R nobody "$work/home"

run() { $as_user env HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" DISPLAY="$display" "$@"; }
run xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1 &
daemon=$!
ready=no
for _ in $(seq 100); do
    run xscreensaver-command -time >/dev/null 2>&1 && { ready=yes; break; }
    sleep 0.1
done
[ $ready = yes ] || fail "the daemon did not answer"

# wait_for PATTERN [COUNT]: until the daemon's log has COUNT (1) lines matching PATTERN, 10
# seconds at most.
wait_for() {
    for _ in $(seq 100); do
        [ "$(grep -c -- "$1" "$work/daemon.log" || true)" -ge "${2:-1}" ] && return 0
        sleep 0.1
    done
    fail "the daemon's log never showed ${2:-1} of: $1"
}

run xscreensaver-command -activate >/dev/null 2>&1
wait_for 'forked "whirl-saver --root"'
# Drawn: the hub circle and the arms leave more than black on the screen.
drawn=no
for _ in $(seq 50); do
    colours=$(DISPLAY="$display" convert x:root -format '%k' info: 2>/dev/null || echo 0)
    [ "$colours" -gt 1 ] && { drawn=yes; break; }
    sleep 0.1
done
[ $drawn = yes ] || fail "nothing drawn after -activate"

# Each selection kills the one running; the daemon logs how each of the two ended.
run xscreensaver-command -select 2 >/dev/null 2>&1
wait_for 'forked "whirl-saver --root --mode cycle"'
run xscreensaver-command -select 1 >/dev/null 2>&1
wait_for 'forked "whirl-saver --root" in' 2
wait_for 'child pid .* (whirl-saver) exited' 2
run xscreensaver-command -deactivate >/dev/null 2>&1
wait_for 'unblanking'
if grep -q 'whirl-saver.*abnormally' "$work/daemon.log"; then fail "the daemon found an abnormal end"; fi
echo "screensaver daemon: both entries ran and ended by their signal"
