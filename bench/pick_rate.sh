# Sourced by the benchmarks that drive the monitor under X: waits for its main
# window (the id lands in $main), opens the port settings with a click on the
# header, picks "50 FPS" and closes the settings window again. $1 is the
# monitor's log, shown when no window comes.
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
