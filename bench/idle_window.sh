#!/usr/bin/env bash
# What an idle window costs, beside what `xclock -update 1` costs on the same
# Xvfb server over the same seconds: mok runs the demo with the simulated
# receiver (optionally under a window manager), both are left alone, and the
# wake-ups (voluntary context switches of the main thread) and CPU time (user
# + system, all threads) each used meanwhile are printed. Then KEYS arrow keys
# (default 10, a second apart, after the idle wait) go to the window through
# XTEST, and the time from each key to the first serial byte it brings (the
# serial log growing) is printed.
#   bench/idle_window.sh [BUILD_DIR] [SECONDS] [WINDOW_MANAGER]
# SIGNAL_INPUT=none replaces the demo's "minix" level source, whose reading
# waits for a byte on the line in every pass. STATIONS=quiet leaves the tuned
# channel silent (the demo's calling channel comes and goes every 8 and 16 s,
# and each time the panel's lamp and meter change), so the panel changes once
# a minute; STATIONS=FILE takes another stations file. WATCH=1 switches the
# priority watch on (Ctrl-F2) before the idle wait.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
wm=${3:-}
keys=${KEYS:-10}
mok=$build/mok
[ -x "$mok" ] || { echo "no $mok: build first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
command -v xclock >/dev/null || { echo "xclock is not installed (x11-apps)" >&2; exit 2; }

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
case "${STATIONS:-}" in
  "") ;;
  quiet) sed -i '/^1455000,/d' "$work/stations.txt" ;;
  *) cp "$STATIONS" "$work/stations.txt" ;;
esac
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
DISPLAY=$display xclock -update 1 -geometry +700+0 >/dev/null 2>&1 &
clockpid=$!
pids+=("$clockpid")
for _ in $(seq 200); do [ -s "$work/serial.log" ] && break; sleep 0.05; done
[ -s "$work/serial.log" ] || { echo "mok did not start: $(cat "$work/stderr.txt")" >&2; exit 1; }
sleep 2  # past the start-up and the first frames
if [ -n "${WATCH:-}" ]; then
  command -v xdotool >/dev/null || { echo "WATCH needs xdotool" >&2; exit 2; }
  DISPLAY=$display timeout 20 xdotool search --sync --classname mok windowfocus --sync >/dev/null
  DISPLAY=$display xdotool key ctrl+F2
  sleep 2
fi

switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }
# CPU nanoseconds of all threads (the first field of each schedstat): finer
# than the clock ticks of stat, which an idle xclock hardly moves.
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{n += $1} END {printf "%d", n}'; }

s0=$(switches $mokpid); t0=$(cpu $mokpid); x0=$(switches $clockpid); c0=$(cpu $clockpid)
w0=$(date +%s.%N)
sleep "$seconds"
s1=$(switches $mokpid); t1=$(cpu $mokpid); x1=$(switches $clockpid); c1=$(cpu $clockpid)
w1=$(date +%s.%N)

awk -v s="$((s1 - s0))" -v t="$(((t1 - t0) / 1000))" -v xs="$((x1 - x0))" -v xt="$(((c1 - c0) / 1000))" \
  -v w0="$w0" -v w1="$w1" -v wm="${wm:-none}" -v sig="${SIGNAL_INPUT:-demo}" -v sta="${STATIONS:-demo}" -v watch="${WATCH:+on}" 'BEGIN {
  wall = w1 - w0
  printf "window manager: %s, signal input: %s, stations: %s, priority watch: %s, idle %.1f s\n", wm, sig, sta, watch == "" ? "off" : watch, wall
  printf "mok:             wake-ups %6d (%5.1f a second), CPU %.3f s (%.3f %% of a core)\n", s, s / wall, t / 1e6, 100 * t / 1e6 / wall
  printf "xclock -update 1: wake-ups %6d (%5.1f a second), CPU %.3f s (%.3f %% of a core)\n", xs, xs / wall, xt / 1e6, 100 * xt / 1e6 / wall
  if (xt > 0) printf "mok / xclock CPU: %.2f\n", t / xt
}'

[ "$keys" -gt 0 ] || exit 0
command -v xdotool >/dev/null || { echo "no xdotool: key latency not measured" >&2; exit 0; }
DISPLAY=$display timeout 20 xdotool search --sync --classname mok windowfocus --sync >/dev/null
DISPLAY=$display python3 - "$work/serial.log" "$keys" <<'PY'
# Each key goes through XTEST after a second without input; the time to the
# first byte is when the serial log grows (one write(2) a block).
import ctypes, os, sys, time
log, count = sys.argv[1], int(sys.argv[2])
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)
codes = [x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(k)) for k in (b"Up", b"Down")]
times = []
for i in range(count):
    time.sleep(1.0)
    size = os.path.getsize(log)
    code = codes[i % 2]
    t0 = time.monotonic()
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    x11.XFlush(dpy)
    while os.path.getsize(log) == size and time.monotonic() - t0 < 2:
        time.sleep(0.0001)
    t1 = time.monotonic()
    xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)
    if t1 - t0 < 2:
        times.append((t1 - t0) * 1000)
times.sort()
if not times:
    print("key to first serial byte: no key was answered")
else:
    print("key to first serial byte (%d keys): median %.2f ms, min %.2f, max %.2f" %
          (len(times), times[len(times) // 2], times[0], times[-1]))
PY
