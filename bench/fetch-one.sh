#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One connection, one big file over loopback: netskimbler-cli fetch against curl and wget.
# Serves a file of NS_BENCH_MIB MiB (default 1024) with nginx on a free 127.0.0.1 port and
# fetches it NS_BENCH_RUNS times (default 5) with each tool, to /dev/null and to a file.
# Prints the median throughput (MiB/s) and the CPU time (user + system of the fetching
# process) per GiB of each, and NetSkimbler's ratios to curl.
#
#   bench/fetch-one.sh                 # build/ is built (RelWithDebInfo) when needed
#   NS_BENCH_MIB=256 NS_BENCH_RUNS=3 NS_BUILD_DIR=build-x bench/fetch-one.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ns_install nginx curl wget time cmake ninja-build g++

mib=${NS_BENCH_MIB:-1024}
runs=${NS_BENCH_RUNS:-5}
build=${NS_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target netskimbler-cli >/dev/null
cli="$PWD/$build/cli/netskimbler-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-bench-XXXXXX")
source bench/lib.sh
ns_bench_nginx_pid=
cleanup() {
  if [ -n "$ns_bench_nginx_pid" ]; then
    kill "$ns_bench_nginx_pid" 2>/dev/null || true
    wait "$ns_bench_nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/scratch"
bytes=$((mib * 1024 * 1024))
echo "creating a file of $mib MiB" >&2
head -c "$bytes" /dev/urandom > "$work/www/big.bin"

port=$(ns_bench_free_port)
ns_bench_start_nginx "$work" "$port"
url="http://127.0.0.1:$port/big.bin"

fetch() {  # tool, target
  case $1 in
    netskimbler) ns_bench_measure "$work/scratch" "$2" "$bytes" "$cli" fetch "$url" "$2" ;;
    curl) ns_bench_measure "$work/scratch" "$2" "$bytes" curl -s -o "$2" "$url" ;;
    wget) ns_bench_measure "$work/scratch" "$2" "$bytes" wget -q -O "$2" "$url" ;;
  esac
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)" >&2
tools=(netskimbler curl wget)
targets=(/dev/null "$work/out.bin")
declare -A results
# One round fetches with every tool in turn, so that a change of the machine's load falls on
# all of them alike; the tool that goes first changes from round to round.
for ((r = 1; r <= runs; r++)); do
  for target in "${targets[@]}"; do
    for ((k = 0; k < ${#tools[@]}; k++)); do
      tool=${tools[$(( (r + k) % ${#tools[@]} ))]}
      line=$(fetch "$tool" "$target") || exit 1
      results["$tool|$target"]+="$line"$'\n'
    done
  done
  echo "round $r of $runs done" >&2
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)" >&2

summary() {  # tool target -> "MiB/s cpu-s/GiB", the medians over the runs
  printf '%s' "${results["$1|$2"]}" | ns_bench_median "$mib"
}

echo
echo "one connection, $mib MiB over loopback, median of $runs runs"
for target in "${targets[@]}"; do
  name=$([ "$target" = /dev/null ] && echo "/dev/null" || echo "a file")
  echo
  printf '%-12s %12s %14s   (to %s)\n' tool "MiB/s" "CPU s/GiB" "$name"
  for tool in "${tools[@]}"; do
    read -r speed cpu < <(summary "$tool" "$target")
    printf '%-12s %12s %14s\n' "$tool" "$speed" "$cpu"
  done
  read -r ns_speed ns_cpu < <(summary netskimbler "$target")
  read -r c_speed c_cpu < <(summary curl "$target")
  awk -v a="$ns_speed" -v b="$c_speed" -v c="$ns_cpu" -v d="$c_cpu" 'BEGIN {
    printf "NetSkimbler / curl: throughput %.2f (goal >= 0.90), CPU per GiB %.2f (goal <= 1.50)\n",
      a / b, (d > 0 ? c / d : 0) }'
done
