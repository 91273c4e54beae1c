#!/usr/bin/env bash
# tabsend against the real program on a virtual display. A workbook of two sheets is opened; tabsend
# puts a text and a formula into the active sheet, a text into the other sheet named in capitals and
# a text into a cell beyond the used range; Ctrl+S saves the workbook and the converter reads it
# back. Failed calls exit with 1 and report their texts, and the window's refusals (a cell past the
# sheet, a read-only cell, no sheet) their reasons; no call waits for a person.
# Usage: tabsend_test.sh <path to tabulon> <path to tabsend>. Exits 77 (skipped) when Xvfb or
# xdotool is missing.
set -u
tabsend="$(realpath "$2")"
data="$(dirname "$(realpath "$0")")/data"
source "$(dirname "$(realpath "$0")")/e2e_support.sh" "$1"
# Line n of a CSV file without the byte-order mark and line end.
line_of() { sed -n "$2p" "$1" | tr -d '\r' | sed 's/^\xef\xbb\xbf//'; }
# Runs tabsend; fails unless it exits with the status given first.
send() {
  local want="$1"; shift
  "$tabsend" "$@" 2>> tabsend.err
  local got=$?
  [ "$got" = "$want" ] || fail "tabsend $* exited with $got, not $want"
}
# Runs tabsend, which the window refuses; fails unless the reason given first is reported on
# standard error and under the message box's text.
refused() {
  local reason="$1"; shift
  "$tabsend" "$@" 2> refusal.err
  local got=$?
  cat refusal.err >> tabsend.err
  [ "$got" = 1 ] || fail "tabsend $* exited with $got, not 1"
  [ "$(cat refusal.err)" = "tabsend: Failed to send message"$'\n'"tabsend: $reason" ] ||
    fail "tabsend $* reported '$(cat refusal.err)', not '$reason'"
  grep -qxF "ShowMessageBox	Tabulon Message Sender	Failed to send message	$reason	!OK	" dialogs.log ||
    fail "no message box for tabsend $* with '$reason'"
}

start_display
# The window's socket and tabsend's search go to the test's own folder.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TABULON_DIALOG_LOG="$work/dialogs.log" TABULON_DIALOG_ANSWERS="$work/answers.txt"
: > answers.txt

send 1 1 1 x
grep -q '"Tabulon" window not found' tabsend.err || fail "no report of the missing window"

book="$work/book.xls"
cp "$data/two_sheets.xls" "$book"
cp "$book" original.xls
start_tabulon "$book"
wait_for 100 sh -c "ls '$XDG_RUNTIME_DIR'/tabulon/*.sock >/dev/null 2>&1" || fail "the window does not listen"

send 0 1 2 hello
send 0 2 2 '=A1*2'
send 0 1 2 there SHEET2
send 0 20 150 far
send 1 1a 1 x
send 1 1 1
send 1 99999999999 1 x
refused 'Column 703 is past the last column, ZZ.' 703 1 'past the last column'
refused 'Row 1048577 is past the last row, 1048576.' 1 1048577 'past the last row'
# A1 of the shown sheet made read-only with the menu keeps its text.
focus_window
keys ctrl+Home alt+e Down Down Right Return
sleep 0.5
refused 'Cell A1 is read-only.' 1 1 'over a read-only cell'
if ! alive; then
  fail "the program ended while receiving"; report; exit 1
fi
for text in 'Param 1 is not a column number' 'Usage: tabsend col row text \[sheetname\]' \
            'Error.  Cannot send message.' 'Failed to send message'; do
  grep -q "^tabsend: $text\$" tabsend.err || fail "no report \"$text\" on standard error"
  grep -q "^ShowMessageBox	Tabulon Message Sender	$text	" dialogs.log || fail "no message box \"$text\" in the log"
done

# With a display and no answer file, a failure also shows the message box, which OK closes.
(unset TABULON_DIALOG_ANSWERS; exec "$tabsend" x 1 y) 2>> tabsend.err &
box_pid=$!
box="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tabulon Message Sender$' | head -n1)"
if [ -z "$box" ]; then
  fail "no message box appeared"
else
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  sleep 0.5
  keys Return
fi
wait_for 100 sh -c "! kill -0 $box_pid 2>/dev/null" || { fail "the message box stayed"; kill "$box_pid"; }
wait "$box_pid"; status=$?
[ "$status" = 1 ] || fail "tabsend with a message box exited with $status, not 1"
grep -q "^ShowMessageBox	Tabulon Message Sender	Param 1 is not a column number		OK	" dialogs.log ||
  fail "the shown message box is not in the log"

focus_window
keys ctrl+s
wait_for 300 sh -c "! cmp -s '$book' original.xls" || fail "Ctrl+S did not save $book"
sleep 0.5

"$tabulon" --convert "$book" 'cells_%n.csv' || fail "convert the saved workbook"
"$tabulon" --convert "$book" 'values_%n.csv' --values || fail "convert the saved workbook --values"
# Rows are written as wide as the sheet's used range (20 columns after T150), empty cells as "".
[ "$(line_of cells_1.csv 2 | cut -d, -f1-3)" = 'hello,=A1*2,""' ] || fail "Sheet1 row 2: '$(line_of cells_1.csv 2)'"
[ "$(line_of values_1.csv 2 | cut -d, -f1-3)" = 'hello,6,""' ] || fail "Sheet1 row 2 values: '$(line_of values_1.csv 2)'"
far="$(line_of cells_1.csv 150)"
[ "$(cut -d, -f20 <<< "$far")" = 'far' ] && [ "$(cut -d, -f1 <<< "$far")" = '""' ] || fail "Sheet1 row 150: '$far'"
[ "$(line_of cells_2.csv 1)" = '5' ] || fail "Sheet2 row 1: '$(line_of cells_2.csv 1)'"
[ "$(line_of cells_2.csv 2)" = 'there' ] || fail "Sheet2 row 2: '$(line_of cells_2.csv 2)'"
grep -q 'past the last column' cells_1.csv && fail "a cell past the last column was written"
grep -q 'over a read-only cell' cells_1.csv && fail "a read-only cell was written"

# Closed, the window shows no sheet to write to.
focus_window
keys alt+f c
wait_for 100 sh -c "[ \"\$(xdotool getwindowname '$wid' 2>/dev/null)\" = Tabulon ]" || fail "the document did not close"
refused 'The window has no sheet: open or start a document first.' 1 1 'no sheet'

if [ "$failures" -ne 0 ]; then
  report; echo "--- tabsend stderr"; cat tabsend.err; exit 1
fi
echo "tabsend end to end: all checks passed"
