#!/bin/sh
# Memory of the desktop process at idle with the panel loaded, beside the
# headless server, under a private Xvfb display and session bus (with the
# test helper as tray host).
#   bench/desktop_memory.sh [samples] [idle seconds]
# The window logs in (APP_PASSWORD), a demo console is added, the panel is
# reloaded, then after the idle time the process tree is read `samples`
# times, 5 s apart: PSS (shared pages split between the processes that map
# them) and RSS of veldrin itself and the sum of PSS over veldrin and its
# QtWebEngineProcess helpers.
set -eu
cd "$(dirname "$0")/.."
SAMPLES="${1:-3}"
IDLE="${2:-20}"
BIN="$PWD/build/veldrin-desktop"
HEADLESS_BIN="$PWD/build/veldrin"
PROBE="$PWD/build/desktop_probe"
[ -x "$PROBE" ] || { echo "build/desktop_probe missing: build with Qt 6 first" >&2; exit 1; }
W="$(mktemp -d)"
PIDS=""
cleanup() {
  for p in $PIDS; do kill -KILL "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$W"
}
trap cleanup EXIT INT TERM
mkdir -p "$W/home" "$W/run" "$W/tmp" "$W/data" "$W/headless"
chmod 700 "$W/run"
free_port() { shuf -i 20000-45000 -n 1; }
start() {  # start NAME COMMAND...: own process group, pid in $LAST
  name="$1"; shift
  setsid "$@" >"$W/$name.out" 2>"$W/$name.err" </dev/null &
  LAST=$!
  PIDS="$LAST $PIDS"
}
wait_for() {  # wait_for SECONDS COMMAND...
  limit="$1"; shift
  i=0
  while ! "$@" >/dev/null 2>&1; do
    i=$((i + 1)); [ "$i" -le $((limit * 5)) ] || { echo "timed out: $*" >&2; exit 1; }
    sleep 0.2
  done
}
first_line() { head -n1 "$1" 2>/dev/null | grep -q .; }

start xvfb Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp
wait_for 20 first_line "$W/xvfb.out"
export DISPLAY=":$(head -n1 "$W/xvfb.out")"
start bus dbus-daemon --session --nofork --nopidfile --print-address=1
wait_for 20 first_line "$W/bus.out"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$W/bus.out")"
export HOME="$W/home" XDG_RUNTIME_DIR="$W/run" TMPDIR="$W/tmp" QT_QPA_PLATFORM=xcb VELDRIN_LANG=en
start tray "$PROBE" tray-watcher
wait_for 20 grep -q ready "$W/tray.out"

PORT="$(free_port)"; DEVTOOLS="$(free_port)"; HPORT="$(free_port)"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
start desktop env DATA_DIR="$W/data" HOST=127.0.0.1 PORT="$PORT" APP_PASSWORD=bench-password \
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$DEVTOOLS" "$BIN"
DESKTOP=$LAST
start headless env DATA_DIR="$W/headless" HOST=127.0.0.1 PORT="$HPORT" APP_PASSWORD=bench-password "$HEADLESS_BIN" --headless
HEADLESS=$LAST
wait_for 60 "$PROBE" window Veldrin
wait_for 60 sh -c "'$PROBE' eval $DEVTOOLS document.readyState | grep -q complete"
# Log in from the window, add a demo console, load the panel.
"$PROBE" eval "$DEVTOOLS" "fetch('/api/login',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({password:'bench-password'})}).then(r=>fetch('/api/demo',{method:'POST',headers:{'Content-Type':'application/json'},body:'{}'})).then(r=>{window.benchDemo=r.status; location.href='/';})" >/dev/null
wait_for 60 sh -c "'$PROBE' eval $DEVTOOLS '[document.readyState, location.pathname]' | grep -q '\"complete\",\"/\"'"
echo "panel: $("$PROBE" eval "$DEVTOOLS" 'location.href' | tail -n1), title: $("$PROBE" eval "$DEVTOOLS" 'document.title' | head -n1)"
"$PROBE" shot "${SHOT:-/dev/null}" >/dev/null || true
sleep "$IDLE"

kib() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$2/smaps_rollup" 2>/dev/null || echo 0; }
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
D_RSS=""; D_PSS=""; T_PSS=""; H_RSS=""; H_PSS=""; N=0
i=0
while [ "$i" -lt "$SAMPLES" ]; do
  i=$((i + 1))
  total=0; n=0
  for p in $(tree "$DESKTOP"); do total=$((total + $(kib Pss "$p"))); n=$((n + 1)); done
  D_RSS="$D_RSS $(kib Rss "$DESKTOP")"; D_PSS="$D_PSS $(kib Pss "$DESKTOP")"; T_PSS="$T_PSS $total"; N=$n
  H_RSS="$H_RSS $(kib Rss "$HEADLESS")"; H_PSS="$H_PSS $(kib Pss "$HEADLESS")"
  [ "$i" -lt "$SAMPLES" ] && sleep 5
done
echo "samples (KiB): desktop RSS$D_RSS; desktop PSS$D_PSS; desktop tree PSS$T_PSS ($N processes); headless RSS$H_RSS; headless PSS$H_PSS"
dt=$(echo "$T_PSS" | median); hp=$(echo "$H_PSS" | median)
echo "median: desktop veldrin RSS $(echo "$D_RSS" | median) KiB, PSS $(echo "$D_PSS" | median) KiB; whole desktop tree PSS $dt KiB; headless RSS $(echo "$H_RSS" | median) KiB, PSS $hp KiB; ratio tree/headless $(awk -v a="$dt" -v b="$hp" 'BEGIN { printf "%.0f", a / b }')"
