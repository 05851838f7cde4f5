#!/usr/bin/env bash
# The monitor's resident memory over a long run: the monitor binary under X
# (Xvfb and openbox are started when there is no display), remembered port on
# the encoder simulator, "50 FPS" picked in the port settings window, a ramp
# that runs through the whole 32-bit range of positions. With --faults the
# link is troubled the whole time: every 97th position reply is spoilt
# ("Comm. error"), and each minute the simulator is stalled for 3 s
# (SIGSTOP: the link is lost and won back) and later ended and started again
# on the same port 5 s later (the port is gone: failed opens, reconnect,
# identification). Prints VmRSS once a minute, at the end of the warm-up and
# at the end, and the growth between those two; the exit status is 1 when
# the growth exceeds the target (256 kB) or the monitor ends.
#
# Usage: bench/long_memory.sh [--minutes N] [--warmup N] [--faults]
#                             [--speed COUNTS_PER_S] [--build DIR] [--under CMD]
# --under runs the monitor under a tool, e.g. --under "heaptrack -o /tmp/m",
# to see where the memory goes; VmRSS is still the monitor's own.
# Defaults: 30 minutes, warm-up 5 minutes, no faults, the ramp covers the
# range once in the whole run, build/plain.
#
# Measured on the development machine (2 cores shared, Xvfb + openbox,
# RelWithDebInfo), VmRSS at 5 and at 30 minutes:
#   --faults, glyph pictures kept up to 1024:  37016 -> 42044 kB, +5028 kB
#   --faults, the 128 last drawn kept:         35208 -> 35332 kB,  +124 kB
#   no faults, the 128 last drawn kept:        35024 -> 35156 kB,  +132 kB
# The readout's pictures were the growth: a new one for each place a glyph
# is drawn at, and a line of another width (a sign, fewer digits near zero,
# kerning) moves every glyph to new places: some six hundred over the range.
set -euo pipefail
# shellcheck source=monitor_bench.sh
source "$(dirname "$0")/monitor_bench.sh"

minutes=30 warmup=5 faults=0 speed='' build='' under=''
here=$(cd "$(dirname "$0")" && pwd)
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --faults) faults=1; shift ;;
    --speed) speed=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --under) under=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ $minutes =~ ^[0-9]+$ && $warmup =~ ^[0-9]+$ && $minutes -gt $warmup ]] ||
  { echo "--minutes must be a whole number above --warmup" >&2; exit 2; }
build=$(cd "${build:-$here/../build/plain}" && pwd)
# The whole range of 2^32 counts once in the run.
speed=${speed:-$(( (4294967296 + minutes * 60 - 1) / (minutes * 60) ))}

if [ -z "${DISPLAY:-}" ]; then
  for tool in xvfb-run openbox; do
    command -v "$tool" >/dev/null || { echo "needs a display, or $tool" >&2; exit 2; }
  done
  # shellcheck disable=SC2016  # expanded by the inner shell
  exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$0" "$@"' "$0" "${args[@]}"
fi
for tool in xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
sim=
cleanup() {
  # The monitor first, so a tool around it can finish its output.
  if [ -n "${monitor:-}" ] && kill "$monitor" 2>/dev/null; then sleep 1; fi
  for pid in "${pids[@]}" $sim; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Halvik/Tarvex"

start_screen_saver_bus

sim_opts=(--motion ramp --speed "$speed")
[ "$faults" = 1 ] && sim_opts+=(--corrupt footer --every 97)
start_ns=$(date +%s%N)
port=

# Starts the simulator where the ramp has got to, on the remembered port once
# there is one; waits for its port line.
start_sim() {
  local elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
  local at=$(( (speed * (elapsed_ms / 1000) + speed * (elapsed_ms % 1000) / 1000) % 4294967296 ))
  local opts=("${sim_opts[@]}" --start "$at")
  [ -n "$port" ] && opts+=(--port "$port")
  : >"$work/sim.out"
  "$build/tools/tarvex-encoder-sim" "${opts[@]}" >"$work/sim.out" 2>>"$work/sim.err" &
  sim=$!
  local p
  p=$(sim_port "$work/sim.out")
  [ -n "$p" ] || { echo "the simulator gave no port" >&2; cat "$work/sim.err" >&2; return 1; }
  port=$p
}
start_sim
remember_port "$port"

# shellcheck disable=SC2086  # the tool's words are split on purpose
QT_QPA_PLATFORM=xcb $under "$build/ui/tarvex-monitor" >"$work/monitor.log" 2>&1 &
monitor=$!
pids+=("$monitor")
if [ -n "$under" ]; then
  # The monitor is a descendant of the tool's process.
  binary=$(readlink -f "$build/ui/tarvex-monitor")
  found=
  for _ in $(seq 200); do
    queue=("$monitor")
    while [ ${#queue[@]} -gt 0 ] && [ -z "$found" ]; do
      p=${queue[0]}; queue=("${queue[@]:1}")
      if [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$binary" ]; then found=$p; break; fi
      while read -r c; do queue+=("$c"); done < <(pgrep -P "$p" || true)
    done
    [ -n "$found" ] && break
    sleep 0.05
  done
  [ -n "$found" ] || { echo "the monitor did not start under '$under'" >&2; cat "$work/monitor.log" >&2; exit 1; }
  monitor=$found
  pids+=("$monitor")
fi
pick_fifty_fps "$work/monitor.log"
sleep 2

# 50 FPS picked: the simulator answers more than 40 polls a second.
replies() { awk '/^syscw/ { print $2 }' "/proc/$sim/io"; }
r0=$(replies); sleep 2; r1=$(replies)
[ $(( (r1 - r0) / 2 )) -gt 40 ] || { echo "\"50 FPS\" was not picked: $(( (r1 - r0) / 2 )) replies/s" >&2; exit 1; }

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$monitor/status"; }
echo "monitor $monitor, simulator speed $speed counts/s, faults: $([ "$faults" = 1 ] && echo on || echo off)"
echo "minute  VmRSS kB"
at_warmup='' at_end=''
t0=$(date +%s)
for ((m = 1; m <= minutes; m++)); do
  # Each minute: 20 s, a 3 s stall, 20 s, the simulator gone for 5 s.
  if [ "$faults" = 1 ]; then
    sleep 20
    kill -STOP "$sim"; sleep 3; kill -CONT "$sim"
    sleep 20
    kill "$sim"; wait "$sim" 2>/dev/null || true; sim=
    sleep 5
    start_sim
  fi
  # The minute ends by the clock, whatever the faults took.
  sleep $(( t0 + m * 60 - $(date +%s) > 0 ? t0 + m * 60 - $(date +%s) : 0 ))
  kill -0 "$monitor" 2>/dev/null || { echo "the monitor ended" >&2; cat "$work/monitor.log" >&2; exit 1; }
  kb=$(rss)
  printf '%6d  %8d\n' "$m" "$kb"
  [ "$m" = "$warmup" ] && at_warmup=$kb
  [ "$m" = "$minutes" ] && at_end=$kb
done

growth=$((at_end - at_warmup))
echo "VmRSS at $warmup min: $at_warmup kB, at $minutes min: $at_end kB, growth: $growth kB (target <= 256 kB)"
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$monitor/status")
echo "peak (VmHWM): $hwm kB"
[ "$growth" -le 256 ]
