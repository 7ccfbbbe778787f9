# Sourced by scripts/test-windows.sh and scripts/bench-windows.sh: the
# headless Windows build and a Wine prefix with simulated units as COM ports.
# Expects $root (the source folder) and $sim (the Linux build's simulated unit).

# Configures BUILD for MinGW without Qt and builds it; the remaining arguments
# go to scripts/build.sh (cmake -D options, then -- targets).
win_headless_build() {
  local build=$1; shift
  "$root/scripts/build.sh" "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUENDRIX_QT=OFF -DQUENDRIX_GUI=OFF "$@"
}

# Exports WINEPREFIX (BUILD/wineprefix, made on first use) and stops Wine in
# it: Wine reads its COM links when it starts, so they are made with Wine stopped.
wine_prefix() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# start_unit COMn LOG [simulator options...]: a simulated unit published as
# COMn of $WINEPREFIX; its process id is added to the array unit_pids.
unit_pids=()
start_unit() {
  local com=$1 log=$2; shift 2
  rm -f "$WINEPREFIX/dosdevices/$com"
  "$sim" --link "$WINEPREFIX/dosdevices/$com" --memory "$@" </dev/null >"$log" 2>&1 &
  unit_pids+=($!)
  for _ in $(seq 1 100); do
    grep -q '^serving' "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the simulated unit for $com did not start" >&2
  cat "$log" >&2
  return 1
}

# Stops the units and Wine.
stop_units() {
  for pid in "${unit_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
}
