#!/usr/bin/env bash
# scanbench where no window can open: one line of its own and exit 2, never Qt's abort; and the
# two informational options, which need no display at all.
# Usage: tests/scanbench_no_display.sh SCANBENCH VERSION
set -uo pipefail
exe=$1 version=$2
failures=0
# name | environment | argument | exit | the whole of standard error (or, exit 0, of standard output)
while IFS='|' read -r name environment argument code expected; do
    [ -z "$name" ] && continue
    out=$(mktemp) err=$(mktemp)
    # shellcheck disable=SC2086 # the environment is words
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment "$exe" $argument \
        >"$out" 2>"$err" </dev/null
    rc=$?
    got=$(cat "$([ "$code" -eq 0 ] && echo "$out" || echo "$err")")
    if [ "$rc" -ne "$code" ] || [ "$got" != "$expected" ]; then
        echo "FAIL $name: exit $rc (want $code), said:" >&2
        cat "$out" "$err" >&2
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
    rm -f "$out" "$err"
done <<EOF_CASES
no display named|||2|scanbench: no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); scanrec records without one
a display that is not there|DISPLAY=:987||2|scanbench: no display could be opened (DISPLAY=:987)
a platform named without its display|QT_QPA_PLATFORM=xcb||2|scanbench: no display could be opened (DISPLAY=)
version|DISPLAY=:987|--version|0|scanbench $version
EOF_CASES
exit $((failures > 0))
