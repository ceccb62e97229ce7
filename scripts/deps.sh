#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages a command needs, and only those that are missing.
# Sourced by ./run and ./test; also runnable as `scripts/deps.sh build test`.
set -euo pipefail

ns_pkgs_build=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libssl-dev ca-certificates libgumbo-dev)
ns_pkgs_test=(nginx vsftpd python3-pyftpdlib apache2 tinyproxy squid openssl procps xvfb xauth dbus libglib2.0-bin python3-dbus python3-gi nodejs desktop-file-utils)
ns_pkgs_gui=(qt6-base-dev fonts-noto-cjk)
# scripts/package.sh: the Debian package and its check.
ns_pkgs_package=(dpkg-dev lintian)
# What the benchmarks run beside NetSkimbler (bench/).
ns_pkgs_bench=(nginx curl aria2 axel time perl python3)

ns_missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$p"
    fi
  done
}

ns_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "netskimbler: need root (or sudo) to install: $*" >&2; return 1
  fi
}

# Where Debian's service scripts look for a policy; one that answers 101 forbids every start.
ns_policy_rc=/usr/sbin/policy-rc.d

# Installs what is missing; `apt-get update` runs once, only when something must be installed.
# Services are kept from starting during the install: the tests start their own servers on
# loopback ports and a distribution-started nginx or squid would only take port 80 and 3128.
# The policy placed for that is removed again however the install ends: success, failure,
# Ctrl-C or another signal. It runs in a subshell so that its traps leave the caller's alone.
ns_install() {
  local missing
  mapfile -t missing < <(ns_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "netskimbler: installing ${missing[*]}" >&2
  (
    placed=0
    ns_restore_policy() {
      if [ "$placed" = 1 ]; then
        ns_as_root rm -f "$ns_policy_rc" || true
        placed=0
      fi
    }
    trap ns_restore_policy EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    if [ ! -e "$ns_policy_rc" ]; then
      # Marked as ours before it exists, so that a signal in between still removes it;
      # noclobber keeps a policy that appeared meanwhile from being overwritten (and then
      # removed as ours).
      placed=1
      ns_as_root sh -c "set -C; printf '#!/bin/sh\nexit 101\n' > '$ns_policy_rc' && chmod 755 '$ns_policy_rc'" ||
        placed=0
    fi
    ns_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      ns_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
  )
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  all=()
  for group in "$@"; do
    case "$group" in
      build) all+=("${ns_pkgs_build[@]}") ;;
      test) all+=("${ns_pkgs_test[@]}") ;;
      gui) all+=("${ns_pkgs_gui[@]}") ;;
      package) all+=("${ns_pkgs_package[@]}") ;;
      bench) all+=("${ns_pkgs_bench[@]}") ;;
      *) echo "usage: $0 build|test|gui|package|bench ..." >&2; exit 2 ;;
    esac
  done
  ns_install "${all[@]}"
fi
