#!/usr/bin/env bash
# The monitor binary as a user runs it, under X with a window
# manager: remembered port on the encoder simulator (moving scale), a
# screen-saver service on a private session bus, "50 FPS" picked in the port
# settings window, which is then closed. Prints the monitor's CPU, context
# switches and peak memory over SECONDS, and the poll rate the simulator saw.
#
# With TARVEX_BENCH_TREND=1 the trend window is opened (Ctrl+T) and stays
# open, drawing, while it measures.
#
# Usage: bench/real_program.sh [SECONDS] [BUILD_DIR]   (needs DISPLAY, xdotool)
# e.g.   xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
#          'openbox & sleep 1; bench/real_program.sh 60'
set -euo pipefail
# shellcheck source=monitor_bench.sh
source "$(dirname "$0")/monitor_bench.sh"
secs=${1:-60}
build=$(cd "${2:-$(dirname "$0")/../build/plain}" && pwd)
for tool in xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "needs an X display with a window manager" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Halvik/Tarvex"

start_screen_saver_bus

"$build/tools/tarvex-encoder-sim" --motion ramp --speed 20000 >"$work/sim.out" &
sim=$!
pids+=("$sim")
port=$(sim_port "$work/sim.out")
[ -n "$port" ] || { echo "the simulator gave no port" >&2; exit 1; }
remember_port "$port"

QT_QPA_PLATFORM=xcb "$build/ui/tarvex-monitor" >"$work/monitor.log" 2>&1 &
monitor=$!
pids+=("$monitor")
pick_fifty_fps "$work/monitor.log"
trend=no
if [ "${TARVEX_BENCH_TREND:-0}" = 1 ]; then
  xdotool windowactivate --sync "$main" key ctrl+t
  timeout 10 xdotool search --sync --name '^Trend$' >/dev/null || { echo "no trend window" >&2; exit 1; }
  trend=open
fi
sleep 3  # settled

# utime + stime in ticks; context switches; write calls of the simulator,
# one per reply.
cpu() { awk '{ print $14 + $15 }' "/proc/$monitor/stat"; }
switches() { awk '/ctxt_switches/ { s += $2 } END { print s }' "/proc/$monitor/status"; }
replies() { awk '/^syscw/ { print $2 }' "/proc/$sim/io"; }
c0=$(cpu) s0=$(switches) r0=$(replies) t0=$(date +%s%N)
sleep "$secs"
c1=$(cpu) s1=$(switches) r1=$(replies) t1=$(date +%s%N)
kill -0 "$monitor" 2>/dev/null || { echo "the monitor ended" >&2; exit 1; }
hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$monitor/status")
awk -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v s="$((s1 - s0))" -v r="$((r1 - r0))" \
  -v ns="$((t1 - t0))" -v kb="$hwm" -v trend="$trend" 'BEGIN {
    t = ns / 1e9
    printf "over %.1f s at \"50 FPS\" (timer allows 52.6/s), screen-saver service on the bus, trend window %s:\n", t, trend
    printf "  polls answered:      %.1f /s (%.1f %%)\n", r / t, r / t / (1000 / 19) * 100
    printf "  monitor CPU:         %.1f %% of one core\n", c / hz / t * 100
    printf "  context switches:    %.0f /s\n", s / t
    printf "  peak memory (VmHWM): %.1f MiB\n", kb / 1024
    exit (r / t < 40)  # "50 FPS" was not picked
  }'
