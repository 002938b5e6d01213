#!/usr/bin/env bash
# The programs as installed: builds the Debian packages (tools/package), checks lintian's report,
# unpacks scanbench and scanbench-sim into a temporary root with dpkg-deb -x (no change to the
# system) and makes the board alternative's links there by hand, as the sim's postinst names them
# (relative, so the root's own files are reached). Then checks the layout, the binding to the
# private board library, the bench's settings file as root and as an ordinary user, scanrec and
# scanview, the manual pages, completion and AppStream data, the service unit; installs and purges
# the packages in a throwaway root (test_purge.sh); last, a second build from a copy of the tree
# at another path must give byte-identical packages.
# Usage: tests/package/test_installed.sh [PACKAGE-FOLDER]   (without one it runs tools/package)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

debs=${1:-}
if [ -z "$debs" ]; then
    # Appending: opened anew with truncation, /dev/stderr would cut a log file it stands for.
    debs=$("$repo/tools/package" | tee -a /dev/stderr | tail -n 1)
fi
debs=$(realpath "$debs")
main_deb=$(echo "$debs"/scanbench_*_*.deb)
sim_deb=$(echo "$debs"/scanbench-sim_*_*.deb)

work=$(mktemp -d "${TMPDIR:-/tmp}/scanbench-installed.XXXXXX")
chmod 755 "$work" # the ordinary user's rows need to reach the unpacked root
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

# --- the packages and lintian --------------------------------------------------------------------
for p in scanbench scanbench-sim scanbench-dbgsym scanbench-sim-dbgsym; do
    check "package $p built" test -f "$(echo "$debs/${p}_"*.deb)"
done
report=$debs/lintian.txt
check "lintian -I --pedantic: no error" bash -c '! grep -q "^E: " "$0"' "$report"
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-pie \
    hardening-no-relro maintscript-calls-ldconfig custom-library-search-path \
    binary-or-shlib-defines-rpath package-contains-timestamped-gzip; do
    check "lintian: no $tag" bash -c '! grep -q ": $1\b" "$0"' "$report" "$tag"
done
[ -s "$report" ] && sed 's/^/     lintian: /' "$report"

depends=$(dpkg-deb -f "$main_deb" Depends)
check "scanbench depends on the board library as a virtual package ($depends)" \
    bash -c '[[ $0 == *"scanbench-sim | scanbench-board-library"* && $0 == *libqt6widgets6* ]]' \
    "$depends"
check "scanbench-sim provides scanbench-board-library" \
    test "$(dpkg-deb -f "$sim_deb" Provides)" = scanbench-board-library
check "a source package built (3.0 (native), $(basename "$debs"/*.dsc))" \
    grep -qx 'Format: 3.0 (native)' "$debs/scanbench_$(dpkg-deb -f "$main_deb" Version).dsc"
version=$(dpkg-deb -f "$main_deb" Version)
check "the package's version is the changelog's ($version)" \
    test "$version" = "$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)"
for meta in "$repo"/packaging/*.metainfo.xml; do
    check "$(basename "$meta"): its latest release is $version" \
        grep -qF "<release version=\"$version\"" <(grep -m1 '<release ' "$meta")
done
check "the bench's settings file is a conffile" \
    grep -qx /etc/scanbench/scanbench.INI <(dpkg-deb -I "$main_deb" conffiles)
scripts=$work/scripts
mkdir -p "$scripts"
for deb in "$main_deb" "$sim_deb"; do
    dpkg-deb -e "$deb" "$scripts/$(basename "$deb")"
done
check "no maintainer script calls ldconfig or dpkg-divert" \
    bash -c '! grep -rqE "ldconfig|dpkg-divert" "$0"' "$scripts"

# --- unpacked, with the alternative's links made by hand ------------------------------------------
root=$work/root
usr=$root/usr
dpkg-deb -x "$main_deb" "$root"
dpkg-deb -x "$sim_deb" "$root"
# "update-alternatives --install LINK NAME PATH PRIORITY --slave LINK NAME PATH ..." from the
# postinst, its continued lines joined.
read -ra words < <(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$scripts/$(basename "$sim_deb")/postinst" |
    grep -m1 'update-alternatives' | tr -s ' ')
links=0
for ((i = 0; i < ${#words[@]}; i++)); do
    case ${words[i]} in
        --install | --slave)
            link=$root${words[i + 1]} target=$root${words[i + 3]}
            check "alternative ${words[i + 2]}: ${words[i + 3]} is in the package" test -f "$target"
            mkdir -p "$(dirname "$link")"
            ln -s "$(realpath --relative-to="$(dirname "$link")" "$target")" "$link"
            links=$((links + 1))
            ;;
    esac
done
check "postinst registers the library, its description and the two board files ($links links)" \
    test "$links" -eq 4
check "prerm removes the alternative" \
    grep -q 'update-alternatives --remove scanbench-board' "$scripts/$(basename "$sim_deb")/prerm"

programs=(scanbench scanrec scanview)
for p in "${programs[@]}"; do check "$p is in the package" test -x "$usr/bin/$p"; done
check "the summary's JSON Schema is in the package, as scanrec's manual names it" \
    python3 -c 'import json, sys; json.load(open(sys.argv[1]))' \
    "$usr/share/scanbench/schema/scanrec-summary.schema.json"
on_path=$(find "$root" -name 'libzorix.so*' ! -path "$usr/lib/scanbench/*")
check "no board library elsewhere (not on the system's library path)" test -z "$on_path"

# gzip -n: no file name (FLG bit 3) and no time stamp (MTIME 0), so rebuilds give equal bytes.
gzip_n() {
    gzip -t "$1" && [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')" = "0000000000" ]
}
version=$(dpkg-deb -f "$main_deb" Version)
upstream=${version%-*}
for p in "${programs[@]}"; do
    page=$usr/share/man/man1/$p.1.gz
    check "$p: manual page, gzip -9n" gzip_n "$page"
    sections=$(zcat "$page" | sed -n 's/^\.SH \(.*\)/\1/p' | tr '\n' ',')
    check "$p: manual page sections ($sections)" \
        grep -q 'NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,.*FILES,EXAMPLES,' <<<"$sections"
    check "$p --version: the package's version" \
        bash -c '"$0" --version 2>/dev/null | head -1 | grep -q "^$1 $2\b"' "$usr/bin/$p" "$p" "$upstream"
    check "$p: the version in the manual page's footer" \
        bash -c 'zcat "$0" | grep -q "^\.TH .*\"scanbench $1\""' "$page" "$upstream"
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
    check "$p: manual page formats without warnings" test -z "$warnings"
done
# Every exit code scanrec has, in its page's EXIT STATUS.
codes=$(zcat "$usr/share/man/man1/scanrec.1.gz" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' |
    sed -n '/^\.TP/{n;s/^\.B *//p}' | tr '\n' ' ')
check "scanrec's page lists exit codes 0 1 2 3 4 128+N ($codes)" \
    test "$codes" = "0 1 2 3 4 128+N "
for p in scanbench scanview; do
    entry=$usr/share/applications/$p.desktop
    check "$p: desktop entry starts it" grep -qx "Exec=$p\( %f\)\?" "$entry"
    check "$p: icon" test -f "$usr/share/icons/hicolor/scalable/apps/$p.svg"
    if command -v desktop-file-validate >/dev/null; then
        check "$p: desktop entry valid" desktop-file-validate "$entry"
    fi
    check "$p: AppStream data valid" \
        bash -c 'appstreamcli validate --no-net --pedantic "$0" >/dev/null' \
        "$usr/share/metainfo/org.example.$p.metainfo.xml"
done

# bash completion, sourced as bash-completion loads it.
complete_words() { # complete_words PROGRAM WORD... : the candidates for the last word
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        complete -p "$1" >/dev/null && "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")" \
            "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"; printf "%s\n" "${COMPREPLY[@]}"' \
        "$usr/share/bash-completion/completions/$1" "$@"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
    check "completion: scanrec e -> endless" \
        test "$(complete_words scanrec scanrec e)" = endless
    check "completion: scanrec --ti -> --time-factor --timeout" \
        test "$(complete_words scanrec scanrec --ti | sort | tr '\n' ' ')" = "--time-factor --timeout "
    check "completion: scanview log --pn -> --png" \
        test "$(complete_words scanview scanview Data.Txt --pn)" = --png
else
    echo "skip completion: bash-completion is not installed"
fi

# --- binding: RUNPATH and the loader's choice, without LD_LIBRARY_PATH ----------------------------
# scanview reads logs only: it needs no board library and must not name one. A libzorix.so lying
# beside an installed program is not loaded.
cp "$usr/lib/scanbench/sim/libzorix.so" "$usr/bin/libzorix.so"
for p in "${programs[@]}"; do
    if [ "$p" = scanview ]; then
        check "scanview: not bound to the board library" \
            bash -c '! readelf -d "$0" 2>/dev/null | grep -q "libzorix"' "$usr/bin/$p"
        continue
    fi
    runpath=$(readelf -d "$usr/bin/$p" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p') || true
    check "$p: RUNPATH is the private folder only ($runpath)" \
        test "$runpath" = '$ORIGIN/../lib/scanbench'
    check "$p: no RPATH" bash -c '! readelf -d "$0" 2>/dev/null | grep -q "(RPATH)"' "$usr/bin/$p"
    check "$p: BIND_NOW and PIE" \
        bash -c 'readelf -d "$0" | grep -q "Flags: NOW PIE"' "$usr/bin/$p"
    resolved=$(cd "$usr/bin" && env -u LD_LIBRARY_PATH ldd "$usr/bin/$p" 2>/dev/null |
        sed -n 's/^\s*libzorix\.so => \(\S*\).*/\1/p') || true
    [ -n "$resolved" ] && resolved=$(realpath -s "$resolved")
    check "$p: loader binds the alternative's link $usr/lib/scanbench/libzorix.so, not the one beside it (got ${resolved:-nothing})" \
        test "$resolved" = "$usr/lib/scanbench/libzorix.so"
done
rm "$usr/bin/libzorix.so"

# --- the bench's settings file -------------------------------------------------------------------
# The unpacked root's bench file names the root's board files, as /etc's names /usr's.
bench=$root/etc/scanbench/scanbench.INI
check "the bench file names the alternative's board files" \
    grep -qx "SystemFileName=/usr/share/scanbench/SYSTEM.DAT" "$bench"
sed -i "s|=/usr/|=$usr/|; s|^BaseAdress=.*|BaseAdress=640|" "$bench"
chmod 644 "$bench"
bench_text=$(cat "$bench")

home=$work/home
run=$work/run
mkdir -p "$home" "$run"
chmod 777 "$run"
trace=$work/trace.txt
(cd "$run" && exec env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$home" \
    QT_QPA_PLATFORM=offscreen SCANBENCH_TRACE="$trace" ZORIX_CALLS="$work/calls-window.txt" \
    "$usr/bin/scanbench") >"$work/scanbench.out" 2>&1 &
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
check "scanbench initialised the board at the bench file's base 640" \
    grep -q $'^InitMcuSystem3\tbase 640 ' "$work/calls-window.txt"
check "the complete bench file is left as it was" test "$(cat "$bench")" = "$bench_text"
check "no per-user file where the bench file holds everything" \
    test ! -e "$home/.config/scanbench/scanbench.INI"
check "no settings file in the program's folder" test ! -e "$usr/bin/scanbench.INI"
if [ "$online" != yes ] || [ "$rc" -ne 0 ]; then
    echo "--- scanbench's output and trace:" >&2
    cat "$work/scanbench.out" "$trace" >&2 2>/dev/null || true
fi

# An ordinary user at a bench file that lacks a key: the bench's values, the key in the user's
# own file, the bench file untouched.
if [ "$(id -u)" -eq 0 ]; then
    sed -i '/^BootFileName=/d' "$bench"
    bench_text=$(cat "$bench")
    user_home=$work/user-home
    mkdir -p "$user_home"
    chown nobody:nogroup "$user_home"
    rc=0
    (cd "$run" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$user_home" \
        ZORIX_CALLS="$run/calls-user.txt" "$usr/bin/scanrec" --quiet --out "$run/user.txt" \
        endless 0.5) >"$work/scanrec-user.out" 2>&1 || rc=$?
    check "an ordinary user's scanrec at the bench exits 0 (exit $rc)" test "$rc" -eq 0
    [ "$rc" -eq 0 ] || cat "$work/scanrec-user.out" >&2
    check "it used the bench file's base 640" \
        grep -q $'^InitMcuSystem3\tbase 640 ' "$run/calls-user.txt"
    check "the bench file is untouched" test "$(cat "$bench")" = "$bench_text"
    check "nothing written on the user's behalf" test ! -e "$user_home/.config"
    # A service account: no home at all, the bench file incomplete; nothing to write, so it runs.
    rc=0
    (cd "$run" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME=/nonexistent \
        "$usr/bin/scanrec" --quiet --out "$run/service.txt" endless 0.3) \
        >"$work/scanrec-service.out" 2>&1 || rc=$?
    check "a service account without a home records at the bench (exit $rc)" test "$rc" -eq 0
    [ "$rc" -eq 0 ] || cat "$work/scanrec-service.out" >&2
else
    echo "skip the ordinary user's run at the bench: needs root to become another user"
fi

# Without a bench settings folder (as cmake --install lays it out) the built-in defaults name the
# installed board files, and a first start writes no file for them.
rm -r "$root/etc/scanbench"
home2=$work/home2
mkdir -p "$home2"
rc=0
(cd "$run" && env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$home2" \
    "$usr/bin/scanrec" --quiet endless 1) >"$work/scanrec.out" 2>&1 || rc=$?
check "scanrec endless 1 without a bench file exits 0 (exit $rc)" test "$rc" -eq 0
[ "$rc" -eq 0 ] || cat "$work/scanrec.out" >&2
check "no settings file written for the defaults" test ! -e "$home2/.config"
shown=$(env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME HOME="$home2" "$usr/bin/scanrec" --show-settings)
expected=$(printf '[MCU]\n; built-in default\nBaseAdress=768\n; built-in default\nSystemFileName=%s\n; built-in default\nBootFileName=%s' \
    "$usr/share/scanbench/SYSTEM.DAT" "$usr/share/scanbench/KORVA.ELF")
check "--show-settings: the defaults name the installed board files" test "$shown" = "$expected"

# --- scanrec's log in scanview -------------------------------------------------------------------
version_text=$(env -u LD_LIBRARY_PATH HOME="$home" "$usr/bin/scanrec" --version 2>&1 || true)
check "scanrec --version names the library the alternative selects" \
    grep -qF "$usr/lib/scanbench/sim/libzorix.so" <<<"$version_text"
log=$run/Data.Txt
# Whole lines: not empty, every line (the last one too) ends in CR LF, seven columns each.
whole_lines() {
    [ -s "$log" ] && [ "$(tail -c 2 "$log" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] &&
        LC_ALL=C awk -F'\t\t' '!/\r$/ || NF != 7 { bad = 1 } END { exit bad }' "$log"
}
check "Data.Txt holds whole CR LF lines ($(wc -l <"$log" 2>/dev/null || echo 0) lines)" whole_lines
rc=0
env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen HOME="$home" \
    "$usr/bin/scanview" "$log" --png "$work/run.png" >"$work/scanview.out" 2>&1 || rc=$?
check "scanview --png exits 0 (exit $rc)" test "$rc" -eq 0
check "scanview wrote a PNG" \
    test "$(head -c 8 "$work/run.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a"

# --- the service, the accounts, README.Debian -----------------------------------------------------
check "scanrec@.service is installed" test -f "$root/lib/systemd/system/scanrec@.service"
check "the accounts the service runs as are declared" \
    grep -q '^u scanrec ' "$usr/lib/sysusers.d/scanbench.conf"
check "README.Debian is installed" test -f "$usr/share/doc/scanbench/README.Debian.gz"
for p in scanbench scanrec; do
    check "$p --version says $version" \
        grep -q "^$p $version\$" <(env -u LD_LIBRARY_PATH "$usr/bin/$p" --version 2>&1)
done

# --- installed, used and purged in a throwaway root: nothing left --------------------------------
if "$repo/tests/package/test_purge.sh" "$main_deb" "$sim_deb" >"$work/purge.log" 2>&1; then
    pass "install, two users, purge: nothing left ($(grep -c '^ok' "$work/purge.log") checks)"
else
    sed 's/^/     /' "$work/purge.log" >&2
    fail "install, two users, purge"
fi

# --- a second build from a copy of the tree at another path: the same bytes -----------------------
if [ -z "${1:-}" ]; then
    other=$work/elsewhere/scanbench-copy
    mkdir -p "$other"
    (cd "$repo" && git ls-files -z --cached --others --exclude-standard | grep -zv '^build/' |
        xargs -0 cp -P --parents -t "$other")
    "$other/tools/package" >"$work/second-build.log" 2>&1 || {
        tail -n 20 "$work/second-build.log" >&2
        fail "the second build failed"
    }
    for deb in "$debs"/*.deb "$debs"/*.dsc "$debs"/*.tar.xz; do
        twin=$other/build/package/$(basename "$deb")
        check "$(basename "$deb") is byte-identical from $other" cmp -s "$deb" "$twin"
    done
else
    echo "skip the second build: packages given on the command line"
fi

if [ "$failures" -ne 0 ]; then
    echo "test_installed: $failures check(s) failed" >&2
    exit 1
fi
echo "test_installed: all checks passed"
