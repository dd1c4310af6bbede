#!/usr/bin/env bash
# Measures the stand-alone program as a user runs it: a virtual screen of the given size
# with a window manager (openbox), a JACK dummy server of its own (48 kHz, 512 frames), and
# a rack of the editor benchmarks' set saved in the program's settings, as the program
# leaves them at quit. The program opens the rack, plays it, and after a settling time the
# CPU time of each of its threads is read from /proc over the measured seconds. Prints the
# message thread's share of one core (and every busy thread's), with the machine's load.
#
#   scripts/measure-standalone.sh [--rack N] [--flow off|simple|detailed|aurora]
#                                 [--screen WxH] [--seconds S] [--settle S] [--build DIR]
#
# --rack      the rack of bench/DiceRacks.h (0 the densest roll; default 0)
# --flow      the flow display; aurora is flow Simple on the animated "Aurora" finish
# --screen    the virtual screen; the window fills it (default 2560x1440)
# --build     the build folder holding the program and marrowind_rack_settings (default build);
#             --program and --settings-tool name them one by one instead, so that another
#             build of the program can be measured with this build's tool.
# Needs Xvfb, openbox and jackd (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

rack=0
flow=simple
screen=2560x1440
seconds=20
settle=8
build=build
program=""
tool=""

while [ $# -gt 0 ]; do
  case "$1" in
    --rack) rack="$2"; shift 2 ;;
    --flow) flow="$2"; shift 2 ;;
    --screen) screen="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    --settings-tool) tool="$2"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

[ -n "$program" ] || program="$(find "$build" -type f -name Marrowind -path '*Standalone*' -perm -u+x | head -n 1)"
[ -n "$tool" ] || tool="$build/bench/marrowind_rack_settings"
if [ ! -x "$program" ] || [ ! -x "$tool" ]; then
  echo "build the program and marrowind_rack_settings first (not found: $program, $tool)" >&2
  exit 1
fi

finish=4
case "$flow" in
  off) mode=0 ;;
  simple) mode=1 ;;
  detailed) mode=2 ;;
  aurora) mode=1; finish=5 ;;
  *) echo "--flow takes off, simple, detailed or aurora" >&2; exit 2 ;;
esac

width="${screen%x*}"
height="${screen#*x}"
work="$(mktemp -d /tmp/marrowind-measure.XXXXXX)"
pids=()

cleanup() {
  # Each process this script started, the program first, by its id.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number no other server holds.
display=150
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
done

Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done
export DISPLAY=":$display"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

# Named after the display, free when chosen: a server of an earlier run that did not end
# cleanly leaves its name in the registry of servers, which holds a few, and the next
# server of that name takes the place back.
export JACK_DEFAULT_SERVER="marrowind-measure-$display"
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -w 10667 -C 0 -P 2 >"$work/jackd.log" 2>&1 &
pids+=($!)
sleep 1.5
if ! kill -0 "${pids[-1]}" 2>/dev/null; then
  echo "the JACK server did not start:" >&2
  cat "$work/jackd.log" >&2
  exit 1
fi

export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
mkdir -p "$HOME"
"$tool" "$HOME/.Marrowind/Marrowind.settings" "$rack" "$mode" "$finish" "$width" "$height"

"$program" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

waited=0
until DISPLAY=":$display" xdotool search --name '^Marrowind$' >/dev/null 2>&1; do
  sleep 0.2
  waited=$((waited + 1))
  if [ "$waited" -gt 300 ] || ! kill -0 "$app" 2>/dev/null; then
    echo "the program's window did not appear:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
done
sleep "$settle"

# The rack must play: the program's outputs on the server, connected to its playback.
client_ports="$(jack_lsp -c 2>/dev/null | grep -v '^ ' | grep -v '^system:' || true)"
if [ -z "$client_ports" ]; then
  echo "the program does not play through the JACK server:" >&2
  cat "$work/program.log" >&2
  exit 1
fi

# Time on the CPU of each thread, in nanoseconds (schedstat), with its name.
read_threads() {
  for task in /proc/"$app"/task/*; do
    [ -r "$task/schedstat" ] || continue
    printf '%s %s %s\n' "${task##*/}" "$(cut -d' ' -f1 "$task/schedstat")" "$(tr ' ' '_' <"$task/comm")"
  done
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
start_ns=$(date +%s%N)
read_threads >"$work/before"
sleep "$seconds"
read_threads >"$work/after"
end_ns=$(date +%s%N)
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

if ! kill -0 "$app" 2>/dev/null; then
  echo "the program ended while it was measured:" >&2
  cat "$work/program.log" >&2
  exit 1
fi

window="$(xdotool search --name '^Marrowind$' getwindowgeometry 2>/dev/null | sed -n 's/ *Geometry: //p' | head -n 1)"
echo "rack $rack, flow $flow, screen ${width}x${height}, window ${window:-?}, ${seconds} s measured"
echo "playing through JACK: $(echo $client_ports)"
echo "load average before $load_before, after $load_after ($(nproc) cores)"
awk -v wall=$((end_ns - start_ns)) -v main="$app" '
  NR == FNR { before[$1] = $2; next }
  {
    share = 100.0 * ($2 - before[$1]) / wall
    if ($1 == main) printf "message thread: %.1f%% of a core\n", share
    else if (share >= 0.5) printf "  thread %s (%s): %.1f%%\n", $1, $3, share
  }' "$work/before" "$work/after"
