#!/usr/bin/env bash
# tarvex-read at 50 readings per second against the encoder simulator for
# SECONDS: prints the rows per second achieved against the poll timer's
# 1000 / 19 ms, the deviation, and the reader's CPU time.
#
# Usage: bench/read_rate.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
secs=${1:-20}
build=$(cd "${2:-$(dirname "$0")/../build/plain}" && pwd)
reader="$build/tools/tarvex_read/tarvex-read"
sim="$build/tools/tarvex-encoder-sim"
for f in "$reader" "$sim"; do [ -x "$f" ] || { echo "not built: $f" >&2; exit 2; }; done

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"

"$sim" --motion ramp --speed 5000 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
port=$(sed -n 's/^COM\([0-9]*\) .*/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

/usr/bin/time -f '%U %S' -o "$work/time" \
  "$reader" --port "$port" --rate 50 --duration "$secs" --output "$work/rows.csv" 2>"$work/read.err"

# From the first reading to the last, so the connect does not count.
awk -F, -v secs="$secs" '
  $3 == "reading" { n++; if (n == 1) first = $2; last = $2 }
  $3 == "comm_error" { errors++ }
  $3 == "link_lost" { lost++ }
  END {
    timer = 1000 / 19
    rate = (n - 1) * 1000 / (last - first)
    printf "readings:          %d in %d s (%d comm errors, %d links lost)\n", n, secs, errors, lost
    printf "achieved:          %.3f rows/s\n", rate
    printf "poll timer:        %.3f rows/s (19 ms)\n", timer
    printf "deviation:         %+.2f %%\n", (rate / timer - 1) * 100
  }' "$work/rows.csv"
read -r user sys <"$work/time"
echo "reader CPU:        user ${user} s, system ${sys} s over ${secs} s"
