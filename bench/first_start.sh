#!/bin/sh
# The first start a new user sees: a fresh clone of this repository at REV
# (default HEAD), `./scripts/run` in it without a compiler cache, timed until
# the server prints its address; then the server is stopped.
#   bench/first_start.sh [REV] [extra arguments for scripts/run]
# Prints the seconds, the CPU time the build took, the number of objects compiled and the load average
# before and after. Builds run two jobs at a time (CMAKE_BUILD_PARALLEL_LEVEL
# overrides). The server listens on 127.0.0.1 only, with a fresh data folder.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
rev="${1:-HEAD}"
[ "$#" -gt 0 ] && shift
work=$(mktemp -d /tmp/veldrin-first-start.XXXXXX)
pid=""
cleanup() {
  # The run has a session of its own: its build and its server end together.
  [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

git clone -q "$here" "$work/clone"
git -C "$work/clone" checkout -q "$rev"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

echo "revision: $(git -C "$work/clone" log -1 --format='%h %s')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
(
  cd "$work/clone"
  exec setsid env CCACHE_DISABLE=1 CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" VELDRIN_DISCOVERY_TARGETS=none \
    ./scripts/run --host 127.0.0.1 --port "$port" --data-dir "$work/data" "$@"
) >"$work/out" 2>&1 &
pid=$!
# A cold build of the whole tree on a two-core machine shared with other
# builds took more than an hour: the limit is three (FIRST_START_LIMIT, in
# seconds).
deadline=$(( $(date +%s) + ${FIRST_START_LIMIT:-10800} ))
until grep -q "http://127.0.0.1:$port" "$work/out"; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
    echo "scripts/run did not print its address after $(( $(date +%s) - ${start%.*} )) s:" >&2
    tail -20 "$work/out" >&2
    exit 1
  fi
  sleep 0.2
done
end=$(date +%s.%N)
# CPU time of everything the run waited for (the whole build), read before
# the server is stopped: unlike the wall clock it hardly moves when other
# work shares the machine, so it compares runs made under different loads.
cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($16 + $17) / hz }' "/proc/$pid/stat")
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "objects compiled: $(find "$work/clone/build" -name '*.o' | wc -l)"
echo "executables: $(cd "$work/clone/build" && find . -maxdepth 1 -type f -perm -u+x | sed 's|^\./||' | sort | tr '\n' ' ')"
echo "first start: $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
echo "build CPU time (user + system): $cpu s"
