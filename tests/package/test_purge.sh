#!/usr/bin/env bash
# Install, use and purge in a throwaway root: dpkg --root installs scanbench and scanbench-sim
# into a folder that holds only dpkg's database and what the maintainer scripts call (a shell and
# update-alternatives with the C library, so dpkg can chroot into it as it does on a real system);
# two users run scanrec there; then both packages are purged and the root's listing must be the
# one from before the install: no folder, link, alternative or settings file left behind.
# Needs root (chroot). Usage: tests/package/test_purge.sh SCANBENCH.deb SCANBENCH-SIM.deb
set -euo pipefail
main_deb=$(realpath "$1") sim_deb=$(realpath "$2")
if [ "$(id -u)" -ne 0 ]; then
    echo "skip the purge test: dpkg --root runs the maintainer scripts in a chroot, which needs root"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/scanbench-purge.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
root=$work/root
chmod 755 "$work"

# Debian's merged /usr: /bin, /lib and /lib64 are links into /usr.
mkdir -p "$root"/usr/{bin,lib,lib64} "$root"/var/lib/dpkg/{info,updates,alternatives,triggers} \
    "$root"/var/log "$root"/etc/alternatives "$root"/tmp "$root"/home
touch "$root"/var/lib/dpkg/{status,available}
# The links belong to a package, as they belong to base-files on a real system: a package that
# ships files below /lib must not make dpkg take the link for its own folder.
mkdir -p "$work/base/DEBIAN"
for d in bin lib lib64; do ln -s "usr/$d" "$work/base/$d"; done
printf 'Package: base-links\nVersion: 1\nArchitecture: all\nMaintainer: test <t@t>\nDescription: usrmerge links\n' \
    >"$work/base/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/base" "$work/base.deb" >/dev/null
dpkg --root="$root" --log=/dev/null -i "$work/base.deb" >/dev/null
copy_in() { # copy_in FILE: the file and its libraries, at their own paths in the root
    local file
    for file in "$1" $(ldd "$1" | grep -o '/[^ ]*'); do
        mkdir -p "$root$(dirname "$file")"
        cp -nL "$file" "$root$file"
    done
}
copy_in /bin/sh
copy_in /usr/bin/update-alternatives
copy_in /usr/bin/env
copy_in /usr/bin/rm
copy_in /usr/bin/systemd-sysusers
# What scanrec needs from the system besides the board library, for the users' runs.
dpkg-deb -x "$main_deb" "$work/unpacked"
copy_in "$work/unpacked/usr/bin/scanrec"

# dpkg's own state and log change by design, and the system accounts the package declares stay
# after a purge, as Debian's accounts do; everything else must come back as it was.
listing() {
    (cd "$root" && find . \( -path ./var/lib/dpkg -o -path ./var/log \) -prune -o \
        ! -regex '\./etc/\(passwd\|group\|shadow\|gshadow\|\.pwd\.lock\)-?' -printf '%p %y %l\n' | LC_ALL=C sort)
}
before=$(listing)
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else
        echo "FAIL $what" >&2
        failures=$((failures + 1))
    fi
}
dpkg_root() { dpkg --root="$root" --force-depends --log="$work/dpkg.log" "$@"; }

dpkg_root -i "$main_deb" "$sim_deb" >"$work/install.out" 2>&1 ||
    { cat "$work/install.out" >&2; check "both packages install" false; }
# Links inside the root name paths of the root.
check "the alternative's link names the simulated board" \
    test "$(readlink "$root$(readlink "$root/usr/lib/scanbench/libzorix.so")")" = \
    /usr/lib/scanbench/sim/libzorix.so

check "the service's account and group were made" \
    grep -q '^scanbench:.*:scanrec' "$root/etc/group"
if command -v systemd-analyze >/dev/null; then
    # Verified from a folder of its own (the root holds no systemd), its program named where the
    # root holds it.
    mkdir -p "$work/units"
    sed "s|/usr/bin/scanrec|$root/usr/bin/scanrec|" "$root/lib/systemd/system/scanrec@.service" \
        >"$work/units/scanrec@.service"
    # A directive it cannot parse is only a warning to it: any word it says fails the check.
    said=$(cd "$work/units" && systemd-analyze verify --man=no scanrec@rig1.service 2>&1) ||
        said+=" (exit $?)"
    check "systemd-analyze verify scanrec@rig1.service${said:+: $said}" test -z "$said"
else
    echo "skip systemd-analyze verify: systemd is not installed"
fi

# Two users at the bench, in the root as on a real system; their homes are their own business.
# The root has no /proc, without which the loader cannot expand $ORIGIN: the library folder is
# named outright (test_installed.sh checks the RUNPATH itself).
for user in 1 2; do
    home=/home/user$user
    mkdir -p "$root$home"
    chown nobody:nogroup "$root$home"
    rc=0
    chroot --userspec=nobody:nogroup "$root" /usr/bin/env -i HOME="$home" LD_LIBRARY_PATH=/usr/lib/scanbench \
        /bin/sh -c 'cd "$HOME" && exec /usr/bin/scanrec --quiet endless 0.3' \
        >"$work/user$user.out" 2>&1 || rc=$?
    check "user $user records at the installed bench (exit $rc)" test "$rc" -eq 0
    [ "$rc" -eq 0 ] || cat "$work/user$user.out" >&2
    check "user $user: a log, and no per-user settings written" \
        test -s "$root$home/Data.Txt" -a ! -e "$root$home/.config"
done
rm -rf "$root/home/user1" "$root/home/user2"

purged() { # purged DESCRIPTION PACKAGE-GROUPS...: each group purged in turn, then the listing
    local what=$1 group
    shift
    for group in "$@"; do
        # shellcheck disable=SC2086 # a group is words
        dpkg_root --purge $group >"$work/purge.out" 2>&1 ||
            { cat "$work/purge.out" >&2; check "$what: purge $group" false; }
    done
    after=$(listing)
    check "$what leaves the root as it was before the install" test "$before" = "$after"
    if [ "$before" != "$after" ]; then
        diff <(echo "$before") <(echo "$after") | sed 's/^/     /' >&2 || true
    fi
}
purged "purging both at once" "scanbench scanbench-sim"
# In either order, one at a time: whichever goes last takes the folders with it.
for order in "scanbench scanbench-sim" "scanbench-sim scanbench"; do
    dpkg_root -i "$main_deb" "$sim_deb" >"$work/install.out" 2>&1 ||
        { cat "$work/install.out" >&2; check "both packages install again" false; }
    read -ra groups <<<"$order"
    dpkg_root --force-depends --purge "${groups[0]}" >"$work/purge.out" 2>&1 ||
        { cat "$work/purge.out" >&2; check "purge ${groups[0]} first" false; }
    purged "purging ${groups[0]}, then ${groups[1]}" "${groups[1]}"
done
exit $((failures > 0))
