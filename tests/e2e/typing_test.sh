#!/usr/bin/env bash
# The real program on a virtual display, typed into with xdotool as a user types: a sentence with
# capitals, numbers, a formula with ( + * : and an undo inside the cell editor; then saved through the
# dialog answer file. The saved file is read back with the converter, and the program must still run.
# Usage: typing_test.sh <path to tabulon>. Exits 77 (skipped) when Xvfb or xdotool is missing.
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

# A display of its own: Xvfb picks a free number and writes it to fd 3 when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for 100 test -s "$work/display"; then
  echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
# Settings, favourite formulas and the like go to the test's own folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
# Qt and the X libraries keep some memory until exit; only the program's own faults matter here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

saved="$work/typed.tbbin"
printf 'SaveDialog: OK %s\n' "$saved" > answers.txt
TABULON_DIALOG_ANSWERS="$work/answers.txt" TABULON_DIALOG_LOG="$work/dialogs.log" \
  "$tabulon" > app.out 2> app.err &
app_pid=$!

wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tabulon' | head -n1)"
if [ -z "$wid" ]; then
  echo "FAILED: no Tabulon window appeared"; cat app.err; exit 1
fi
name="$(xdotool getwindowname "$wid")"
[ "$name" = "Tabulon" ] || fail "title at start: '$name'"

# Without a window manager the window is given the keyboard directly.
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 1
keys() { xdotool key --delay 30 "$@"; }
text() { xdotool type --delay 30 "$1"; }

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
