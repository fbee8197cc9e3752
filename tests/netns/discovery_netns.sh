#!/bin/sh
# A console in one network namespace, the server in another, joined by a veth
# pair: a discovery with the default targets (the interface's subnet broadcast
# and 255.255.255.255 out of it) finds the console. Nothing leaves the two
# namespaces. Exits 77 (skipped) with its reason where namespaces cannot be
# made.
#   tests/netns/discovery_netns.sh build/veldrin
set -u
BIN=$(realpath "${1:-build/veldrin}")
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "creating network namespaces needs root (CAP_NET_ADMIN)"
command -v ip >/dev/null 2>&1 || skip "the ip command (iproute2) is missing"
command -v python3 >/dev/null 2>&1 || skip "python3 is missing (it plays the console)"
command -v curl >/dev/null 2>&1 || skip "curl is missing"

CONSOLE_NS=vldr-console-$$
SERVER_NS=vldr-server-$$
DATA=$(mktemp -d)
PIDS=""
cleanup() {
  for pid in $PIDS; do kill "$pid" 2>/dev/null; done
  ip netns del "$CONSOLE_NS" 2>/dev/null
  ip netns del "$SERVER_NS" 2>/dev/null
  rm -rf "$DATA"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$CONSOLE_NS" 2>/dev/null || skip "cannot create a network namespace here (no CAP_NET_ADMIN?)"
ip netns add "$SERVER_NS" || exit 1
set -e
ip link add vc$$ netns "$CONSOLE_NS" type veth peer name vs$$ netns "$SERVER_NS"
ip -n "$CONSOLE_NS" addr add 10.77.0.1/24 broadcast + dev vc$$
ip -n "$SERVER_NS" addr add 10.77.0.2/24 broadcast + dev vs$$
for ns in "$CONSOLE_NS" "$SERVER_NS"; do ip -n "$ns" link set lo up; done
ip -n "$CONSOLE_NS" link set vc$$ up
ip -n "$SERVER_NS" link set vs$$ up

# The console: answers "/xinfo" on UDP port 10023 of every address, for 60 s at most.
ip netns exec "$CONSOLE_NS" python3 -c '
import socket, sys, time
def s(t):
    b = t.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)
reply = s("/xinfo") + s(",ssss") + s("10.77.0.1") + s("Netns desk") + s("X32") + s("4.06")
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("0.0.0.0", 10023))
sock.settimeout(1)
open(sys.argv[1], "w").close()
end = time.time() + 60
while time.time() < end:
    try:
        data, sender = sock.recvfrom(2048)
    except socket.timeout:
        continue
    if data.startswith(b"/xinfo\0"):
        sock.sendto(reply, sender)
' "$DATA/console-ready" &
PIDS="$PIDS $!"

PORT=18032
URL=http://127.0.0.1:$PORT
ip netns exec "$SERVER_NS" env -u VELDRIN_DISCOVERY_TARGETS VELDRIN_LANG=en APP_PASSWORD=netns-test-password \
  "$BIN" --headless --host 127.0.0.1 --port $PORT --data-dir "$DATA" >"$DATA/server.log" 2>&1 &
PIDS="$PIDS $!"
set +e

in_server() { ip netns exec "$SERVER_NS" "$@"; }
# A new veth pair takes a moment to report its carrier.
ready=""
for _ in $(seq 1 100); do
  if [ -e "$DATA/console-ready" ] && ip -n "$SERVER_NS" -o link show vs$$ | grep -q "LOWER_UP" &&
     ! ip -n "$SERVER_NS" -o link show vs$$ | grep -q "NO-CARRIER"; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || { echo "the link or the console did not come up"; exit 1; }
up=""
for _ in $(seq 1 100); do
  if in_server curl -s -o /dev/null "$URL/login"; then up=1; break; fi
  sleep 0.1
done
[ -n "$up" ] || { echo "the server did not start"; cat "$DATA/server.log"; exit 1; }

COOKIE=$(in_server curl -s -D - -o /dev/null -H 'Content-Type: application/json' \
  -d '{"password":"netns-test-password"}' "$URL/api/login" | sed -n 's/^Set-Cookie: \(vldr_sid=[^;]*\).*/\1/ip' | tr -d '\r')
[ -n "$COOKIE" ] || { echo "login failed"; exit 1; }

FOUND=$(in_server curl -s -H 'Content-Type: application/json' -H "Cookie: $COOKIE" -d '{"wait":1000}' "$URL/api/discover")
echo "found: $FOUND"
EXPECTED='[{"ip":"10.77.0.1","port":10023,"name":"Netns desk","model":"X32","firmware":"4.06","registered":null,"sameName":[]}]'
if [ "$FOUND" != "$EXPECTED" ]; then
  echo "expected: $EXPECTED"
  exit 1
fi
echo "the console in the other namespace was found once"
