#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Peak memory of `netskimbler-cli list` and `list --json` on a job list of many big jobs:
# 1000 finished jobs of 1 GiB, and 1000 stopped ones of 1 GiB whose information files each
# name a few missing ranges. Goal: a peak under 40 MB.
#
#   bench/listmem.sh [NETSKIMBLER_CLI]     # default: $NS_BUILD_DIR/cli/netskimbler-cli (build/)
#   NS_BENCH_JOBS=1000 NS_BENCH_MISSING=4 NS_BENCH_RUNS=3 bench/listmem.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/lib.sh
ns_install time python3

cli=$(realpath "${1:-${NS_BUILD_DIR:-build}/cli/netskimbler-cli}")
[ -x "$cli" ] || { echo "no netskimbler-cli at $cli: build it or name it" >&2; exit 2; }
jobs=${NS_BENCH_JOBS:-1000}
missing=${NS_BENCH_MISSING:-4}
runs=${NS_BENCH_RUNS:-3}
size=1073741824
goal_mb=40

work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-listmem-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/scratch"
export NETSKIMBLER_HOME="$work/home"

echo "writing $jobs finished and $jobs stopped jobs of $size bytes" >&2
/usr/bin/python3 bench/joblist.py "$work/finished.mjl" "$work/finished" "$jobs" "$size" finished
/usr/bin/python3 bench/joblist.py "$work/stopped.mjl" "$work/stopped" "$jobs" "$size" stopped \
  "$missing"

# The lists must read as written, or the figures say nothing: every job with its state and
# size in the text, and in the JSON with its missing ranges.
check() {  # list state
  local list=$1 state=$2 text n
  text=$("$cli" list "$list")
  n=$(grep -c "^[0-9]*\. \[$state\] job[0-9]*\.bin$" <<< "$text" || true)
  [ "$n" = "$jobs" ] || { echo "$list: $n $state jobs listed, not $jobs" >&2; return 1; }
  n=$(grep -c "^   size: *$size bytes" <<< "$text" || true)
  [ "$n" = "$jobs" ] || { echo "$list: $n jobs of $size bytes listed, not $jobs" >&2; return 1; }
  "$cli" list --json "$list" | /usr/bin/python3 -c '
import json, sys
jobs, state, size, ranges = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
got = json.load(sys.stdin)["jobs"]
bad = [j["name"] for j in got if j["state"] != state or j["size"] != size
       or len(j["missing"]) != (ranges if state == "stopped" else 0)]
if len(got) != jobs or bad:
    sys.exit(f"JSON: {len(got)} jobs, not {jobs}; wrong: {bad[:5]}")
' "$jobs" "$state" "$size" "$missing"
}
check "$work/finished.mjl" finished
check "$work/stopped.mjl" stopped
echo "both lists read back: $jobs jobs each of $size bytes" >&2

declare -A peaks
for ((r = 1; r <= runs; r++)); do
  for list in finished stopped; do
    for json in "" --json; do
      kib=$(ns_bench_peak_rss "$work/scratch" "$cli" list $json "$work/$list.mjl")
      peaks["$list|$json"]+="$kib"$'\n'
    done
  done
done

echo
echo "peak memory (maximum RSS) of $cli"
echo "$runs runs each, MB = 10^6 bytes, goal: under $goal_mb MB"
echo
printf '%-46s %-12s %12s %12s %6s\n' "job list" command "median MB" "max MB" goal
for list in finished stopped; do
  case $list in
    finished) what="$jobs finished jobs of 1 GiB" ;;
    stopped) what="$jobs stopped jobs of 1 GiB, $missing ranges missing" ;;
  esac
  for json in "" --json; do
    read -r median max < <(printf '%s' "${peaks["$list|$json"]}" | sort -n | awk '
      { v[++n] = $1 * 1024 / 1e6 }
      END { printf "%.1f %.1f\n", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, v[n] }')
    verdict=$(awk -v m="$max" -v g="$goal_mb" 'BEGIN { print (m < g ? "met" : "missed") }')
    printf '%-46s %-12s %12s %12s %6s\n' "$what" "list${json:+ $json}" "$median" "$max" "$verdict"
  done
done
