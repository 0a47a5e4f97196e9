#!/usr/bin/env bash
# The bash completion of fanfoldr, run by bash itself with bash-completion loaded, as Tab would
# run it, in a scratch directory of sample names.
# Usage: completion_test.sh COMPLETION_SCRIPT [BASH_COMPLETION]
# With FANFOLDR_BINARY set, the options offered are checked against that program's --help.
set -uo pipefail
script=$(realpath "$1")
library=${2:-/usr/share/bash-completion/bash_completion}
[ -r "$library" ] || { echo "no bash-completion at $library: skipped"; exit 77; }
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$script"

dir=$(mktemp -d /tmp/ffXXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir .hidden docs 'my docs' Drafts
touch -- NOTES.TXT notes.ans Report.Txt wide.txt README.md LONGNAME.TXT LONGNAMES.TXT a.b.TXT \
    'my notes.TXT' 'a+b.TXT' 'a&b.TXT' .TXT TXT docs/INNER.TXT docs/other.md Drafts/x.txt --odd.txt

# Outside a real completion compopt cannot act; the options it would set are kept instead.
compopt() {
    local IFS=' '
    options+=" $*"
}

failures=0
# Completes LINE as Tab at its end would, and compares the offers, sorted, with EXPECTED, and
# the compopt options set with OPTIONS.
# COMP_WORDS is split as bash splits it: at blanks, and "=" a word of its own.
expect() {
    local line=$1 expected=$2 expected_options=${3:-}
    options=
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _fanfoldr fanfoldr "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    if [ "$got" != "$expected" ] || [ "$options" != "$expected_options" ]; then
        echo "FAILED: '$line' offers '$got' (compopt:$options), not '$expected' ($expected_options)"
        failures=$((failures + 1))
    fi
}

[ "$(complete -p fanfoldr)" = 'complete -F _fanfoldr fanfoldr' ] ||
    { echo "FAILED: complete -p fanfoldr: $(complete -p fanfoldr 2>&1)"; failures=$((failures + 1)); }

# The command tail: stems of files whose extension is TXT in any case, in their own case, 8.3
# names the tail takes, and the directories to look in.
expect 'fanfoldr ' 'Drafts LONGNAME NOTES Report a&b docs wide' ' -o filenames'
expect 'fanfoldr no' 'NOTES' ' -o filenames'
expect 'fanfoldr RE' 'Report' ' -o filenames'
expect 'fanfoldr long' 'LONGNAME' ' -o filenames'
expect 'fanfoldr docs/' 'docs/INNER' ' -o filenames'
expect 'fanfoldr d' 'Drafts docs' ' -o filenames'
expect 'fanfoldr drafts/' 'drafts/x' ' -o filenames'
expect 'fanfoldr nothing' '' ' -o filenames'
expect 'fanfoldr .' '.hidden' ' -o filenames'
# After the stem: the start column and words that are only shown.
expect 'fanfoldr notes ' ''
expect 'fanfoldr notes 5 ' ''
expect 'fanfoldr -x ' ''

# The option command line: options, the values of those that have a set, and any file.
expect 'fanfoldr --' '-- --column= --dos-text --encoding= --header --help --html --line-numbers --output-dir= --output-encoding= --page-length= --paper= --pdf --png --quiet --sauce --stdout= --tabs= --truncate --version --width=' ' -o nospace'
# Every option of the program's --help, and no other, is offered (with "=" where it takes a value).
if [ -n "${FANFOLDR_BINARY-}" ]; then
    helped=$("$FANFOLDR_BINARY" --help | sed -n 's/^  \(--[a-z-]*=\{0,1\}\).*/\1/p' |
        LC_ALL=C sort | paste -sd' ')
    expect 'fanfoldr --' "-- $helped" ' -o nospace'
fi
expect 'fanfoldr --enc' '--encoding=' ' -o nospace'
expect 'fanfoldr --encoding=' 'auto cp437 utf-8'
expect 'fanfoldr --encoding=u' 'utf-8'
expect 'fanfoldr --enc=c' 'cp437'
expect 'fanfoldr --quiet --encoding ' 'auto cp437 utf-8'
expect 'fanfoldr --output-encoding=' 'auto cp437 utf-8'
expect 'fanfoldr --output-e=u' 'utf-8'
expect 'fanfoldr --stdout=a' 'ans asc'
expect 'fanfoldr --stdout=' 'ans asc html pdf'
expect 'fanfoldr --paper=' 'a4 letter'
expect 'fanfoldr --page-length=' ''
expect 'fanfoldr --s=' ''
expect 'fanfoldr --output-dir=d' 'docs' ' -o filenames'
expect 'fanfoldr --output-dir ' '.hidden Drafts docs my docs' ' -o filenames'
expect 'fanfoldr --column=' ''
expect 'fanfoldr --column ' ''
expect 'fanfoldr --width=132 ' '--odd.txt .TXT .hidden Drafts LONGNAME.TXT LONGNAMES.TXT NOTES.TXT README.md Report.Txt TXT a&b.TXT a+b.TXT a.b.TXT docs my docs my notes.TXT notes.ans wide.txt' ' -o filenames'
expect 'fanfoldr --html R' 'README.md Report.Txt' ' -o filenames'
expect 'fanfoldr --quiet docs/' 'docs/INNER.TXT docs/other.md' ' -o filenames'
expect 'fanfoldr --quiet notes.txt --h' '--header --help --html'
# After --, every word is a file.
expect 'fanfoldr --quiet -- --' '--odd.txt' ' -o filenames'

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "completion: all cases passed"
