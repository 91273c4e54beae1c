#!/usr/bin/env bash
# The real program on a virtual display, typed into with xdotool as a user types: a sentence with
# capitals, numbers, a formula with ( + * : and an undo inside the cell editor; then saved through the
# dialog answer file. The saved file is read back with the converter, and the program must still run.
# Usage: typing_test.sh <path to tabulon>. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -u
source "$(dirname "$(realpath "$0")")/e2e_support.sh" "$1"
start_display

saved="$work/typed.tbbin"
printf 'SaveDialog: OK %s\n' "$saved" > answers.txt
start_tabulon
name="$(xdotool getwindowname "$wid")"
[ "$name" = "Tabulon" ] || fail "title at start: '$name'"
focus_window

# A1 .. E1 (Enter and Tab move to the right); E1 has an undo inside the editor before its text.
text 'Hello World'; keys Return
text '5'; keys Tab
text '7'; keys Tab
text '=SUM(B1:C1)*(2+1)'; keys Return
text 'Oops'; keys ctrl+z
text 'Fine'; keys Return
sleep 0.5
if ! alive; then
  fail "the program ended while typing"; report; exit 1
fi

# Ctrl+S on an untitled document asks for a name: the answer file gives it.
keys ctrl+s
wait_for 300 test -s "$saved" || fail "nothing was saved to $saved"
grep -q '^SaveDialog' dialogs.log 2>/dev/null || fail "the save dialog was not asked"
wait_for 100 sh -c "xdotool getwindowname '$wid' 2>/dev/null | grep -q '^Tabulon - .*typed.tbbin'"
name="$(xdotool getwindowname "$wid")"
[ "$name" = "Tabulon - $saved" ] || fail "title after saving: '$name'"
sleep 0.5
if ! alive; then
  fail "the program ended after saving"; report; exit 1
fi

# The file holds what was typed, and the formula computes.
if [ -s "$saved" ]; then
  "$tabulon" --convert "$saved" cells.csv || fail "convert the saved file"
  "$tabulon" --convert "$saved" values.csv --values || fail "convert the saved file --values"
  first="$(head -n1 cells.csv | tr -d '\r' | sed 's/^\xef\xbb\xbf//')"
  [ "$first" = 'Hello World,5,7,=SUM(B1:C1)*(2+1),Fine' ] || fail "saved cells: '$first'"
  first="$(head -n1 values.csv | tr -d '\r' | sed 's/^\xef\xbb\xbf//')"
  [ "$first" = 'Hello World,5,7,36,Fine' ] || fail "saved values: '$first'"
fi

if [ "$failures" -ne 0 ]; then
  report; exit 1
fi
echo "typing end to end: all checks passed"
