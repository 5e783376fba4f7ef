#!/usr/bin/env bash
# What an idle window costs: mok runs the demo with the simulated receiver on a
# private Xvfb server (optionally under a window manager), is left alone for a
# while, and the wake-ups (voluntary context switches of the main thread) and
# CPU time (user + system, all threads) it used meanwhile are printed.
#   bench/idle_window.sh [BUILD_DIR] [SECONDS] [WINDOW_MANAGER]
# SIGNAL_INPUT=none replaces the demo's "minix" level source, whose reading
# waits for a byte on the line in every pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
wm=${3:-}
mok=$build/mok
[ -x "$mok" ] || { echo "no $mok: build first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp "$root"/demo/{mok.ini,memories.txt,mok.set,stations.txt} "$work"/
if [ -n "${SIGNAL_INPUT:-}" ]; then
  sed -i '$d' "$work/mok.ini"
  printf '"%s"\r\n' "$SIGNAL_INPUT" >>"$work/mok.ini"
fi
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
display=:$(head -n1 "$work/displayfd")
if [ -n "$wm" ]; then
  DISPLAY=$display "$wm" >/dev/null 2>&1 &
  pids+=($!)
fi

DISPLAY=$display "$mok" --dir "$work" --receiver sim --stations "$work/stations.txt" \
  --serial-log "$work/serial.log" 2>"$work/stderr.txt" &
mokpid=$!
pids+=("$mokpid")
for _ in $(seq 200); do [ -s "$work/serial.log" ] && break; sleep 0.05; done
[ -s "$work/serial.log" ] || { echo "mok did not start: $(cat "$work/stderr.txt")" >&2; exit 1; }
sleep 2  # past the start-up and the first frames

switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$mokpid/status"; }
# utime and stime, fields 14 and 15 of stat; the name in field 2 may hold blanks.
ticks() { sed 's/.*) //' "/proc/$mokpid/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)

s0=$(switches); t0=$(ticks); w0=$(date +%s.%N)
sleep "$seconds"
s1=$(switches); t1=$(ticks); w1=$(date +%s.%N)

awk -v s="$((s1 - s0))" -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v wm="${wm:-none}" -v sig="${SIGNAL_INPUT:-demo}" 'BEGIN {
  wall = w1 - w0
  printf "window manager: %s, signal input: %s, idle %.1f s\n", wm, sig, wall
  printf "wake-ups: %d (%.1f a second)\n", s, s / wall
  printf "CPU: %.2f s (%.2f %% of a core)\n", t / hz, 100 * t / hz / wall
}'
