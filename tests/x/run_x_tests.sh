#!/usr/bin/env bash
# Runs the real-input tests on a private X server (Xvfb, on a display it picks
# itself) with a window manager (openbox), both stopped at the end.
#   run_x_tests.sh PROGRAM [gtest arguments]
set -euo pipefail

program=$1
shift
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: the server takes a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it has named itself on the root window
# (_NET_SUPPORTING_WM_CHECK); until then it cannot activate a window.
wm_up=
for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        wm_up=1
        break
    fi
    sleep 0.1
done
if [[ -z $wm_up ]]; then
    echo "openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

# Under the sanitizers: the X client libraries keep their caches until the
# process ends, which the leak check would report, and the keyboard library
# hands strndup a string that ends at its buffer's end, which the strict string
# check reports; the other tests keep both checks.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0:strict_string_checks=0"
fi
QT_QPA_PLATFORM=xcb "$program" "$@"
