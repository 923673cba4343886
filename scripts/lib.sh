# shellcheck shell=bash disable=SC2034
# What the scripts, tests and benchmarks share for starting things, each written here once: the job
# count, a private Xvfb (with openbox when asked), the Emscripten tree's configure line and the
# NODE_PATH its optimiser needs, and a Wine prefix with its session. Source it from bash:
#     . "$(dirname "$0")/../scripts/lib.sh"      (the path from the sourcing script)
# Sourcing starts nothing. What the functions start, zim_stop ends: call it from the script's
# EXIT trap. tests/support/zimbrot_support.py is the same for the Python drivers.

zim_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Jobs for every build and ctest run: the machines this is built on have two cores, shared.
# The Python drivers and the scripts started from here read the same variable.
export ZIMBROT_JOBS=${ZIMBROT_JOBS:-2}
zim_jobs=$ZIMBROT_JOBS

zim_pids=()
zim_wine=

# zim_wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; the machines are shared and
# slow at times, so the caller gives a generous limit.
zim_wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# zim_display DIR [SIZE] [--wm]: a private Xvfb on a free display of its own choosing (its number
# in DIR/display, its log in DIR/xvfb.log), exported as DISPLAY, its process zim_xvfb_pid; with
# --wm, openbox on it too, returning once it manages the screen. SIZE is Xvfb's WxHxD, 1024x768x24
# unless given.
zim_display() {
  local dir=$1 size=1024x768x24 wm=
  shift
  for arg; do
    case $arg in
      --wm) wm=1 ;;
      *) size=$arg ;;
    esac
  done
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  zim_xvfb_pid=$!
  zim_pids+=($!)
  zim_wait_for 30 test -s "$dir/display" || { echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; return 1; }
  DISPLAY=:$(head -n1 "$dir/display")
  export DISPLAY
  [ -n "$wm" ] || return 0
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  zim_pids+=($!)
  zim_wait_for 30 wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start: $(cat "$dir/openbox.log")" >&2; return 1; }
}

# zim_pulse DIR: a PulseAudio server of its own in DIR (a null sink at float32le, 48000 Hz, stereo,
# the native protocol on DIR/native with anonymous auth, no exit on idle), exported as
# PULSE_SERVER, its process zim_pulse_pid. Start it before a Wine prefix, whose sound then
# plays through it.
zim_pulse() {
  local dir=$1
  mkdir -p "$dir"
  printf '%s\n' "load-module module-null-sink sink_name=zimbrot format=float32le rate=48000 channels=2" \
    "load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    "set-default-sink zimbrot" >"$dir/default.pa"
  HOME=$dir PULSE_RUNTIME_PATH=$dir/run PULSE_STATE_PATH=$dir/state \
    pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=stderr 2>"$dir/log" &
  zim_pulse_pid=$!
  zim_pids+=($!)
  export PULSE_SERVER=unix:$dir/native
  zim_wait_for 30 pactl info >/dev/null 2>&1 || { echo "the sound server did not start: $(cat "$dir/log")" >&2; return 1; }
}

# zim_wine_prefix DIR: a fresh Wine prefix in DIR, exported as WINEPREFIX for what follows, quiet
# and with no menu entries made; its session is started on $DISPLAY (start the display first) and
# wineserver kept running, so that ctest and the tests do not hang on Wine's pipes.
zim_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
  wineserver -k 2>/dev/null || true
  mkdir -p "$WINEPREFIX"
  zim_wine=1
  wineserver -p
  wineboot -i >/dev/null 2>&1
}

# Ends what the functions above started, last first: Wine's session, openbox, Xvfb.
zim_stop() {
  local i
  [ -z "$zim_wine" ] || wineserver -k 2>/dev/null || true
  zim_wine=
  for ((i = ${#zim_pids[@]} - 1; i >= 0; i--)); do kill "${zim_pids[i]}" 2>/dev/null || true; done
  for ((i = ${#zim_pids[@]} - 1; i >= 0; i--)); do wait "${zim_pids[i]}" 2>/dev/null || true; done
  zim_pids=()
}

# Emscripten's optimiser (a node program run at the link) needs Debian's acorn module, which node
# finds only there.
zim_emscripten_env() {
  export NODE_PATH=/usr/share/nodejs
}

# zim_emcmake BUILD [CMAKE ARGUMENTS...]: configures an Emscripten tree of this checkout in BUILD.
zim_emcmake() {
  local build=$1
  shift
  zim_emscripten_env
  emcmake cmake -S "$zim_root" -B "$build" "$@"
}

# zim_web_page [BUILD]: builds the page (target zimbrot_web_page) in a Release tree, build/web
# unless given: the tree scripts/run --web serves, scripts/package zips and the browser tests load.
# The configure step's output is shown only when it fails.
zim_web_page() {
  local build=${1:-$zim_root/build/web} out
  zim_emscripten_env
  out=$(zim_emcmake "$build" -DCMAKE_BUILD_TYPE=Release -DZIMBROT_TESTS=OFF -DZIMBROT_BENCH=OFF 2>&1) ||
    { echo "$out" >&2; return 1; }
  cmake --build "$build" -j"$zim_jobs" --target zimbrot_web_page
}
