#!/bin/sh
# The server package under a real systemd: the Debian chroot that
# tests/package/lifecycle.sh made, booted with systemd-nspawn on a private
# network (loopback only). Installs, sets the first password as the service
# user, upgrades, removes, makes the start fail, reinstalls and purges,
# checking the service's state and the journal after each step. Not part of
# scripts/test (needs the chroot and a kernel that lets nspawn boot).
#   tests/package/service.sh build/packages/veldrin_*.deb /tmp/veldrin-chroot
set -eu
DEB=$(realpath "$1")
ROOT=$(realpath "$2")
[ -x "$ROOT/usr/bin/apt-get" ] || { echo "no chroot in $ROOT: run tests/package/lifecycle.sh first" >&2; exit 1; }
command -v systemd-nspawn >/dev/null || apt-get install -y -q --no-install-recommends systemd-container
VERSION=$(dpkg-deb -f "$DEB" Version)
WORK=$(mktemp -d)

# The packages to install, and the runtime library, put in before the boot:
# the container has no network.
chroot "$ROOT" dpkg -P veldrin >/dev/null 2>&1 || true
rm -rf "$ROOT/etc/systemd/system/veldrin.service.d"
mountpoint -q "$ROOT/proc" || mount -t proc proc "$ROOT/proc"
chroot "$ROOT" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q libssl3 >/dev/null
umount "$ROOT/proc"
mkdir -p "$ROOT/root/debs"
cp "$DEB" "$ROOT/root/debs/current.deb"
dpkg-deb -R "$DEB" "$WORK/tree"
sed -i "s/^Version: .*/Version: $VERSION+next/" "$WORK/tree/DEBIAN/control"
dpkg-deb -b --root-owner-group "$WORK/tree" "$ROOT/root/debs/next.deb" >/dev/null

systemd-nspawn -D "$ROOT" -b --register=no --keep-unit --private-network --console=pipe >"$WORK/boot.log" 2>&1 &
NSPAWN=$!
LEADER=""
for _ in $(seq 100); do
  # The container's init, once nspawn's intermediate child has handed over.
  LEADER=$(ps -o pid=,comm= --ppid "$NSPAWN" | awk '$2 == "systemd" { print $1 }')
  [ -n "$LEADER" ] && break
  sleep 0.2
done
[ -n "$LEADER" ] || { cat "$WORK/boot.log"; exit 1; }
c() { nsenter -t "$LEADER" -a "$@"; }
stop_container() {
  c systemctl poweroff >/dev/null 2>&1 || kill "$NSPAWN" 2>/dev/null || true
  wait "$NSPAWN" 2>/dev/null || true
  rm -rf "$WORK"
}
trap stop_container EXIT
for _ in $(seq 100); do
  case "$(c systemctl is-system-running --wait 2>/dev/null)" in running|degraded) break ;; esac
  sleep 0.2
done

step() { echo; echo "== $*"; }
state() { c systemctl show -p ActiveState -p SubState -p Result -p NRestarts -p MainPID veldrin.service | tr '\n' ' '; echo; }
wait_active() {
  for _ in $(seq 100); do
    [ "$(c systemctl is-active veldrin.service)" = active ] && c curl -s -o /dev/null http://127.0.0.1:8032/login && return 0
    sleep 0.2
  done
  echo "FAIL: not active"; state; exit 1
}
login() {
  c curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' -H 'Origin: http://127.0.0.1:8032' \
    -d '{"password":"service-password-1"}' http://127.0.0.1:8032/api/login
}
expect() {  # expect WHAT ACTUAL WANTED
  if [ "$2" = "$3" ]; then echo "ok: $1: $2"; else echo "FAIL: $1: $2, expected $3"; exit 1; fi
}

step "install $VERSION"
c dpkg -i /root/debs/current.deb
wait_active
state
c journalctl -b -u veldrin.service -o cat --no-pager | grep -v '^$'
expect "GET /" "$(c curl -s -o /dev/null -w '%{http_code} %{redirect_url}' http://127.0.0.1:8032/)" "302 http://127.0.0.1:8032/login"
c ps -o user=,pid=,cmd= -C veldrin
MAIN=$(c systemctl show -p MainPID --value veldrin.service)
expect "sandbox of the service" "$(c grep -E '^(CapEff|NoNewPrivs|Seccomp):' "/proc/$MAIN/status" | tr -s '\t ' ' ' | tr '\n' ' ')" \
  "CapEff: 0000000000000000 NoNewPrivs: 1 Seccomp: 2 "

step "first password as the service user"
printf 'service-password-1\nservice-password-1\n' | c runuser -u veldrin -- env VELDRIN_LANG=en veldrin --set-password --data-dir /var/lib/veldrin
expect "login" "$(login)" 200
c stat -c '%n %U:%G %a' /var/lib/veldrin /var/lib/veldrin/auth.json
BEFORE=$(c systemctl show -p MainPID --value veldrin.service)

step "upgrade to $VERSION+next"
c dpkg -i /root/debs/next.deb
wait_active
state
AFTER=$(c systemctl show -p MainPID --value veldrin.service)
if [ "$AFTER" = "$BEFORE" ]; then echo "FAIL: not restarted"; exit 1; fi
echo "ok: restarted (main process $BEFORE, now $AFTER)"
expect "login after the upgrade" "$(login)" 200

step "remove"
c dpkg -r veldrin
expect "service after removal" "$(c systemctl is-active veldrin.service || true)" inactive
c ls -l /var/lib/veldrin

step "reinstall $VERSION after the removal"
c dpkg -i /root/debs/current.deb
wait_active
expect "login after reinstalling" "$(login)" 200

step "a data directory the service cannot create"
c mkdir -p /etc/systemd/system/veldrin.service.d
printf '[Service]\nExecStart=\nExecStart=/usr/bin/veldrin --headless --data-dir /srv/veldrin\n' |
  c tee /etc/systemd/system/veldrin.service.d/data-dir.conf >/dev/null
c systemctl daemon-reload
SINCE=$(c date '+%Y-%m-%d %H:%M:%S')
c systemctl restart veldrin.service || true
for _ in $(seq 120); do
  [ "$(c systemctl show -p ActiveState --value veldrin.service)" = failed ] && break
  sleep 0.5
done
state
c journalctl -u veldrin.service -o short-monotonic --no-pager --since="$SINCE" | grep -v '^$'
expect "state after the tries" "$(c systemctl show -p ActiveState --value veldrin.service)" failed
TRIES=$(c journalctl -u veldrin.service -o cat --no-pager --since="$SINCE" | grep -c 'Cannot create')
sleep 15
expect "tries, and no more 15 s later" "$(c journalctl -u veldrin.service -o cat --no-pager --since="$SINCE" | grep -c 'Cannot create')" "$TRIES"
c rm -r /etc/systemd/system/veldrin.service.d
c systemctl daemon-reload
c systemctl reset-failed veldrin.service
c systemctl start veldrin.service
wait_active
expect "login with the unit as shipped" "$(login)" 200

step "purge"
c dpkg -P veldrin
expect "service after purge" "$(c systemctl is-active veldrin.service || true)" inactive
c ls -ld /var/lib/veldrin 2>&1 || true
[ ! -e "$ROOT/var/lib/veldrin" ] && echo "ok: /var/lib/veldrin deleted"
echo
echo "service: all steps passed"
