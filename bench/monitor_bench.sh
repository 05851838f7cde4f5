# Sourced by the benchmarks that run the monitor binary under X. They set
# $work (a scratch folder), $build and the array pids (ended at exit).

# A private session bus with the benchmark's screen-saver service on it,
# answering that no screen saver runs.
start_screen_saver_bus() {
  DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid" | head -n1)
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$(cat "$work/bus.pid")")
  "$build/bench/bench_poll_bench" --screen-saver-service "$DBUS_SESSION_BUS_ADDRESS" &
  pids+=($!)
}

# The port number from the simulator's first line ("COM<n> <terminal>") in
# file $1, waited for up to 5 s; prints nothing when none came.
sim_port() {
  local line=
  for _ in $(seq 100); do
    line=$(head -n1 "$1" 2>/dev/null || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  local p=${line%% *}
  p=${p#COM}
  [[ $p =~ ^[0-9]+$ ]] && echo "$p"
  return 0
}

# Port $1 as the one the monitor remembered at its last exit.
remember_port() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Halvik\\Tarvex]\r\n"zadnji_izbran_COM_port"=dword:%08x\r\n' \
    "$1" >"$XDG_CONFIG_HOME/Halvik/Tarvex/user.reg"
}

# Waits for the monitor's main window (the id lands in $main), opens the port
# settings with a click on the header, picks "50 FPS" and closes the settings
# window again. $1 is the monitor's log, shown when no window comes.
pick_fifty_fps() {
  main=$(timeout 20 xdotool search --sync --name 'Ver: ' | head -n1) || true
  [ -n "$main" ] || { echo "no main window" >&2; cat "$1" >&2; exit 1; }
  sleep 2
  xdotool mousemove --window "$main" 300 30 click 1  # the header opens the settings
  local settings
  settings=$(timeout 10 xdotool search --sync --name '^Port Setings$' | head -n1) || true
  [ -n "$settings" ] || { echo "no settings window" >&2; exit 1; }
  sleep 1
  xdotool mousemove --window "$settings" 47 118 click 1  # comboRefresh, "10 FPS"
  sleep 0.5
  xdotool key Down Down Return  # "50 FPS"
  sleep 1
  xdotool windowactivate --sync "$settings" key alt+F4
}
