#!/bin/sh
# HTTPS under wrk, side by side with nginx using the same certificate, key,
# protocol versions and ciphers: /style.css and GET /api/mixers (nginx serves
# the same reply bytes as a file). Then the time of one login (a new
# connection each) over plain HTTP, over TLS, and over TLS while wrk floods
# the port with new handshakes.
#   bench/tls_wrk.sh [ROUNDS] [SECONDS]
# Runs build/veldrin (or $BUILD_DIR/veldrin, or $VELDRIN_BIN); everything on
# 127.0.0.1. Needs wrk, nginx and curl (scripts/setup --bench).
set -eu
cd "$(dirname "$0")/.."
. bench/support/nginx.sh
ROUNDS="${1:-3}"
DURATION="${2:-10}"
BIN="${VELDRIN_BIN:-${BUILD_DIR:-build}/veldrin}"
WORK=$(mktemp -d)
TPORT=18232   # veldrin, TLS
PPORT=18233   # veldrin, plain HTTP (login reference)
NPORT=18280   # nginx, TLS
PASSWORD=tls-bench-password
TPID=""; PPID_=""; NPID=""
cleanup() { kill $TPID $PPID_ $NPID 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/tls-data" "$WORK/plain-data" "$WORK/www" "$WORK/nginx"
# A stored (scrypt) administrator password, as a real installation has.
for d in tls-data plain-data; do
  printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" | "$BIN" --set-password --data-dir "$WORK/$d" >/dev/null
done
"$BIN" --headless --tls --host 127.0.0.1 --port $TPORT --data-dir "$WORK/tls-data" > "$WORK/tls.out" 2>&1 & TPID=$!
"$BIN" --headless --host 127.0.0.1 --port $PPORT --data-dir "$WORK/plain-data" >/dev/null 2>&1 & PPID_=$!
sleep 1
URL="https://127.0.0.1:$TPORT"
COOKIE=$(curl -sk -D - -o /dev/null -H 'Content-Type: application/json' -d "{\"password\":\"$PASSWORD\"}" \
  "$URL/api/login" | sed -n 's/^Set-Cookie: \(vldr_sid=[0-9a-f]*\);.*/\1/p')
for i in 1 2; do
  curl -sk -o /dev/null -H 'Content-Type: application/json' -H "Cookie: $COOKIE" -X POST "$URL/api/demo"
done
sleep 1
curl -sk -H "Cookie: $COOKIE" "$URL/api/mixers" > "$WORK/www/mixers.json"
cp public/style.css "$WORK/www/style.css"

# The same choice the server makes: TLS 1.2/1.3, ECDHE with AEAD ciphers, no tickets.
start_nginx "$WORK/nginx" 'text/css css; application/json json; image/svg+xml svg;' "server {
    listen 127.0.0.1:$NPORT ssl;
    root $WORK/www;
    keepalive_requests 1000000;
    ssl_certificate $WORK/tls-data/tls/cert.pem;
    ssl_certificate_key $WORK/tls-data/tls/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305;
    ssl_ecdh_curve X25519:prime256v1:secp384r1;
    ssl_prefer_server_ciphers off;
    ssl_session_tickets off;
  }"
sleep 1

rps() { wrk -t2 -c64 -d"${DURATION}s" "$@" | awk '/Requests\/sec/ {print $2}'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
report() {  # name, veldrin file, nginx file
  V=$(median < "$2"); N=$(median < "$3")
  echo "  veldrin $1: $(tr '\n' ' ' < "$2")-> median $V req/s"
  echo "  nginx   $1: $(tr '\n' ' ' < "$3")-> median $N req/s"
  awk -v v="$V" -v n="$N" 'BEGIN {printf "  ratio veldrin/nginx: %.2f\n", v / n}'
}
: > "$WORK/vs"; : > "$WORK/ns"; : > "$WORK/vm"; : > "$WORK/nm"
cp public/favicon.svg "$WORK/www/favicon.svg"
: > "$WORK/vh"; : > "$WORK/nh"
for i in $(seq "$ROUNDS"); do
  rps -H "Connection: close" "$URL/favicon.svg" >> "$WORK/vh"
  rps -H "Connection: close" "https://127.0.0.1:$NPORT/favicon.svg" >> "$WORK/nh"
  rps "$URL/style.css" >> "$WORK/vs"
  rps "https://127.0.0.1:$NPORT/style.css" >> "$WORK/ns"
  rps -H "Cookie: $COOKIE" "$URL/api/mixers" >> "$WORK/vm"
  rps "https://127.0.0.1:$NPORT/mixers.json" >> "$WORK/nm"
done
echo "HTTPS with the server's self-signed P-256 certificate, 64 keep-alive connections, ${DURATION}s x $ROUNDS rounds"
echo "/style.css ($(wc -c < "$WORK/www/style.css") bytes)"
report "/style.css" "$WORK/vs" "$WORK/ns"
echo "GET /api/mixers, two scanned consoles ($(wc -c < "$WORK/www/mixers.json") bytes)"
report "/api/mixers" "$WORK/vm" "$WORK/nm"
echo "/favicon.svg, a new connection (a full handshake) for every request"
report "handshakes" "$WORK/vh" "$WORK/nh"

# Logins: a new connection each, one after the other.
python3 - "$TPORT" "$PPORT" "$PASSWORD" "$ROUNDS" <<'PY'
import http.client, json, ssl, statistics, subprocess, sys, time
tport, pport, password, rounds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE  # loopback, the server this script started
body = json.dumps({"password": password})
def login(tls):
    start = time.perf_counter()
    c = (http.client.HTTPSConnection("127.0.0.1", tport, context=context) if tls
         else http.client.HTTPConnection("127.0.0.1", pport))
    c.request("POST", "/api/login", body, {"Content-Type": "application/json"})
    r = c.getresponse(); r.read(); c.close()
    assert r.status == 200, r.status
    return (time.perf_counter() - start) * 1000
def series(tls, n=20):
    login(tls)
    return [login(tls) for _ in range(n)]
def show(name, values):
    q = statistics.quantiles(values, n=10)
    print(f"  {name}: median {statistics.median(values):.1f} ms (p10 {q[0]:.1f}, p90 {q[-1]:.1f})")
plain, tls = [], []
for _ in range(rounds):
    plain += series(False)
    tls += series(True)
print(f"login, a new connection each, {len(plain)} per kind")
show("plain HTTP     ", plain)
show("TLS            ", tls)
# Logins while wrk floods the same server with new connections (one request
# each): over TLS every one of them is a handshake; plain HTTP for reference.
def under_flood(tls):
    url = f"https://127.0.0.1:{tport}/favicon.svg" if tls else f"http://127.0.0.1:{pport}/favicon.svg"
    flood = subprocess.Popen(["wrk", "-t2", "-c32", "-d60s", "-H", "Connection: close", url],
                             stdout=subprocess.DEVNULL)
    time.sleep(2)
    values = []
    for _ in range(rounds):
        values += series(tls)
    flood.terminate()
    flood.wait()
    return values
flooded_plain = under_flood(False)
flooded = under_flood(True)
show("plain, flooded ", flooded_plain)
show("TLS, flooded   ", flooded)
print(f"  median ratio TLS/plain: {statistics.median(tls) / statistics.median(plain):.2f}, "
      f"flooded TLS/flooded plain: {statistics.median(flooded) / statistics.median(flooded_plain):.2f}")
PY
