#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the include lines of the layered folders of a source tree:
#
#   platform/                 the bottom
#   settings/, net/           on platform/; neither includes the other
#   engine/                   on settings/, net/, platform/
#   cli/, ui/, app/, send/    front ends on the engine; none includes another front end
#
# and that no file below the Qt front ends (platform/, settings/, net/, engine/, cli/) includes
# a Qt header. Prints FILE:LINE: and the broken rule for every offending include.
#
#   tests/layering/check-layering.sh SOURCE_ROOT
#
# Exit status: 0 no offence, 1 offences found, 2 bad arguments or no source file to check.
set -uo pipefail
export LC_ALL=C  # [A-Z] means the capital letters only

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SOURCE_ROOT" >&2
  exit 2
fi
cd "$1" || exit 2

# What each layered folder may include of the others (its own folder always).
declare -A may_include=(
  [platform]=""
  [settings]="platform"
  [net]="platform"
  [engine]="settings net platform"
  [cli]="engine settings net platform"
  [ui]="engine settings net platform"
  [app]="ui engine settings net platform"  # the window's program starts the window
  [send]="engine settings net platform"
)
declare -A level=([platform]=0 [settings]=1 [net]=1 [engine]=2 [cli]=3 [ui]=3 [app]=3 [send]=3)
qt_free=" platform settings net engine cli "

# A Qt header: its first path component or its file name starts with Q and a capital letter,
# or with "Qt" or "qt" (<QString>, <QtCore/QTimer>, "QObject", <qt6/...>).
is_qt() {  # include-path
  local first=${1%%/*} name=${1##*/}
  [[ $first =~ ^(Q[A-Z]|Qt|qt) || $name =~ ^(Q[A-Z]|Qt|qt) ]]
}

# Prints PATH with "." and ".." taken out, relative to the root; fails when it leaves the root.
normalize() {  # path
  local -a parts out=()
  local p
  IFS=/ read -r -a parts <<< "$1"
  for p in "${parts[@]}"; do
    case $p in
      "" | .) ;;
      ..) [ ${#out[@]} -gt 0 ] || return 1; unset 'out[-1]' ;;
      *) out+=("$p") ;;
    esac
  done
  local IFS=/
  printf '%s' "${out[*]}"
}

# Prints the project file an include names, relative to the root, or nothing for a header
# from outside the tree. "x.h" is looked up next to the including file first, then from the
# root (the include folder of every target); <x.h> from the root only. A quoted include of a
# layered folder counts even when the file is missing (ui/ and app/ may not exist yet); an
# angle one does not, since <net/if.h> is a system header.
resolve() {  # including-file form include-path
  local file=$1 form=$2 inc=$3 cand
  if [ "$form" = '"' ] && cand=$(normalize "$(dirname "$file")/$inc") && [ -f "$cand" ]; then
    printf '%s' "$cand"; return
  fi
  cand=$(normalize "$inc") || return
  if [ -f "$cand" ] || { [ "$form" = '"' ] && [ -n "${level[${cand%%/*}]+set}" ] && [[ $cand == */* ]]; }; then
    printf '%s' "$cand"
  fi
}

# "a b" -> "a/, b/"
folders() {  # names
  local out="" f
  for f in $1; do out+="${out:+, }$f/"; done
  printf '%s' "$out"
}

include_re='^[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*([<"])([^>"]+)[>"]'
offences=0
files=0

check_file() {  # file, relative to the root
  local file=$1 own=${1%%/*} number text form inc target other why
  files=$((files + 1))
  while IFS=: read -r number text; do
    text=${text%$'\r'}
    [[ $text =~ $include_re ]] || continue
    form=${BASH_REMATCH[2]}
    inc=${BASH_REMATCH[3]}
    local shown="<$inc>"
    [ "$form" = '"' ] && shown="\"$inc\""
    if [[ $qt_free == *" $own "* ]] && is_qt "$inc"; then
      echo "$file:$number: includes the Qt header $shown; $own/ is free of Qt"
      offences=$((offences + 1))
      continue
    fi
    target=$(resolve "$file" "$form" "$inc")
    [ -n "$target" ] || continue
    other=${target%%/*}
    [ -n "${level[$other]+set}" ] || continue
    [ "$other" = "$own" ] && continue
    [[ " ${may_include[$own]} " == *" $other "* ]] && continue
    if [ "${level[$other]}" -gt "${level[$own]}" ]; then
      why="$other/ is a higher layer than $own/"
    elif [ "${level[$other]}" -eq "${level[$own]}" ] && [ "${level[$own]}" -eq 3 ]; then
      why="$other/ is another front end than $own/"
    else
      why="$other/ is a sibling of $own/"
    fi
    echo "$file:$number: includes $shown ($target): $why; $own/ may include only $(folders "$own ${may_include[$own]}")"
    offences=$((offences + 1))
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' -- "$file")
}

while IFS= read -r -d '' file; do
  check_file "${file#./}"
done < <(find "${!level[@]}" -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' \
           -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.inl' \
           -o -name '*.ipp' -o -name '*.tpp' \) -print0 2>/dev/null | sort -z)

if [ "$files" -eq 0 ]; then
  echo "$0: no source file under $PWD in $(folders "${!level[*]}")" >&2
  exit 2
fi
if [ "$offences" -gt 0 ]; then
  echo "layering: $offences offending include(s) in $files files" >&2
  exit 1
fi
echo "layering: $files files, no offending include"
