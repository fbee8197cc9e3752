#!/bin/sh
# Memory of the server under a flood of wrong logins from many clients, one
# or more builds side by side, alternating, in one run:
#   bench/login_memory.sh ROUNDS BINARY [BINARY ...]
# Each round starts each binary afresh on 127.0.0.1 with its password set in
# auth.json and, once it has settled, sends 60 wrong logins at once, each from
# a loopback address of its own (127.0.0.2 to 127.0.0.61, so that no client
# runs out of attempts and all 60 derive). It reports the resident memory
# before, the peak during the flood (VmHWM), and the resident memory 5 s after
# the last reply.
set -eu
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}; shift
[ $# -eq 0 ] && set -- build/veldrin
PORT=18137
WORK=$(mktemp -d)
PID=""
cleanup() { [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

start() {  # binary data-dir
  "$1" --headless --host 127.0.0.1 --port $PORT --data-dir "$2" >/dev/null 2>&1 & PID=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$PORT),0.2).close()" 2>/dev/null && return
    sleep 0.1
  done
  echo "server did not start" >&2; exit 1
}
stop() { kill -9 "$PID"; wait "$PID" 2>/dev/null || true; PID=""; }

for round in $(seq "$ROUNDS"); do
  for BIN in "$@"; do
    rm -rf "$WORK/data"; mkdir -p "$WORK/data"
    printf 'admin-password\nadmin-password\n' | "$BIN" --set-password --data-dir "$WORK/data" >/dev/null
    start "$BIN" "$WORK/data"
    sleep 2
    printf 'round %s %s: ' "$round" "$BIN"
    python3 - "$PORT" "$PID" <<'PY'
import socket, sys, threading, time
port, pid = int(sys.argv[1]), sys.argv[2]
def status(key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key):
            return int(line.split()[1])
body = b'{"password":"wrong-guess"}'
request = (b"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(body), body))
socks = []
for i in range(60):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((f"127.0.0.{i + 2}", 0))
    s.settimeout(5)
    s.connect(("127.0.0.1", port))
    socks.append(s)
statuses = []
lock = threading.Lock()
def read(s):
    s.settimeout(300)
    data = b""
    while b"\r\n" not in data:
        chunk = s.recv(256)
        if not chunk: break
        data += chunk
    s.close()
    with lock:
        statuses.append(data[9:12].decode() or "none")
before = status("VmRSS")
start = time.monotonic()
for s in socks: s.sendall(request)
threads = [threading.Thread(target=read, args=(s,)) for s in socks]
for t in threads: t.start()
for t in threads: t.join()
took = time.monotonic() - start
time.sleep(5)
counts = {k: statuses.count(k) for k in sorted(set(statuses))}
after = status("VmRSS")
print(f"answered in {took:.2f} s {counts}; RSS before {before / 1024:.1f} MiB, "
      f"peak {status('VmHWM') / 1024:.1f} MiB, 5 s after {after / 1024:.1f} MiB ({(after - before) / 1024:+.1f})")
PY
    stop
  done
done
