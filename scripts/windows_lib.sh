# shellcheck shell=bash disable=SC2034,SC2154
# Shell pieces that scripts/test_windows.sh and scripts/run_windows.sh share;
# sourced, not run. Expects $top (the source tree) and $jobs.

# wine64's own files where no `wine` command was installed with it.
wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}

# Cross-builds libjpeg into DEPS (scripts/mingw_libjpeg.sh, skipped once
# there) and configures the MinGW build BUILD with it; more cmake options may
# follow.
windows_configure() {
  local build=$1 deps=$2 jpeg_prefix
  shift 2
  jpeg_prefix=$(bash "$top/scripts/mingw_libjpeg.sh" "$deps" | tail -n1)
  cmake -S "$top" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON \
    -DTARVEX_GUI=ON -DTARVEX_BENCH=OFF -DCMAKE_PREFIX_PATH="$jpeg_prefix" "$@"
}

# The encoder simulator is a Linux program: built natively in HOST, which is
# made just for it when it has no cache yet. Prints the simulator's path.
host_simulator() {
  local host=$1
  if [ ! -f "$host/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARVEX_GUI=OFF -DTARVEX_TESTS=OFF -DTARVEX_BENCH=OFF >&2
  fi
  cmake --build "$host" -j "$jobs" --target tarvex-encoder-sim >&2
  [ -x "$host/tools/tarvex-encoder-sim" ] || { echo "no simulator at $host/tools/tarvex-encoder-sim" >&2; return 1; }
  echo "$host/tools/tarvex-encoder-sim"
}

# A private 64-bit prefix at PREFIX, served by one persistent server until
# `"$wineserver" -k`: the port map key is volatile and lives only as long as
# the server does. Set-up output goes to LOG.
wine_prefix_start() {
  local log=$2
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # FreeType's classic TrueType hinting, the nearest to Windows' own: with
  # the newer one Liberation Sans Bold keeps the regular face's one-pixel
  # stems at 11 to 13 pixels, and bold text there looks regular.
  export FREETYPE_PROPERTIES=truetype:interpreter-version=35
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine" wineboot -i >>"$log" 2>&1
  wine_fonts "$log"
}

# Wine has none of the faces the windows ask for: Liberation Sans, Arial's
# metric twin with a bold file of its own, stands in for all three, as it does
# for Arial on Linux. Wine's Marlett, which draws the caption buttons' glyphs,
# is not picked up from fonts-wine by itself.
wine_fonts() {
  local face fonts='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
  for face in Arial Tahoma "MS Sans Serif"; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "Liberation Sans" /f >>"$1" 2>&1
  done
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wine" reg add "$fonts" /v "Marlett (TrueType)" /t REG_SZ /d marlett.ttf /f >>"$1" 2>&1
  fi
}

# The port the program connects to at start, as it remembers one at exit.
wine_remember_port() {
  "$wine" reg add 'HKCU\Software\Halvik\Tarvex' /v zadnji_izbran_COM_port /t REG_DWORD /d "$1" /f >>"$2" 2>&1
}

# Waits for the first line of simulator PID in FILE, "COM<n> <terminal>", and
# sets sim_port and sim_pts from it. Fails once it has ended without one, or
# after 10 s.
sim_wait_port() {
  local pid=$1 file=$2 line
  for _ in $(seq 200); do
    line=$(head -n1 "$file" 2>/dev/null || true)
    if [[ $line =~ ^COM([0-9]+)\ (/dev/.+)$ ]] && [ -c "${BASH_REMATCH[2]}" ]; then
      sim_port=${BASH_REMATCH[1]} sim_pts=${BASH_REMATCH[2]}
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
