#!/bin/sh
# GET /api/mixers with two scanned (demo) consoles under wrk, side by side
# with nginx serving the same reply bytes as a static file.
#   bench/service_wrk.sh [ROUNDS] [SECONDS]
# Runs build/veldrin (or $BUILD_DIR/veldrin, or the binary $VELDRIN_BIN names);
# everything on 127.0.0.1.
set -eu
cd "$(dirname "$0")/.."
. bench/support/nginx.sh
ROUNDS="${1:-3}"
DURATION="${2:-10}"
BIN="${VELDRIN_BIN:-${BUILD_DIR:-build}/veldrin}"
WORK=$(mktemp -d)
VPORT=18132
NPORT=18180
PASSWORD=wrk-bench-password
VPID=""; NPID=""
cleanup() { kill $VPID $NPID 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/data" "$WORK/www" "$WORK/nginx"
APP_PASSWORD=$PASSWORD "$BIN" --headless --host 127.0.0.1 --port $VPORT --data-dir "$WORK/data" >/dev/null 2>&1 & VPID=$!
sleep 1
URL="http://127.0.0.1:$VPORT"
COOKIE=$(curl -s -D - -o /dev/null -H 'Content-Type: application/json' -d "{\"password\":\"$PASSWORD\"}" \
  "$URL/api/login" | sed -n 's/^Set-Cookie: \(vldr_sid=[0-9a-f]*\);.*/\1/p')
for i in 1 2; do
  curl -s -o /dev/null -H 'Content-Type: application/json' -H "Cookie: $COOKIE" -X POST "$URL/api/demo"
done
curl -s -H "Cookie: $COOKIE" "$URL/api/mixers" > "$WORK/www/mixers.json"
BYTES=$(wc -c < "$WORK/www/mixers.json")

start_nginx "$WORK/nginx" 'application/json json;' "server { listen 127.0.0.1:$NPORT; root $WORK/www; keepalive_requests 1000000; }"
sleep 1

rps() { wrk -t2 -c64 -d"${DURATION}s" "$@" | awk '/Requests\/sec/ {print $2}'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
: > "$WORK/v"; : > "$WORK/n"
for i in $(seq "$ROUNDS"); do
  rps -H "Cookie: $COOKIE" "$URL/api/mixers" >> "$WORK/v"
  rps "http://127.0.0.1:$NPORT/mixers.json" >> "$WORK/n"
done
V=$(median < "$WORK/v"); N=$(median < "$WORK/n")
echo "GET /api/mixers, two scanned consoles ($BYTES bytes), 64 keep-alive connections, ${DURATION}s x $ROUNDS rounds"
echo "  veldrin /api/mixers: $(tr '\n' ' ' < "$WORK/v")-> median $V req/s"
echo "  nginx, same bytes:   $(tr '\n' ' ' < "$WORK/n")-> median $N req/s"
awk -v v="$V" -v n="$N" 'BEGIN {printf "  ratio veldrin/nginx: %.2f\n", v / n}'
