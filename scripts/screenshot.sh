#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/screenshot.sh [OUT.png]: starts NetSkimbler under Xvfb with a prepared job list and
# saves a picture of its window (default: docs/guide/window.png), then opens the options dialog and
# saves each of its pages beside the user guide (docs/guide/options-1.png ... options-9.png).
#   The list holds a finished job, one that failed, one running and one queued, against a
#   local nginx that serves slowly, so the picture shows the views at work.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/guide/window.png}")
cd "$here"
source scripts/deps.sh
ns_install "${ns_pkgs_build[@]}" "${ns_pkgs_gui[@]}" nginx xvfb xauth xdotool
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target netskimbler netskimbler-cli grabscreen >&2
cli=$here/build/cli/netskimbler-cli

work=$(mktemp -d)
chmod 755 "$work"  # the nginx worker runs as another user
# The window's instance lock and bus activation file in the work folder: a NetSkimbler the user
# runs does not keep the window here from starting, and the user's files stay untouched.
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
nginx_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# nginx on a free loopback port: /slow/ at 300 KiB/s a connection.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/www/slow" "$work/nginx/logs" "$work/dl"
head -c 3000000 /dev/urandom > "$work/www/small.iso"
head -c 300000000 /dev/urandom > "$work/www/slow/ubuntu-desktop.iso"
head -c 300000000 /dev/urandom > "$work/www/slow/debian-netinst.iso"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /slow/ { limit_rate 300k; }
  }
}
CONF
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.5

export NETSKIMBLER_HOME=$work/home
mkdir -p "$NETSKIMBLER_HOME"
base=http://127.0.0.1:$port
"$cli" get -d "$work/dl" "$base/small.iso" >/dev/null
"$cli" get -d "$work/dl" "http://127.0.0.1:9/missing.zip" >/dev/null 2>&1 || true
# Two slow jobs stopped after a moment: the window starts them again (one at a time).
for f in ubuntu-desktop.iso debian-netinst.iso; do
  "$cli" get -n 8 -d "$work/dl" "$base/slow/$f" >/dev/null 2>&1 &
  sleep 2
  kill -INT $! 2>/dev/null || true
  wait $! 2>/dev/null || true
done
# Start every job at start-up, two slots: two run, one waits.
reg=$NETSKIMBLER_HOME/registry.reg
cat >> "$reg" <<REG

[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]
"StartRunning"=dword:00000001
"MaxJobs"=dword:00000002
REG

mkdir -p "$(dirname "$out")"
guide=$here/docs/guide
mkdir -p "$guide"
xvfb-run -a -s "-screen 0 1100x720x24" bash -c '
  app_path=$1 grab=$2 out=$3 guide=$4
  "$app_path" & app=$!
  sleep 4
  # The window to the corner of the screen, wherever its saved layout put it; then the
  # running download selected, as a user clicks it: its values and block map show.
  main=$(xdotool search --onlyvisible --class netskimbler | head -1)
  xdotool windowmove "$main" 0 0 >/dev/null 2>&1 || true
  sleep 0.5
  # The tree'\''s third row (the running job), below the toolbar and the chart'\''s own row.
  xdotool mousemove 150 200 click 1
  sleep 3
  # A picture of one window: its place and size as the window system has them.
  shoot() {  # window file
    eval "$(xdotool getwindowgeometry --shell "$1")"
    "$grab" "$2" 0 "$X" "$Y" "$WIDTH" "$HEIGHT"
  }
  shoot "$main" "$out"
  status=$?
  # The options dialog from its menu, one page after another.
  xdotool key --window "$main" alt+s
  sleep 0.5
  xdotool key o
  sleep 1.5
  options=$(xdotool search --onlyvisible --name "^选项$" | head -1)
  if [ -n "$options" ]; then
    xdotool windowmove "$options" 0 0 >/dev/null 2>&1 || true
    sleep 0.5
    for page in 1 2 3 4 5 6 7 8 9; do
      shoot "$options" "$guide/options-$page.png" || status=1
      xdotool key --window "$options" ctrl+Tab
      sleep 0.4
    done
    xdotool key --window "$options" Escape 2>/dev/null || true
  else
    echo "the options dialog did not open" >&2
    status=1
  fi
  kill $app; wait $app 2>/dev/null
  exit $status
' _ "$here/build/app/netskimbler" "$here/build/tests/support/grabscreen" "$out" "$guide"
echo "saved $out"
