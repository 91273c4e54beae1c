#!/usr/bin/env bash
# The real program on a virtual display, typed into with xdotool: a text, numbers and a formula are
# typed, Ctrl+S saves the untitled document as an .xls workbook through the dialog answer file, more
# is typed and Ctrl+S saves the same file again (keeping a backup). The converter reads the workbook
# back, as cells and as values.
# Usage: xls_save_test.sh <path to tabulon>. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -u
source "$(dirname "$(realpath "$0")")/e2e_support.sh" "$1"
# The first line of a CSV file without its byte-order mark and line end.
first_line() { head -n1 "$1" | tr -d '\r' | sed 's/^\xef\xbb\xbf//'; }

start_display

book="$work/book.xls"
# Only the first save asks for a name; the second goes to the document's own file.
printf 'SaveDialog: OK %s\n' "$book" > answers.txt
start_tabulon
focus_window

# A1 .. D1 (Enter and Tab move to the right).
text 'Hello World'; keys Return
text '5'; keys Tab
text '7'; keys Tab
text '=SUM(B1:C1)*2'; keys Return
sleep 0.5
if ! alive; then
  fail "the program ended while typing"; report; exit 1
fi

keys ctrl+s
wait_for 300 test -s "$book" || fail "nothing was saved to $book"
grep -q '^SaveDialog' dialogs.log 2>/dev/null || fail "the save dialog was not asked"
wait_for 100 sh -c "xdotool getwindowname '$wid' 2>/dev/null | grep -q 'book.xls\$'"
name="$(xdotool getwindowname "$wid")"
[ "$name" = "Tabulon - $book" ] || fail "title after saving: '$name'"

# E1, then the same file again: the first version stays as a backup.
text 'more'; keys Return
sleep 0.3
keys ctrl+s
wait_for 300 test -s "$work/book_0000.xls.bak" || fail "the second save kept no backup"
[ "$(grep -c '^SaveDialog' dialogs.log)" = 1 ] || fail "the second save asked for a name"
sleep 0.5
if ! alive; then
  fail "the program ended after saving"; report; exit 1
fi

if [ -s "$book" ]; then
  "$tabulon" --convert "$book" cells.csv || fail "convert the saved workbook"
  "$tabulon" --convert "$book" values.csv --values || fail "convert the saved workbook --values"
  line="$(first_line cells.csv)"
  [ "$line" = 'Hello World,5,7,=SUM(B1:C1)*2,more' ] || fail "saved cells: '$line'"
  line="$(first_line values.csv)"
  [ "$line" = 'Hello World,5,7,24,more' ] || fail "saved values: '$line'"
fi
if [ -s "$work/book_0000.xls.bak" ]; then
  cp "$work/book_0000.xls.bak" first.xls
  "$tabulon" --convert first.xls first.csv --values || fail "convert the backup"
  line="$(first_line first.csv)"
  [ "$line" = 'Hello World,5,7,24' ] || fail "backup values: '$line'"
fi

if [ "$failures" -ne 0 ]; then
  report; exit 1
fi
echo "xls saving end to end: all checks passed"
