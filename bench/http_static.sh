#!/bin/sh
# Static-file throughput against nginx, and memory of an idle server.
#   bench/http_static.sh [ROUNDS] [SECONDS]
# Both servers run on 127.0.0.1 in this same run; wrk alternates between
# them ROUNDS times and the medians are printed. Needs a built build/veldrin.
set -eu
cd "$(dirname "$0")/.."
. bench/support/nginx.sh
ROUNDS="${1:-3}"
DURATION="${2:-10}"
WORK=$(mktemp -d)
VPORT=18032
NPORT=18080
cleanup() { kill "$VPID" "$NPID" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/data" "$WORK/www" "$WORK/nginx"
cp public/style.css "$WORK/www/style.css"
start_nginx "$WORK/nginx" 'text/css css;' "server { listen 127.0.0.1:$NPORT; root $WORK/www; keepalive_requests 1000000; }"
./build/veldrin --headless --host 127.0.0.1 --port $VPORT --data-dir "$WORK/data" >/dev/null & VPID=$!
sleep 1

rps() { wrk -t2 -c64 -d"${DURATION}s" "$1" | awk '/Requests\/sec/ {print $2}'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
: > "$WORK/v"; : > "$WORK/n"
for i in $(seq "$ROUNDS"); do
  rps "http://127.0.0.1:$VPORT/style.css" >> "$WORK/v"
  rps "http://127.0.0.1:$NPORT/style.css" >> "$WORK/n"
done
V=$(median < "$WORK/v"); N=$(median < "$WORK/n")
echo "style.css, 64 keep-alive connections, ${DURATION}s x $ROUNDS rounds"
echo "  veldrin: $(tr '\n' ' ' < "$WORK/v")-> median $V req/s"
echo "  nginx:   $(tr '\n' ' ' < "$WORK/n")-> median $N req/s"
awk -v v="$V" -v n="$N" 'BEGIN {printf "  ratio veldrin/nginx: %.2f\n", v / n}'

# Memory: a fresh server, idle, then with idle keep-alive connections.
kill "$VPID"; wait "$VPID" 2>/dev/null || true
./build/veldrin --headless --host 127.0.0.1 --port $VPORT --data-dir "$WORK/data" >/dev/null & VPID=$!
sleep 1
rss() { awk '/VmRSS/ {print $2}' "/proc/$VPID/status"; }
IDLE=$(rss)
python3 - "$VPORT" "$VPID" "$IDLE" <<'PY'
import socket, sys, time
port, pid, idle = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
def rss():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS"):
            return int(line.split()[1])
conns = []
N = 500
for _ in range(N):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n")
    conns.append(s)
for s in conns:  # read each reply so every connection sits idle between requests
    s.settimeout(5)
    data = b""
    while b"\r\n\r\n" not in data:
        data += s.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0].split(b":")[1])
    while len(body) < length:
        body += s.recv(65536)
time.sleep(1)
busy = rss()
print(f"memory: idle server {idle} KiB RSS; with {N} idle keep-alive connections {busy} KiB "
      f"-> {(busy - idle) / N:.1f} KiB per connection")
for s in conns:
    s.close()
PY
