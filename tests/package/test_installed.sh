#!/usr/bin/env bash
# The programs as installed: builds the Debian package (tools/package), unpacks it into a
# temporary root with dpkg-deb -x (no change to the system), and checks the layout, the binding
# to the private board library, the first start's defaults and, where the package has them,
# scanrec and scanview against the packaged simulated board.
# Usage: tests/package/test_installed.sh [PACKAGE.deb]   (without one it runs tools/package)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

deb=${1:-}
if [ -z "$deb" ]; then
    # Appending: opened anew with truncation, /dev/stderr would cut a log file it stands for.
    deb=$("$repo/tools/package" | tee -a /dev/stderr | tail -n 1)
fi
deb=$(realpath "$deb")

work=$(mktemp -d "${TMPDIR:-/tmp}/scanbench-installed.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "ok   $*"; }
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
programs=()
for p in scanbench scanrec scanview; do
    [ -e "$usr/bin/$p" ] && programs+=("$p")
done
echo "package $(basename "$deb"): ${programs[*]}"

# --- layout -------------------------------------------------------------------------------------
check "scanbench is in the package" test -x "$usr/bin/scanbench"
check "board library in the private folder" test -f "$usr/lib/scanbench/libzorix.so"
check "sample files in the data folder" \
    test -f "$usr/share/scanbench/SYSTEM.DAT" -a -f "$usr/share/scanbench/KORVA.ELF"
on_path=$(find "$root" -name 'libzorix.so*' ! -path "$usr/lib/scanbench/*")
check "no board library elsewhere (not on the system's library path)" test -z "$on_path"
check "copyright and changelog" \
    test -f "$usr/share/doc/scanbench/copyright" -a -f "$usr/share/doc/scanbench/changelog.Debian.gz"

# gzip -n: no file name (FLG bit 3) and no time stamp (MTIME 0), so rebuilds give equal bytes.
gzip_n() {
    gzip -t "$1" && [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')" = "0000000000" ]
}
for p in "${programs[@]}"; do
    page=$usr/share/man/man1/$p.1.gz
    check "$p: manual page, gzip -9n" gzip_n "$page"
    sections=$(zcat "$page" | sed -n 's/^\.SH \(.*\)/\1/p' | tr '\n' ',')
    check "$p: manual page sections ($sections)" \
        grep -q 'NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,.*FILES,EXAMPLES,' <<<"$sections"
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
    check "$p: manual page formats without warnings" test -z "$warnings"
done
for p in scanbench scanview; do
    [ -e "$usr/bin/$p" ] || continue
    entry=$usr/share/applications/$p.desktop
    check "$p: desktop entry starts it" grep -qx "Exec=$p\( %f\)\?" "$entry"
    check "$p: icon" test -f "$usr/share/icons/hicolor/scalable/apps/$p.svg"
    if command -v desktop-file-validate >/dev/null; then
        check "$p: desktop entry valid" desktop-file-validate "$entry"
    fi
done

depends=$(dpkg-deb -f "$deb" Depends)
check "Depends computed (libc6, Qt widgets) and the private library not in it" \
    bash -c '[[ $0 == *libc6* && $0 == *libqt6widgets6* && $0 != *zorix* ]]' "$depends"

# --- binding: RUNPATH and the loader's choice, without LD_LIBRARY_PATH ----------------------------
# scanview reads logs only: it needs no board library and must not name one.
for p in "${programs[@]}"; do
    if [ "$p" = scanview ]; then
        check "scanview: not bound to the board library" \
            bash -c '! readelf -d "$0" 2>/dev/null | grep -q "libzorix"' "$usr/bin/$p"
        continue
    fi
    runpath=$(readelf -d "$usr/bin/$p" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p') || true
    check "$p: RUNPATH names the private folder ($runpath)" \
        bash -c '[[ ":$0:" == *":\$ORIGIN/../lib/scanbench:"* ]]' "$runpath"
    # An empty element would make the loader search the working directory.
    check "$p: RUNPATH has no empty element" \
        bash -c '[[ -n $0 && ":$0:" != *"::"* ]]' "$runpath"
    check "$p: no RPATH" bash -c '! readelf -d "$0" 2>/dev/null | grep -q "(RPATH)"' "$usr/bin/$p"
    resolved=$(cd "$work" && env -u LD_LIBRARY_PATH ldd "$usr/bin/$p" 2>/dev/null |
        sed -n 's/^\s*libzorix\.so => \(\S*\).*/\1/p') || true
    [ -n "$resolved" ] && resolved=$(realpath "$resolved")
    check "$p: loader binds $usr/lib/scanbench/libzorix.so (got ${resolved:-nothing})" \
        test "$resolved" = "$usr/lib/scanbench/libzorix.so"
done

# --- first start of the unpacked scanbench: per-user settings naming the installed samples ------
home=$work/home
run=$work/run
mkdir -p "$home" "$run"
trace=$work/trace.txt
(cd "$run" && exec env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$home" \
    QT_QPA_PLATFORM=offscreen SCANBENCH_TRACE="$trace" "$usr/bin/scanbench") \
    >"$work/scanbench.out" 2>&1 &
pid=$!
pids+=("$pid")
online=no
for _ in $(seq 1 300); do # up to 30 s
    if grep -qx $'title\tscanbench - Online Mode' "$trace" 2>/dev/null; then
        online=yes
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
check "unpacked scanbench comes online with the packaged board" test "$online" = yes
# The title comes before the window takes over SIGTERM; until then the signal's default would
# end it, so wait for its handler (SigCgt bit 15) before sending it.
caught=no
for _ in $(seq 1 300); do # up to 30 s
    mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status" 2>/dev/null) || break
    if [ -n "$mask" ] && (((0x$mask >> 14) & 1)); then
        caught=yes
        break
    fi
    sleep 0.1
done
check "scanbench handles SIGTERM once running" test "$caught" = yes
kill -TERM "$pid" 2>/dev/null || true
rc=0
wait "$pid" || rc=$?
check "scanbench ends with 0 on SIGTERM" test "$rc" -eq 0
ini=$home/.config/scanbench/scanbench.INI
check "settings file is the per-user one" test -f "$ini"
check "no settings file in the program's folder" test ! -e "$usr/bin/scanbench.INI"
expected=$(printf '[MCU]\nBaseAdress=768\nSystemFileName=%s\nBootFileName=%s\n' \
    "$usr/share/scanbench/SYSTEM.DAT" "$usr/share/scanbench/KORVA.ELF")
check "first start's defaults name the installed sample files" \
    test "$(cat "$ini" 2>/dev/null)" = "$expected"
if [ "$online" != yes ] || [ "$rc" -ne 0 ]; then
    echo "--- scanbench's output and trace:" >&2
    cat "$work/scanbench.out" "$trace" >&2 2>/dev/null || true
fi

# --- scanrec and scanview, where packaged -------------------------------------------------------
if [ -e "$usr/bin/scanrec" ]; then
    version=$(env -u LD_LIBRARY_PATH HOME="$home" "$usr/bin/scanrec" --version 2>&1 || true)
    check "scanrec --version names the loaded library" \
        grep -qF "$usr/lib/scanbench/libzorix.so" <<<"$version"
    rc=0
    (cd "$run" && env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$home" \
        "$usr/bin/scanrec" endless 1) >"$work/scanrec.out" 2>&1 || rc=$?
    check "scanrec endless 1 exits 0 (exit $rc)" test "$rc" -eq 0
    [ "$rc" -eq 0 ] || cat "$work/scanrec.out" >&2
    log=$run/Data.Txt
    # Whole lines: not empty, every line (the last one too) ends in CR LF, seven columns each.
    whole_lines() {
        [ -s "$log" ] && [ "$(tail -c 2 "$log" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] &&
            LC_ALL=C awk -F'\t\t' '!/\r$/ || NF != 7 { bad = 1 } END { exit bad }' "$log"
    }
    check "Data.Txt holds whole CR LF lines ($(wc -l <"$log" 2>/dev/null || echo 0) lines)" \
        whole_lines
    if [ -e "$usr/bin/scanview" ]; then
        rc=0
        env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen HOME="$home" \
            "$usr/bin/scanview" "$log" --png "$work/run.png" >"$work/scanview.out" 2>&1 || rc=$?
        check "scanview --png exits 0 (exit $rc)" test "$rc" -eq 0
        check "scanview wrote a PNG" \
            test "$(head -c 8 "$work/run.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
            "89504e470d0a1a0a"
    fi
else
    echo "skip scanrec and scanview: not in this package"
fi

if [ "$failures" -ne 0 ]; then
    echo "test_installed: $failures check(s) failed" >&2
    exit 1
fi
echo "test_installed: all checks passed"
