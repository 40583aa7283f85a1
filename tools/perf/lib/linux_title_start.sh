# What the native title-screen scripts share (sourced): the Linux harness on
# a private Xvfb in build/linux-perf, unless KOLO_LINUX_RUN names a folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
export KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$root/build/linux-perf}
source "$root/tools/player/linux.sh"

# title_start [PROGRAM]: starts the program (build/linux/bin/kolo by default)
# with a fresh data folder and waits for its window; sets LINUX_PID, wid and
# started (the time of the start).
title_start() {
  local exe=${1:-$KOLO_BIN/kolo}
  [ -x "$exe" ] || fail "$exe is missing: build the linux preset"
  trap linux_cleanup EXIT
  linux_setup || fail "Xvfb"
  rm -rf "$KOLO_HOME"
  started=$(date +%s.%N)
  linux_start "$exe"
  trap 'linux_kill $LINUX_PID; linux_cleanup' EXIT
  wid=$(linux_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
}

# title_stop: ends the program with Alt+F4.
title_stop() {
  linux_key "$wid" alt+F4
  linux_wait_exit "$LINUX_PID" 20 || linux_kill "$LINUX_PID"
  trap linux_cleanup EXIT
}
