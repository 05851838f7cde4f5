#!/usr/bin/env bash
# The monitor's own options, answered before Qt starts: run with no display
# and no Qt platform at all.
#
#   program_options_test.sh MONITOR VERSION
set -uo pipefail
monitor=$1
version=$2
hint="Try 'tarvex-monitor --help' for more information."
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

# Each case: the arguments (one string, split on spaces), the exit status,
# standard output and standard error (each a whole-text extended regex).
cases=(
  "--version|0|tarvex-monitor ${version//./\\.}|"
  "-platform offscreen --version|0|tarvex-monitor ${version//./\\.}|"
  "--help|0|Usage: tarvex-monitor .*--version.*|"
  "--bogus|2||tarvex-monitor: unrecognised option '--bogus'
$hint"
  "COM3|2||tarvex-monitor: unexpected argument 'COM3'
$hint"
  "-platform|2||tarvex-monitor: option '-platform' needs a value
$hint"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' args want_status want_out want_err <<<"$c"
  want_err=${want_err%$'\n'}
  read -ra argv <<<"$args"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    timeout 10 "$monitor" "${argv[@]}" >"$out" 2>"$err"
  status=$?
  # Whole texts: newlines folded so one pattern spans the lines.
  got_out=$(tr '\n' ' ' <"$out" | sed 's/ $//')
  got_err=$(tr '\n' ' ' <"$err" | sed 's/ $//')
  want_err=${want_err//$'\n'/ }
  problems=()
  [ "$status" = "$want_status" ] || problems+=("status $status, not $want_status")
  [[ "$got_out" =~ ^${want_out}$ ]] || problems+=("standard output '$got_out'")
  [[ "$got_err" =~ ^${want_err}$ ]] || problems+=("standard error '$got_err'")
  if [ ${#problems[@]} -gt 0 ]; then
    printf 'tarvex-monitor %s: %s\n' "$args" "${problems[*]}" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || { echo "$failures of ${#cases[@]} cases failed" >&2; exit 1; }
echo "${#cases[@]} cases passed"
