#!/usr/bin/env bash
# tabsend calls in a row into a running window (offscreen), each timed end to end with its process
# start: prints the mean, the 99th percentile and the longest call. Every call waits for the window's
# answer, so the longest call also bounds how long the window was busy with one of them.
# Usage: bench/tabsend_calls.sh <path to tabulon> <path to tabsend> [calls, default 1000]
# The texts are the numbers 1 .. calls; VALUE_PREFIX="=" makes them formulas.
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

# Each call is followed by a start of a program that does nothing, so that a busy machine weighs on
# both alike: the difference is what tabsend and the window add to a process start.
# The window's processor time, from its utime and stime, in clock ticks.
window_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
ticks_before=$(window_ticks)
times=()
empty_total=0
failed=0
start=$EPOCHREALTIME
for ((i = 1; i <= calls; i++)); do
  t0=$EPOCHREALTIME
  "$tabsend" $((i % 10 + 1)) $((i / 10 + 1)) "${VALUE_PREFIX:-}$i" || failed=$((failed + 1))
  t1=$EPOCHREALTIME
  /bin/true
  t2=$EPOCHREALTIME
  times+=($(( ${t1/./} - ${t0/./} )))
  empty_total=$(( empty_total + ${t2/./} - ${t1/./} ))
done
ticks_after=$(window_ticks)
total_us=0
for t in "${times[@]}"; do total_us=$((total_us + t)); done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
p99=${sorted[$(( calls * 99 / 100 - 1 ))]}
max=${sorted[$(( calls - 1 ))]}
ms() { printf '%d.%03d ms' $(($1 / 1000)) $(($1 % 1000)); }
printf 'tabsend calls: %d (failed %d), texts "%s1" .. "%s%d"\n' "$calls" "$failed" "${VALUE_PREFIX:-}" "${VALUE_PREFIX:-}" "$calls"
printf 'mean per call: %s   99th percentile: %s   longest: %s\n' "$(ms $((total_us / calls)))" "$(ms "$p99")" "$(ms "$max")"
printf 'an empty program started after each: %s on average\n' "$(ms $((empty_total / calls)))"
window_us=$(( (ticks_after - ticks_before) * 1000000 / $(getconf CLK_TCK) / calls ))
printf 'processor time of the window per call: %s\n' "$(ms "$window_us")"
kill -0 "$app_pid" 2>/dev/null || { echo "the window ended"; exit 1; }
[ "$failed" -eq 0 ]
