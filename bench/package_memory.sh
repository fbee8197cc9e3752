#!/bin/sh
# Idle memory of the server package's executable beside the desktop build in
# headless mode, all started at once like the service (--headless, a fresh
# data directory each, 127.0.0.1, a free port each).
#   scripts/package && bench/package_memory.sh [samples] [idle seconds] [OTHER_EXECUTABLE...]
# The two executables come from build/packages/*.deb, unpacked into a
# temporary folder; any OTHER_EXECUTABLE (an older build) runs the same way
# beside them. After the idle time /proc/PID/status is read `samples` times,
# 2 s apart: VmRSS and its anonymous and file-backed parts (medians), and
# /proc/PID/maps is searched for Qt libraries.
set -eu
cd "$(dirname "$0")/.."
SAMPLES="${1:-5}"
IDLE="${2:-10}"
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
W="$(mktemp -d)"
PIDS=""
cleanup() {
  for p in $PIDS; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$W"
}
trap cleanup EXIT INT TERM
for deb in build/packages/veldrin_*.deb build/packages/veldrin-desktop_*.deb; do
  [ -f "$deb" ] || { echo "$deb missing: run scripts/package first" >&2; exit 1; }
  dpkg-deb -x "$deb" "$W/root"
done
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
n=0
for exe in "$W/root/usr/bin/veldrin" "$W/root/usr/bin/veldrin-desktop" "$@"; do
  n=$((n + 1))
  mkdir "$W/data$n"
  env -u APP_PASSWORD -u DATA_DIR HOST=127.0.0.1 PORT="$(free_port)" VELDRIN_LANG=en \
    "$exe" --headless --data-dir "$W/data$n" >"$W/out$n" 2>&1 &
  PIDS="$PIDS $!"
  echo "$!" >"$W/pid$n"
  echo "$exe" | sed "s|$W/root||" >"$W/name$n"
done
sleep "$IDLE"
for i in $(seq "$n"); do
  grep -q "Veldrin is running" "$W/out$i" || { echo "$(cat "$W/name$i") did not start:" >&2; cat "$W/out$i" >&2; exit 1; }
done
for s in $(seq "$SAMPLES"); do
  for i in $(seq "$n"); do
    awk '/^(VmRSS|RssAnon|RssFile):/ { printf "%s ", $2 }' "/proc/$(cat "$W/pid$i")/status" >>"$W/samples$i"
    echo >>"$W/samples$i"
  done
  [ "$s" -lt "$SAMPLES" ] && sleep 2
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "idle ${IDLE}s, $SAMPLES samples 2 s apart, medians in KiB (load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '%-28s %8s %8s %8s  %s\n' executable VmRSS RssAnon RssFile "Qt libraries mapped"
for i in $(seq "$n"); do
  qt=$(grep -o '[^/]*libQt[^ ]*' "/proc/$(cat "$W/pid$i")/maps" | sort -u | wc -l)
  printf '%-28s %8s %8s %8s  %s\n' "$(cat "$W/name$i")" \
    "$(awk '{ print $1 }' "$W/samples$i" | median)" "$(awk '{ print $2 }' "$W/samples$i" | median)" \
    "$(awk '{ print $3 }' "$W/samples$i" | median)" "$qt"
  echo "  samples VmRSS: $(awk '{ printf "%s ", $1 }' "$W/samples$i")"
done
