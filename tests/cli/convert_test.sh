#!/usr/bin/env bash
# Whole-file round trips through the headless converter: tabulon --convert IN OUT [--values|--display].
set -u
tabulon="$(realpath "$1")"
work="$(mktemp -d)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
checks=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
check() {  # name expected-file actual-file
  checks=$((checks + 1))
  if ! cmp -s "$2" "$3"; then
    fail "$1"; echo "expected:"; cat -A "$2"; echo "got:"; cat -A "$3"
  fi
}
bom=$'\xef\xbb\xbf'
# convert_case NAME INPUT EXPECTED [ARGS...]: converts the CSV text INPUT with ARGS and compares the CSV written
# with EXPECTED (after the byte-order mark the writer puts first). The input stays as NAME.csv, spaces made "_".
convert_case() {
  local name="$1" input="$2" expected="$3" stem="${1// /_}"
  shift 3
  printf '%s' "$input" > "$stem.csv"
  "$tabulon" --convert "$stem.csv" "$stem.out.csv" "$@" || fail "convert: $name"
  printf '%s%s' "$bom" "$expected" > "$stem.expected.csv"
  check "$name" "$stem.expected.csv" "$stem.out.csv"
}

printf '1,2,=A1+B1\nx,=LEN(A2),=1/0\n"a,b",3.5,=SUM(A1:B2)\n' > in.csv

# Values: numbers in shortest form, texts as they are, errors as #ERR: and the type.
"$tabulon" --convert in.csv values.csv --values || fail "convert --values"
printf '%s1,2,3\r\nx,1,#ERR:2\r\n"a,b",3.5,4\r\n' "$bom" > expected.csv
check "values" expected.csv values.csv

# Formulas survive CSV -> TBBIN -> CSV unchanged.
"$tabulon" --convert in.csv sheet.tbbin || fail "convert to TBBIN"
"$tabulon" --convert sheet.tbbin back.csv || fail "convert from TBBIN"
printf '%s1,2,=A1+B1\r\nx,=LEN(A2),=1/0\r\n"a,b",3.5,=SUM(A1:B2)\r\n' "$bom" > expected_back.csv
check "tbbin round trip" expected_back.csv back.csv

# Numbers computed by --values are written as a typed number would be: plain from 0.0001 to below 1e16.
convert_case "values in plain notation" $'100000,=A1*1,=1/10000,=1/100000,=10^16\n' \
  $'100000,100000,0.0001,1e-05,1e+16\r\n' --values

# One-column files stay one column: a date's dashes and a minus sign are no delimiters.
convert_case "one column of dates" $'date\n2024-01-15\n2024-02-01\n' $'date\r\n2024-01-15\r\n2024-02-01\r\n'
convert_case "one column of signed numbers" $'amount\n-5\n-7\n' $'amount\r\n-5\r\n-7\r\n' --values

# --delimiter sets the separator of CSV input and output: one character or the word tab.
convert_case "semicolon delimiter" $'a;b,c\n1;=A2*2\n' $'a;b,c\r\n1;2\r\n' --values --delimiter ';'
convert_case "tab delimiter" $'x,y\tz\n' $'x,y\tz\r\n' --delimiter tab
checks=$((checks + 2))
if "$tabulon" --convert semicolon_delimiter.csv bad.csv --delimiter ab 2> err.txt; then fail "two-character delimiter accepted"; fi
if "$tabulon" --convert semicolon_delimiter.csv bad.csv --delimiter 2> err.txt; then fail "delimiter without a character accepted"; fi

# Errors: a message on standard error and a non-zero exit code; no output file.
checks=$((checks + 3))
if "$tabulon" --convert missing.csv out.csv 2> err.txt; then fail "missing input accepted"; fi
grep -q "missing.csv" err.txt || fail "no message naming the missing file"
[ -e out.csv ] && fail "output written for a missing input"
checks=$((checks + 2))
if "$tabulon" --convert in.csv out.xls 2> err.txt; then fail "XLS accepted"; fi
if "$tabulon" --convert in.csv 2> err.txt; then fail "one file accepted"; fi

# A file a running window has open as its document is not written over: the converter says so
# and exits non-zero. The window runs offscreen, with its settings in the work folder.
"$tabulon" --convert in.csv held.tbbin || fail "convert to the file to hold"
: > answers.txt
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work" TABULON_DIALOG_ANSWERS="$work/answers.txt" \
  "$tabulon" held.tbbin > /dev/null 2>&1 &
holder=$!
refused=no
for _ in $(seq 240); do  # until the window has opened the file
  if ! "$tabulon" --convert in.csv held.tbbin 2> err.txt; then refused=yes; break; fi
  sleep 0.25
done
checks=$((checks + 4))
[ "$refused" = yes ] || fail "a file held by a running window was written over"
grep -q "held.tbbin" err.txt && grep -q "in use" err.txt || { fail "no in-use message naming the file"; cat err.txt; }
cp held.tbbin held_before.tbbin
if "$tabulon" --convert sheet.tbbin held.tbbin 2> err.txt; then fail "written over the held file"; fi
cmp -s held.tbbin held_before.tbbin || fail "the held file changed"
kill "$holder"; wait "$holder" 2>/dev/null; holder=""
checks=$((checks + 1))
"$tabulon" --convert sheet.tbbin held.tbbin || fail "the file is not free once the window has ended"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
