#!/usr/bin/env bash
# Completion, help and manual pages in step with the parsers: every option a program's own help
# names must be offered by its bash completion and described in its manual page's OPTIONS; and the
# file arguments complete to the files they take. An option added to a parser fails here until
# completion and manual page follow.
# Usage: tests/package/test_in_step.sh BIN-FOLDER SOURCE-FOLDER
set -uo pipefail
bin=$(realpath "$1") src=$(realpath "$2")
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    echo "skip: bash-completion is not installed"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/scanbench-instep.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else
        echo "FAIL $what" >&2
        failures=$((failures + 1))
    fi
}

# The candidates for the last word of LINE, as bash would ask: words split at blanks and at "=".
complete_line() { # complete_line PROGRAM LINE
    (cd "$work/files" && bash -c 'source /usr/share/bash-completion/bash_completion
        source "$0"; line=$1; read -ra COMP_WORDS <<<"${line//=/ = }"
        [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$line; COMP_POINT=${#line}
        f=$(complete -p "${COMP_WORDS[0]}" | sed "s/.*-F \([^ ]*\) .*/\1/")
        "$f" "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$src/packaging/completion/$1" "$2" 2>/dev/null | sort)
}
offers() { # offers PROGRAM LINE WORD...: each WORD is among the candidates
    local got
    got=$(complete_line "$1" "$2")
    shift 2
    local w
    for w in "$@"; do grep -qxF -- "$w" <<<"$got" || return 1; done
}
# The options a manual page describes: the tag of each .TP paragraph in OPTIONS.
page_options() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$src/packaging/man/$1.1.in" | sed -n '/^\.TP/{n;p}' |
        sed 's/\\-/-/g; s/\\f[BIPR]//g; s/^\.[BIR]* //' | grep -o -- '^--[a-z-]*' | sort -u
}

mkdir -p "$work/files"
touch "$work/files"/{c.Txt,a.csv,b.h5,x.png,rig.INI,other.dat}
# What comes before an option: scanview's options follow the log.
declare -A before=([scanbench]="" [scanrec]="" [scanview]="c.Txt ")
for p in scanbench scanrec scanview; do
    # "--option" stands for any option in scanrec's note on "--option=value"; a line "PROGRAM:
    # ..." is a complaint about the --help itself.
    options=$("$bin/$p" --help 2>&1 | grep -v "^$p: " | grep -o -- '--[a-z][a-z-]*' | grep -vx -- --option | sort -u)
    check "$p: its help names options ($(echo $options))" test -n "$options"
    described=$(page_options "$p")
    for o in $options; do
        check "$p $o: offered by the completion" offers "$p" "$p ${before[$p]}${o:0:3}" "$o"
        check "$p $o: described in the manual page" grep -qxF -- "$o" <<<"$described"
    done
done

# File arguments, and options the parsers take once the log is named.
while IFS='|' read -r line want; do
    [ -z "$line" ] && continue
    read -ra words <<<"$want"
    check "completion of '$line' offers $want" offers "${line%% *}" "$line" "${words[@]}"
done <<'CASES'
scanview |c.Txt
scanview c.Txt --st|--stats
scanview c.Txt --f|--follow
scanview c.Txt --export |a.csv b.h5
scanview c.Txt --png |x.png
scanview c.Txt --stats --r|--range
scanview c.Txt --spe|--spectrum
scanview c.Txt --spectrum |1 2 7
scanview c.Txt --spectrum 2 --w|--window
scanview c.Txt --spectrum 2 --window |hann flat-top
scanview c.Txt --step 2 --p|--period --png
scanrec --settings=|rig.INI
scanrec --settings |rig.INI
scanrec --out |other.dat -
scanrec --sh|--show-settings
CASES
check "scanview c.Txt --export offers no log" bash -c '! grep -qx c.Txt <<<"$0"' \
    "$(complete_line scanview 'scanview c.Txt --export ')"
exit $((failures > 0))
