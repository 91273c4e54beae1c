#!/usr/bin/env bash
# The real program on a virtual display, typed into with xdotool: a text, numbers and a formula are
# typed, Ctrl+S saves the untitled document as an .xls workbook through the dialog answer file, more
# is typed and Ctrl+S saves the same file again (keeping a backup). The converter reads the workbook
# back, as cells and as values.
# Usage: xls_save_test.sh <path to tabulon>. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -u
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
tabulon="$(realpath "$1")"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
report() {
  echo "--- program stderr"; tail -n 40 "$work/app.err"
  echo "--- dialogs"; cat "$work/dialogs.log" 2>/dev/null
}
# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tenths="$1"; shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
alive() { kill -0 "$app_pid" 2>/dev/null; }
# The first line of a CSV file without its byte-order mark and line end.
first_line() { head -n1 "$1" | tr -d '\r' | sed 's/^\xef\xbb\xbf//'; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for 100 test -s "$work/display"; then
  echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

book="$work/book.xls"
# Only the first save asks for a name; the second goes to the document's own file.
printf 'SaveDialog: OK %s\n' "$book" > answers.txt
TABULON_DIALOG_ANSWERS="$work/answers.txt" TABULON_DIALOG_LOG="$work/dialogs.log" \
  "$tabulon" > app.out 2> app.err &
app_pid=$!

wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tabulon' | head -n1)"
if [ -z "$wid" ]; then
  echo "FAILED: no Tabulon window appeared"; cat app.err; exit 1
fi
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 1
keys() { xdotool key --delay 30 "$@"; }
text() { xdotool type --delay 30 "$1"; }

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
