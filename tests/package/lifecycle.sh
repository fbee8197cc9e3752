#!/bin/sh
# Installs, reinstalls, upgrades, downgrades, removes and purges the server
# package inside a Debian chroot, never on this machine itself, and checks
# after each step that the data directory is still there (and gone after the
# purge). Slow and needs the Debian mirror: not part of scripts/test.
#   tests/package/lifecycle.sh build/packages/veldrin_*.deb /tmp/veldrin-chroot
# The chroot is made with debootstrap (minbase bookworm) when the folder does
# not hold one yet. A running systemd is not needed: without one the
# maintainer scripts enable the unit but start nothing, so the server is
# started here by hand, as the service user, with the unit's arguments.
# "Previous" (0.0.1~old) and "next" (VERSION+next) versions are the same
# package with another version number.
set -eu
DEB=$(realpath "$1")
ROOT=$(realpath -m "$2")
[ "$(id -u)" -eq 0 ] || { echo "needs root (chroot)" >&2; exit 1; }
if [ ! -x "$ROOT/usr/bin/apt-get" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -q --no-install-recommends debootstrap
  debootstrap --variant=minbase --include=systemd,curl bookworm "$ROOT" http://deb.debian.org/debian
fi
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mountpoint -q "$ROOT/proc" || mount -t proc proc "$ROOT/proc"
WORK=$(mktemp -d)
trap 'umount "$ROOT/proc" 2>/dev/null || true; rm -rf "$WORK"' EXIT
in_root() { chroot "$ROOT" "$@"; }

VERSION=$(dpkg-deb -f "$DEB" Version)
renumber() {  # renumber NEW_VERSION OUT
  rm -rf "$WORK/tree"
  dpkg-deb -R "$DEB" "$WORK/tree"
  sed -i "s/^Version: .*/Version: $1/" "$WORK/tree/DEBIAN/control"
  dpkg-deb -b --root-owner-group "$WORK/tree" "$2" >/dev/null
}
mkdir -p "$ROOT/tmp/debs"
renumber 0.0.1~old "$ROOT/tmp/debs/old.deb"
renumber "$VERSION+next" "$ROOT/tmp/debs/next.deb"
cp "$DEB" "$ROOT/tmp/debs/current.deb"

step() { echo; echo "== $*"; }
data_state() {  # the data directory: owner, mode and a digest of every file
  if [ -d "$ROOT/var/lib/veldrin" ]; then
    in_root stat -c '%U:%G %a' /var/lib/veldrin
    (cd "$ROOT/var/lib/veldrin" && find . -type f -exec sha256sum {} + | sort -k2)
  else
    echo "no /var/lib/veldrin"
  fi
}
expect_data() {
  now=$(data_state)
  if [ "$now" != "$1" ]; then echo "FAIL: data directory changed:"; echo "$now"; exit 1; fi
  echo "ok: data directory unchanged"
}
installed() { in_root dpkg-query -W -f='${Version} ${db:Status-Abbrev}\n' veldrin 2>/dev/null || echo "not installed"; }
serve_and_login() {  # the unit's command as the service user; log in with the password
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cmd=$(sed -n 's/^ExecStart=//p' "$ROOT/usr/lib/systemd/system/veldrin.service")
  # shellcheck disable=SC2086
  chroot --userspec=veldrin:veldrin "$ROOT" env HOST=127.0.0.1 PORT="$port" VELDRIN_LANG=en $cmd >"$WORK/serve.out" 2>&1 &
  pid=$!
  i=0
  until grep -q "Veldrin is running" "$WORK/serve.out"; do
    i=$((i + 1)); [ $i -lt 100 ] || { cat "$WORK/serve.out"; exit 1; }; sleep 0.2
  done
  head -n 3 "$WORK/serve.out"
  code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
    -H "Origin: http://127.0.0.1:$port" -d '{"password":"stage-password-1"}' "http://127.0.0.1:$port/api/login")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "POST /api/login with the password set by --set-password: $code"
  [ "$code" = 200 ] || { echo "FAIL: login refused"; exit 1; }
}

in_root dpkg -P veldrin >/dev/null 2>&1 || true  # a fresh start: no package, no data

step "install the previous version (0.0.1~old)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/debs/old.deb >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; exit 1; }
installed
in_root getent passwd veldrin
ls -l "$ROOT/etc/systemd/system/multi-user.target.wants/veldrin.service"
in_root stat -c '%n %U:%G %a' /var/lib/veldrin /etc/default/veldrin

step "first password as the service user, then the server started like the unit"
printf 'stage-password-1\nstage-password-1\n' | chroot --userspec=veldrin:veldrin "$ROOT" \
  env VELDRIN_LANG=en veldrin --set-password --data-dir /var/lib/veldrin
serve_and_login
echo "PORT=8040" >>"$ROOT/etc/default/veldrin"
BEFORE=$(data_state)
echo "$BEFORE"

step "upgrade to $VERSION"
in_root dpkg -i /tmp/debs/current.deb
installed; expect_data "$BEFORE"
grep -x "PORT=8040" "$ROOT/etc/default/veldrin" && echo "ok: /etc/default/veldrin keeps the change"

step "the same version again"
in_root dpkg -i /tmp/debs/current.deb
installed; expect_data "$BEFORE"

step "upgrade to $VERSION+next"
in_root dpkg -i /tmp/debs/next.deb
installed; expect_data "$BEFORE"

step "downgrade to $VERSION"
in_root dpkg -i /tmp/debs/current.deb
installed; expect_data "$BEFORE"
serve_and_login

step "remove"
in_root dpkg -r veldrin
installed; expect_data "$BEFORE"
[ ! -e "$ROOT/usr/bin/veldrin" ] && echo "ok: /usr/bin/veldrin gone"
[ -f "$ROOT/etc/default/veldrin" ] && echo "ok: /etc/default/veldrin kept until purge"

step "install again after the removal"
in_root dpkg -i /tmp/debs/current.deb
installed; expect_data "$BEFORE"

step "purge"
in_root dpkg -P veldrin
installed
data_state
[ ! -e "$ROOT/var/lib/veldrin" ] || { echo "FAIL: data left after purge"; exit 1; }
[ ! -e "$ROOT/etc/default/veldrin" ] || { echo "FAIL: /etc/default/veldrin left after purge"; exit 1; }
[ ! -e "$ROOT/etc/systemd/system/multi-user.target.wants/veldrin.service" ] || { echo "FAIL: unit still enabled"; exit 1; }
echo "ok: data, settings and the unit's enablement gone; the account stays: $(in_root getent passwd veldrin)"
echo
echo "lifecycle: all steps passed"
