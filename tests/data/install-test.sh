#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a built tree into a temporary prefix (and once more with DESTDIR) and checks that
# every file is in its XDG place and that the installed files name the installed paths.
#
#   tests/data/install-test.sh BUILD_DIR [CMAKE]
set -uo pipefail
build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

# Every file, and whether it must be executable.
while read -r mode file; do
  [ -f "$prefix/$file" ] || { fail "missing $file"; continue; }
  if [ "$mode" = x ] && [ ! -x "$prefix/$file" ]; then fail "$file is not executable"; fi
done <<'LIST'
x bin/netskimbler
x bin/netskimbler-cli
x bin/netskimbler-send
x libexec/netskimbler/netskimbler-native-host
- share/applications/netskimbler.desktop
- share/icons/hicolor/scalable/apps/netskimbler.svg
- share/dbus-1/services/NetSkimbler.URLAPI.service
- share/netskimbler/browser/README.md
x share/netskimbler/browser/install-native-host.sh
- share/netskimbler/browser/extension/manifest.json
- share/netskimbler/browser/extension/background.js
- share/netskimbler/browser/extension/messages.js
LIST

# Nothing lands outside the prefix.
if [ -f "$build/install_manifest.txt" ]; then
  while read -r installed; do
    case $installed in "$prefix"/*) ;; *) fail "installed outside the prefix: $installed" ;; esac
  done < "$build/install_manifest.txt"
fi

service=$prefix/share/dbus-1/services/NetSkimbler.URLAPI.service
grep -qx '\[D-BUS Service\]' "$service" || fail "service file has no [D-BUS Service] group"
grep -qx 'Name=NetSkimbler.URLAPI' "$service" || fail "service file names another bus name"
grep -qx "Exec=$prefix/bin/netskimbler /AUTOMATION" "$service" ||
  fail "service file starts something else: $(grep Exec= "$service")"

desktop-file-validate "$prefix/share/applications/netskimbler.desktop" ||
  fail "the installed desktop file is not valid"

# The wrapper runs the installed netskimbler-send as a native host: on an empty input it ends
# at once and cleanly (a wrong path would end with 127), and it answers a message (here: that
# there is no bus) in the browsers' framing.
host=$prefix/libexec/netskimbler/netskimbler-native-host
: | DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$host" chrome-extension://x/ ||
  fail "the native host wrapper did not run netskimbler-send (status $?)"
reply=$(printf '\x1c\x00\x00\x00{"action":"one","url":"x/a"}' |
  DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$host" chrome-extension://x/ | tail -c +5)
case $reply in
  *'"ok":false'*'no D-Bus session bus'*|*'no D-Bus session bus'*'"ok":false'*) ;;
  *) fail "the native host answered: $reply" ;;
esac

# The installed manifest script names the installed wrapper by default.
home=$work/home
mkdir -p "$home"
"$prefix/share/netskimbler/browser/install-native-host.sh" --home "$home" > /dev/null ||
  fail "the installed install-native-host.sh failed"
for manifest in "$home/.config/chromium/NativeMessagingHosts/netskimbler.json" \
                "$home/.mozilla/native-messaging-hosts/netskimbler.json"; do
  grep -q "\"path\": \"$host\"" "$manifest" 2>/dev/null || fail "$manifest does not name $host"
done

# A staged install (DESTDIR) puts the files below the stage but names the final places.
stage=$work/stage
if DESTDIR=$stage "$cmake" --install "$build" --prefix /opt/netskimbler > "$work/stage.log" 2>&1; then
  grep -qx "Exec=/opt/netskimbler/bin/netskimbler /AUTOMATION" \
    "$stage/opt/netskimbler/share/dbus-1/services/NetSkimbler.URLAPI.service" ||
    fail "the staged service file does not name /opt/netskimbler/bin/netskimbler"
  grep -q "exec '/opt/netskimbler/bin/netskimbler-send' --native-host" \
    "$stage/opt/netskimbler/libexec/netskimbler/netskimbler-native-host" ||
    fail "the staged wrapper does not run /opt/netskimbler/bin/netskimbler-send"
  grep -q "^wrapper='/opt/netskimbler/libexec/netskimbler/netskimbler-native-host'" \
    "$stage/opt/netskimbler/share/netskimbler/browser/install-native-host.sh" ||
    fail "the staged manifest script does not name the staged wrapper's final place"
  [ ! -e /opt/netskimbler/bin/netskimbler ] || [ -e "$stage/opt/netskimbler/bin/netskimbler" ] ||
    fail "the staged install went to /opt"
else
  cat "$work/stage.log" >&2
  fail "the DESTDIR install failed"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install: every file in place below $prefix"
