#!/usr/bin/env bash
# The Windows program under Wine, connected to the encoder simulator: the
# counterpart of scripts/run.sh. Cross-builds tarvex-monitor.exe with MinGW-w64
# and the simulator natively, starts the simulator on a pseudo-terminal, makes
# that terminal a COM port of a private Wine prefix under build/run-windows
# (a dosdevices link, and a port map entry so that "List ports" shows it),
# remembers the port there and starts the program, which comes up connected.
# Options go to the simulator; with --help it only prints its options.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc 2>/dev/null || echo 2)

# The host build of the simulator needs Qt's D-Bus, libserialport and libjpeg
# headers; libjpeg's Windows build needs dpkg-dev for Debian's source.
packages=(cmake g++ make pkg-config qt6-base-dev libserialport-dev libjpeg62-turbo-dev
  g++-mingw-w64-x86-64 dpkg-dev wine fonts-wine fonts-liberation libcli11-dev)
if command -v apt-get >/dev/null; then
  installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -cx installed || true)
  if [ "$installed" -ne ${#packages[@]} ]; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${packages[@]}"
  fi
fi
# shellcheck source-path=SCRIPTDIR source=windows_lib.sh
source "$top/scripts/windows_lib.sh"

run="$top/build/run-windows"
windows_configure "$run" "$top/build/windows-deps" -DTARVEX_TESTS=OFF >/dev/null
cmake --build "$run" -j "$jobs" --target tarvex-monitor
sim=$(host_simulator "$run-host")

# The simulator links its port in a private folder, not in the user's own.
export XDG_CONFIG_HOME="$run/config"
mkdir -p "$XDG_CONFIG_HOME" "$run/logs"
log="$run/logs/wine.log"
: >"$log"
line_file="$run/logs/simulator.out"
"$sim" --motion sine --speed 20000 "$@" >"$line_file" &
sim_pid=$!
server_up=
cleanup() {
  if [ -n "$server_up" ]; then "$wineserver" -k 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if ! sim_wait_port "$sim_pid" "$line_file"; then
  # Still running: no port in time. Ended cleanly: it had only to print
  # something, as with --help. Any other end is a start that failed.
  kill -0 "$sim_pid" 2>/dev/null && { echo "the encoder simulator gave no port within 10 s" >&2; exit 1; }
  status=0
  wait "$sim_pid" || status=$?
  sim_pid=
  [ "$status" != 0 ] || { cat "$line_file"; exit 0; }
  echo "the encoder simulator did not start (exit code $status)" >&2
  exit "$status"
fi
echo "Encoder simulator on COM$sim_port ($sim_pts)"

server_up=1
wine_prefix_start "$run/wine" "$log"
# Wine lists the machine's own serial devices in the port map too; one of
# them may carry the simulator's number, which is the simulator's now.
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
"$wine" reg query "$serialcomm" 2>>"$log" | tr -d '\r' |
  awk -v com="COM$sim_port" '$2 == "REG_SZ" && $3 == com { print $1 }' |
  while read -r name; do "$wine" reg delete "$serialcomm" /v "$name" /f >>"$log" 2>&1; done
ln -sfn "$sim_pts" "$WINEPREFIX/dosdevices/com$sim_port"
"$wine" reg add "$serialcomm" /v "\\Device\\TarvexSim$sim_port" /t REG_SZ /d "COM$sim_port" /f >>"$log" 2>&1
wine_remember_port "$sim_port" "$log"

"$wine" "$run/ui/tarvex-monitor.exe"
