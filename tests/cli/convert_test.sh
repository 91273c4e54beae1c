#!/usr/bin/env bash
# Whole-file round trips through the headless converter: tabulon --convert IN OUT [--values|--display].
set -u
tabulon="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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

# Errors: a message on standard error and a non-zero exit code; no output file.
checks=$((checks + 3))
if "$tabulon" --convert missing.csv out.csv 2> err.txt; then fail "missing input accepted"; fi
grep -q "missing.csv" err.txt || fail "no message naming the missing file"
[ -e out.csv ] && fail "output written for a missing input"
checks=$((checks + 2))
if "$tabulon" --convert in.csv out.xls 2> err.txt; then fail "XLS accepted"; fi
if "$tabulon" --convert in.csv 2> err.txt; then fail "one file accepted"; fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
