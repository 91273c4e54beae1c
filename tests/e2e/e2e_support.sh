# Shared by the end-to-end scripts: sourced with the path of tabulon as $1. Skips (exit 77) when Xvfb
# or xdotool is missing, makes a work folder removed at exit, and gives the helpers below.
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
keys() { xdotool key --delay 30 "$@"; }
text() { xdotool type --delay 30 "$1"; }

# A display of its own: Xvfb picks a free number and writes it to fd 3 when it is ready.
start_display() {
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
}

# Starts the program (with the arguments given, if any) with the dialog answers in $work/answers.txt,
# waits for its window (in $wid) and gives it the keyboard.
start_tabulon() {
  TABULON_DIALOG_ANSWERS="$work/answers.txt" TABULON_DIALOG_LOG="$work/dialogs.log" \
    "$tabulon" "$@" > app.out 2> app.err &
  app_pid=$!
  wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tabulon' | head -n1)"
  if [ -z "$wid" ]; then
    echo "FAILED: no Tabulon window appeared"; cat app.err; exit 1
  fi
}
# Without a window manager the window is given the keyboard directly.
focus_window() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 1
}
