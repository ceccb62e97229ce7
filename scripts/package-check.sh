#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/package-check.sh: builds the Debian package (scripts/package.sh), installs it with
# apt into a fresh minimal Debian (debootstrap, in build-pkg/root, made once and reused), and
# has the installed netskimbler-cli download a file from an nginx on this machine's loopback;
# the file's sha256 must match. Needs root and Debian's package mirror.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/deps.sh
ns_install debootstrap nginx
scripts/package.sh >/dev/null
deb=$(ls -t build-pkg/netskimbler_*.deb | head -1)
root=$here/build-pkg/root
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian
fi
work=$(mktemp -d)
chmod 755 "$work"
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# A package installed as a user would: apt resolves what it depends on.
cp "$deb" "$root/tmp/netskimbler.deb"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/netskimbler.deb
chroot "$root" dpkg -s netskimbler | sed -n '1,3p'

# nginx on the loopback, which the chroot shares.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/nginx"
head -c 20000000 /dev/urandom > "$work/www/check.bin"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http { access_log off; server { listen 127.0.0.1:$port; root $work/www; } }
CONF
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.5

rm -rf "$root/tmp/check"
mkdir -p "$root/tmp/check/home"
chroot "$root" env NETSKIMBLER_HOME=/tmp/check/home netskimbler-cli get -n 8 -d /tmp/check \
  "http://127.0.0.1:$port/check.bin"
want=$(sha256sum < "$work/www/check.bin")
got=$(sha256sum < "$root/tmp/check/check.bin")
if [ "$want" != "$got" ]; then
  echo "the installed netskimbler-cli fetched other bytes" >&2
  exit 1
fi
echo "installed $(basename "$deb") into a fresh $suite and downloaded with it: sha256 matches"
