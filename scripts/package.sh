#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/package.sh: builds the Debian package netskimbler_VERSION_ARCH.deb into build-pkg/
# (installed below /usr, without the tests) and checks it with lintian, which must report no
# error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/deps.sh
ns_install "${ns_pkgs_build[@]}" "${ns_pkgs_gui[@]}" "${ns_pkgs_package[@]}"
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DNS_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg -j "$(nproc 2>/dev/null || echo 2)"
(cd build-pkg && cpack -G DEB)
deb=$(ls -t build-pkg/netskimbler_*.deb | head -1)
dpkg-deb --info "$deb"
# Errors fail the script; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "built $deb"
