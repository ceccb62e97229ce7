#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the native messaging host manifests through which the NetSkimbler browser extension
# reaches netskimbler-send, for the user's Chromium and Firefox (and Google Chrome when its
# profile folder exists); --uninstall removes them again.
#
#   install-native-host.sh [--home DIR] [--wrapper PATH] [--uninstall]
#
#   --home DIR      the home folder to write into (default: $HOME; $XDG_CONFIG_HOME is
#                   honoured only without --home)
#   --wrapper PATH  the host program the manifests name (default: the one installed with
#                   NetSkimbler); it must be an executable file given by an absolute path
set -eu

name=netskimbler
# The extension's ids: Chromium's follows from the public key in its manifest.json,
# Firefox's is set there under browser_specific_settings.
chromium_id=emckagjhfcliofjfbaeddmfpmlehdfjp
gecko_id=netskimbler@netskimbler.invalid
# Filled in when the script is installed.
wrapper='@NS_NATIVE_HOST@'

home=${HOME:-}
config=${XDG_CONFIG_HOME:-}
uninstall=0
while [ $# -gt 0 ]; do
  case $1 in
    --home) [ $# -ge 2 ] || { echo "$0: --home needs a folder" >&2; exit 2; }
            home=$2; config=; shift 2 ;;
    --wrapper) [ $# -ge 2 ] || { echo "$0: --wrapper needs a path" >&2; exit 2; }
               wrapper=$2; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '3,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$0: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -z "$home" ] || [ ! -d "$home" ]; then
  echo "$0: no home folder (set HOME or give --home)" >&2
  exit 2
fi
[ -n "$config" ] || config=$home/.config

chromium_dir=$config/chromium/NativeMessagingHosts
chrome_dir=$config/google-chrome/NativeMessagingHosts
firefox_dir=$home/.mozilla/native-messaging-hosts

if [ "$uninstall" = 1 ]; then
  rm -f "$chromium_dir/$name.json" "$chrome_dir/$name.json" "$firefox_dir/$name.json"
  echo "removed the NetSkimbler native host manifests"
  exit 0
fi

case $wrapper in
  @*@) echo "$0: give the host program with --wrapper PATH" >&2; exit 2 ;;
  /*) ;;
  *) echo "$0: the host program must be an absolute path: $wrapper" >&2; exit 2 ;;
esac
if [ ! -f "$wrapper" ] || [ ! -x "$wrapper" ]; then
  echo "$0: the host program is not an executable file: $wrapper" >&2
  exit 1
fi

# The path as a JSON string.
json_path=$(printf '%s' "$wrapper" | sed 's/\\/\\\\/g; s/"/\\"/g')
description="NetSkimbler: hands links from the browser to the download manager"

# Writes $2 into the folder $1 as $name.json, replacing an old one in one step.
write_manifest() {
  mkdir -p "$1"
  tmp=$(mktemp "$1/.$name.json.XXXXXX")
  printf '%s\n' "$2" > "$tmp"
  chmod 644 "$tmp"
  mv -f "$tmp" "$1/$name.json"
  echo "wrote $1/$name.json"
}

chromium_manifest="{
  \"name\": \"$name\",
  \"description\": \"$description\",
  \"path\": \"$json_path\",
  \"type\": \"stdio\",
  \"allowed_origins\": [\"chrome-extension://$chromium_id/\"]
}"
firefox_manifest="{
  \"name\": \"$name\",
  \"description\": \"$description\",
  \"path\": \"$json_path\",
  \"type\": \"stdio\",
  \"allowed_extensions\": [\"$gecko_id\"]
}"

write_manifest "$chromium_dir" "$chromium_manifest"
if [ -d "$config/google-chrome" ]; then
  write_manifest "$chrome_dir" "$chromium_manifest"
fi
write_manifest "$firefox_dir" "$firefox_manifest"
