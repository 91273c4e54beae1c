#!/usr/bin/env bash
# tabulon without any display says so in one line on standard error and exits 1; --help and --convert
# still work.
# Usage: no_display_test.sh <path to tabulon>
set -u
tabulon="$1"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
err="$(mktemp)"
trap 'rm -f "$err" "$err.csv" "$err.out.csv"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tabulon" > /dev/null 2> "$err"
code=$?
[ "$code" -eq 1 ] || fail "exit code $code, expected 1"
[ "$(wc -l < "$err")" -eq 1 ] || fail "expected one line on standard error"
grep -q '^tabulon: no display' "$err" || fail "the line names the missing display"
cat "$err"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tabulon" --help > /dev/null || fail "--help without a display"
printf '1,=A1*2\n' > "$err.csv"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tabulon" --convert "$err.csv" "$err.out.csv" --values ||
  fail "--convert without a display"
grep -q '1,2' "$err.out.csv" 2>/dev/null || fail "--convert without a display wrote its file"
exit $((failures > 0))
