#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two builds of netskimbler-cli side by side: `get -n N` of one big file over loopback, for
# N = 8 and 16, the two binaries taking turns in the same run, so that a change of the
# machine's load falls on both alike. Prints the median and the best throughput of each, and
# their CPU time per GiB, with the ratio NEW / OLD.
#
#   bench/lockchange.sh OLD_CLI NEW_CLI
#   NS_BENCH_MIB=1024 NS_BENCH_RUNS=5 NS_BENCH_N="8 16" bench/lockchange.sh OLD_CLI NEW_CLI
#   NS_BENCH_MIB=64 NS_BENCH_RUNS=1 bench/lockchange.sh OLD_CLI NEW_CLI   # a quick try
#   NS_BENCH_RETRY_DELAY=0 bench/lockchange.sh OLD_CLI NEW_CLI   # the settings' "RetryDelay"
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_CLI NEW_CLI" >&2
  exit 2
fi
declare -A cli
cli[old]=$(realpath "$1")
cli[new]=$(realpath "$2")
for b in old new; do
  [ -x "${cli[$b]}" ] || { echo "not a program: ${cli[$b]}" >&2; exit 2; }
done
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/lib.sh
ns_install nginx time perl

mib=${NS_BENCH_MIB:-1024}
runs=${NS_BENCH_RUNS:-5}
counts=(${NS_BENCH_N:-8 16})
bytes=$((mib * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-lockchange-XXXXXX")
ns_bench_nginx_pid=
cleanup() {
  if [ -n "$ns_bench_nginx_pid" ]; then
    kill "$ns_bench_nginx_pid" 2>/dev/null || true
    wait "$ns_bench_nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/dl" "$work/scratch"
echo "creating a file of $mib MiB" >&2
head -c "$bytes" /dev/urandom > "$work/www/big.bin"
port=$(ns_bench_free_port)
ns_bench_start_nginx "$work" "$port"
url="http://127.0.0.1:$port/big.bin"
target="$work/dl/big.bin"

# A fresh home for every fetch (a list that has the URL already refuses it), with the
# settings' defaults, or the pause between two actions of a connection that was asked for.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home"
  if [ -n "${NS_BENCH_RETRY_DELAY:-}" ]; then
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"RetryDelay"=dword:%08x\n' \
      "$NS_BENCH_RETRY_DELAY" > "$work/home/registry.reg"
  fi
}

fetch() {  # old|new connections
  # The source in the page cache, so that nginx's disk reads do not decide the figures.
  cat "$work/www/big.bin" > /dev/null
  fresh_home
  ns_bench_measure "$work/scratch" "$target" "$bytes" \
    env NETSKIMBLER_HOME="$work/home" "${cli[$1]}" get -n "$2" -d "$work/dl" "$url"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)" >&2
declare -A results failed
binaries=(old new)
for ((r = 1; r <= runs; r++)); do
  for ((i = 0; i < ${#counts[@]}; i++)); do
    n=${counts[$i]}
    # The binary that goes first changes from round to round and from N to N.
    for ((k = 0; k < 2; k++)); do
      b=${binaries[$(( (r + i + k) % 2 ))]}
      # A failed fetch is tried once more; one that fails again is left out (and counted).
      if line=$(fetch "$b" "$n") || { rm -f "$target"*; line=$(fetch "$b" "$n"); }; then
        results["$b|$n"]+="$line"$'\n'
        echo "  $b N=$n: wall user sys = $line" >&2
      else
        rm -f "$target"*
        failed["$b|$n"]=$(( ${failed["$b|$n"]:-0} + 1 ))
      fi
    done
  done
  echo "round $r of $runs done" >&2
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)" >&2

echo
echo "$mib MiB over loopback into a file with netskimbler-cli get -n N, $runs runs of each"
echo "old: ${cli[old]}"
echo "new: ${cli[new]}"
echo
printf '%-4s | %25s | %25s | %25s\n' "" "median MiB/s" "best MiB/s" "median CPU s/GiB"
printf '%-4s | %7s %7s %9s | %7s %7s %9s | %7s %7s %9s\n' N old new new/old old new new/old \
  old new new/old
for n in "${counts[@]}"; do
  read -r os oc < <(printf '%s' "${results["old|$n"]:-}" | ns_bench_median "$mib")
  read -r ns nc < <(printf '%s' "${results["new|$n"]:-}" | ns_bench_median "$mib")
  read -r ob _ < <(printf '%s' "${results["old|$n"]:-}" | ns_bench_best "$mib")
  read -r nb _ < <(printf '%s' "${results["new|$n"]:-}" | ns_bench_best "$mib")
  awk -v n="$n" -v os="$os" -v ns="$ns" -v ob="$ob" -v nb="$nb" -v oc="$oc" -v nc="$nc" '
    function ratio(a, b) { return (a == "-" || b == "-" || a + 0 == 0) ? "-" : sprintf("%.2f", b / a) }
    BEGIN { printf "%-4s | %7s %7s %9s | %7s %7s %9s | %7s %7s %9s\n", n, os, ns, ratio(os, ns),
                   ob, nb, ratio(ob, nb), oc, nc, ratio(oc, nc) }'
done
for key in "${!failed[@]}"; do
  echo "${key%|*} N=${key#*|}: ${failed[$key]} runs failed twice and are left out"
done
