#!/usr/bin/env bash
# tabsend calls in a row into a running window (offscreen), each timed end to end with its process
# start: prints the mean, the 99th percentile and the longest call. Every call waits for the window's
# answer, so the longest call also bounds how long the window was busy with one of them.
# Usage: bench/tabsend_calls.sh <path to tabulon> <path to tabsend> [calls, default 1000]
# Figures mean something from Release builds only.
set -u
tabulon="$(realpath "$1")"
tabsend="$(realpath "$2")"
calls="${3:-1000}"
work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"; mkdir -p "$HOME" "$XDG_CONFIG_HOME"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
: > "$work/answers.txt"
QT_QPA_PLATFORM=offscreen TABULON_DIALOG_ANSWERS="$work/answers.txt" "$tabulon" > "$work/app.out" 2> "$work/app.err" &
app_pid=$!
for ((i = 0; i < 300; i++)); do
  "$tabsend" 1 1 ready 2>/dev/null && break
  sleep 0.1
done

times=()
failed=0
start=$EPOCHREALTIME
for ((i = 1; i <= calls; i++)); do
  t0=$EPOCHREALTIME
  "$tabsend" $((i % 10 + 1)) $((i / 10 + 1)) "=$i*2" || failed=$((failed + 1))
  t1=$EPOCHREALTIME
  times+=($(( (${t1/./} - ${t0/./}) )))
done
end=$EPOCHREALTIME
total_us=$(( ${end/./} - ${start/./} ))
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
p99=${sorted[$(( calls * 99 / 100 - 1 ))]}
max=${sorted[$(( calls - 1 ))]}
printf 'tabsend calls: %d (failed %d)\n' "$calls" "$failed"
printf 'mean per call: %d.%03d ms   99th percentile: %d.%03d ms   longest: %d.%03d ms\n' \
  $((total_us / calls / 1000)) $((total_us / calls % 1000)) $((p99 / 1000)) $((p99 % 1000)) $((max / 1000)) $((max % 1000))
kill -0 "$app_pid" 2>/dev/null || { echo "the window ended"; exit 1; }
[ "$failed" -eq 0 ]
