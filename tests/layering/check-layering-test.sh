#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The layering check against small trees written here: a tree that keeps the layers passes,
# and each forbidden include added to it alone makes the check fail and name its file and line.
#
#   tests/layering/check-layering-test.sh tests/layering/check-layering.sh
set -uo pipefail
export LC_ALL=C

checker=${1:?usage: $0 CHECKER}
work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-layering-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

put() {  # root file lines...
  local root=$1 file=$2; shift 2
  mkdir -p "$root/$(dirname "$file")"
  printf '%s\n' "$@" > "$root/$file"
}

# A tree that keeps every rule: headers included by path from the root and next to the
# including file, a system header whose path begins like a project folder (<net/if.h>), and
# Qt in a window folder.
allowed_tree() {  # root
  local r=$1
  put "$r" platform/fileops.h '#pragma once' '#include <string>'
  put "$r" platform/fileops.cpp '#include "fileops.h"' '#include <queue>'
  put "$r" settings/registryinfo.h '#pragma once' '#include "platform/fileops.h"'
  put "$r" settings/registryinfo.cpp '#include "settings/registryinfo.h"' '#include <net/if.h>'
  put "$r" net/wynsock.h '#pragma once' '#include "platform/fileops.h"'
  put "$r" engine/job.h '#pragma once' '#include "net/wynsock.h"' '#include "platform/fileops.h"'
  put "$r" engine/job.cpp '#include "job.h"' '#include "settings/registryinfo.h"'
  put "$r" cli/commands.h '#pragma once' '#include "engine/job.h"'
  put "$r" cli/main.cpp '#include "cli/commands.h"' '#include <engine/job.h>'
  put "$r" ui/window.h '#pragma once' '#include <QWidget>' '#include "engine/job.h"'
  put "$r" app/main.cpp '#include <QApplication>' '#include "engine/job.h"' '#include "ui/window.h"'
}

expect() {  # description, then the test passes when the command's status is 0
  if [ "$2" = 0 ]; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi
}

root="$work/allowed"
allowed_tree "$root"
out=$(bash "$checker" "$root" 2>&1); status=$?
expect "a tree that keeps the layers passes (status $status)" $((status != 0))
[ "$status" = 0 ] || printf '%s\n' "$out"

# Each case: the file added to the allowed tree and its include, which sits on line 3.
cases=(
  'engine/qt.cpp|#include <QString>'
  'engine/timer.h|#include <QtCore/QTimer>'
  'net/qt.cpp|#  include <QByteArray>'
  'cli/qt.cpp|#include "QObject"'
  'platform/qt.h|#include <qt6/QtCore/qglobal.h>'
  'net/options.cpp|#include "settings/registryinfo.h"'
  'settings/socket.cpp|#include "net/wynsock.h"'
  'engine/front.cpp|#include "cli/commands.h"'
  'platform/job.cpp|#include "engine/job.h"'
  'platform/up.cpp|#include "../engine/job.h"'
  'platform/angle.h|  #  include <engine/job.h>'
  'settings/deep/x.cpp|#include "../../net/wynsock.h"'
  'cli/window.cpp|#include "ui/window.h"'
  'cli/later.cpp|#include "app/splash.h"'
  'ui/cli.cpp|#include "cli/commands.h"'
  'app/cli.cpp|#include "cli/commands.h"'
)
n=0
for c in "${cases[@]}"; do
  file=${c%%|*}
  line=${c#*|}
  root="$work/case$((n += 1))"
  allowed_tree "$root"
  put "$root" "$file" "// $file" '#include <string>' "$line"
  out=$(bash "$checker" "$root" 2>/dev/null); status=$?
  # Status 1 (not just any failure: a crash must not pass for a finding), and the one
  # offending line named.
  named=$(grep -c "^$file:3: " <<< "$out")
  others=$(grep -vc "^$file:3: " <<< "$out")
  expect "$file with '$line' fails (status $status, named $named, other lines $others)" \
    $((status != 1 || named != 1 || others != 0))
  [ "$status" = 1 ] && [ "$named" = 1 ] && [ "$others" = 0 ] || printf '%s\n' "$out"
done

# A root without sources is an error, not a pass: a wrong path must not hide offences.
mkdir -p "$work/empty/docs"
bash "$checker" "$work/empty" >/dev/null 2>&1; status=$?
expect "a root without sources is an error (status $status)" $((status != 2))

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
