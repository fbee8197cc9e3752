#!/bin/sh
# The server under the pressure the connection cap and the login budget are
# for, one or more builds side by side in one run:
#   bench/hardening.sh [BINARY ...]        (default: build/veldrin)
# For each binary, started with the soft descriptor limit at 1024:
#   1. opens 999 idle connections (none sends a byte) and times a normal
#      request, then opens 101 more, counts those the server holds and those it
#      turned away, times a normal request again and reads the server's
#      resident memory;
#   2. on a fresh server whose password is set in auth.json, sends 60 wrong
#      logins from 127.0.0.1 at once and reports the wall time until all are
#      answered, the replies by status and the server's peak resident memory.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 0 ] && set -- build/veldrin
PORT=18133
WORK=$(mktemp -d)
PID=""
cleanup() { [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

start() {  # binary data-dir
  (ulimit -Sn 1024; exec "$1" --headless --host 127.0.0.1 --port $PORT --data-dir "$2" >/dev/null 2>&1) & PID=$!
  for _ in $(seq 50); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$PORT),0.2).close()" 2>/dev/null && return
    sleep 0.1
  done
  echo "server did not start" >&2; exit 1
}
stop() { kill -9 "$PID"; wait "$PID" 2>/dev/null || true; PID=""; }

for BIN in "$@"; do
  echo "== $BIN"
  rm -rf "$WORK/data"; mkdir -p "$WORK/data"
  start "$BIN" "$WORK/data"
  python3 - "$PORT" "$PID" <<'PY'
import resource, socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
def status(key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key):
            return int(line.split()[1])
idle = status("VmRSS")
def normal_request():
    start = time.monotonic()
    try:
        c = socket.create_connection(("127.0.0.1", port), 10)
        c.settimeout(10)
        c.sendall(b"GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = c.recv(16)[9:12].decode() or "closed"
        c.close()
    except OSError as e:
        answer = "timeout" if isinstance(e, socket.timeout) else type(e).__name__
    return f"{answer} in {(time.monotonic() - start) * 1000:.0f} ms"
failed = 0
def open_idle(n):
    global failed
    out = []
    for _ in range(n):
        try:
            out.append(socket.create_connection(("127.0.0.1", port), 2))
        except OSError:
            failed += 1
    return out
socks = open_idle(999)
time.sleep(1)
below = normal_request()
time.sleep(0.5)
socks += open_idle(101)
time.sleep(2)
held = refused = closed = 0
for s in socks:
    s.setblocking(False)
    try:
        data = s.recv(64)
        if data.startswith(b"HTTP/1.1 503"): refused += 1
        elif data == b"": closed += 1
        else: held += 1
    except BlockingIOError:
        held += 1
    except OSError:
        closed += 1
print(f"999 idle connections open: a normal request got {below}")
print(f"1100 idle connections tried, {failed} could not connect within 2 s: {held} held, {refused} answered 503, {closed} closed; "
      f"then a normal request got {normal_request()}; "
      f"RSS idle {idle} KiB, with the connections open {status('VmRSS')} KiB")
PY
  stop

  rm -rf "$WORK/data"; mkdir -p "$WORK/data"
  printf 'admin-password\nadmin-password\n' | "$BIN" --set-password --data-dir "$WORK/data" >/dev/null
  start "$BIN" "$WORK/data"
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
socks = [socket.create_connection(("127.0.0.1", port), 5) for _ in range(60)]
statuses = []
lock = threading.Lock()
def read(s):
    s.settimeout(300)
    data = b""
    while b"\r\n" not in data:
        chunk = s.recv(256)
        if not chunk: break
        data += chunk
    with lock:
        statuses.append(data[9:12].decode() or "none")
before = status("VmRSS")
start = time.monotonic()
for s in socks: s.sendall(request)
threads = [threading.Thread(target=read, args=(s,)) for s in socks]
for t in threads: t.start()
for t in threads: t.join()
took = time.monotonic() - start
counts = {k: statuses.count(k) for k in sorted(set(statuses))}
print(f"60 wrong logins at once: all answered in {took:.2f} s; replies {counts}; "
      f"RSS before {before} KiB, peak {status('VmHWM')} KiB, after {status('VmRSS')} KiB")
PY
  stop
done
