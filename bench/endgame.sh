#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Slow mirrors and slow connections on loopback: (a) two nginx mirrors of one file, the slow
# one (limit_rate per connection) listed first; (b) one file from a server that slows one
# connection to 1 KiB/s after 2 MiB. Each fetched with netskimbler-cli get -n 8 (the default
# settings, and RetryDelay 0), aria2c -x 8 and axel -n 8; median wall time, sha256 checked.
#
#   bench/endgame.sh
#   NS_BENCH_MIB=64 NS_BENCH_RUNS=3 NS_BENCH_SLOW_RATE=256k NS_BUILD_DIR=build-x bench/endgame.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/lib.sh
ns_install "${ns_pkgs_bench[@]}" cmake ninja-build g++

runs=${NS_BENCH_RUNS:-3}
mib=${NS_BENCH_MIB:-64}
slow_rate=${NS_BENCH_SLOW_RATE:-256k}
limit=${NS_BENCH_TIME_LIMIT:-120}
build=${NS_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target netskimbler-cli >/dev/null
cli="$PWD/$build/cli/netskimbler-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-endgame-XXXXXX")
nginx_pid=
trickle_pid=
cleanup() {
  for p in "$nginx_pid" "$trickle_pid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/dl" "$work/temp"
head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/www/f.bin"
sum=$(sha256sum "$work/www/f.bin" | cut -d' ' -f1)

# (a) nginx with two server blocks on two ports, the slow one limited per connection.
slow_port=$(ns_bench_free_port)
fast_port=$(ns_bench_free_port)
ns_bench_start_nginx "$work" "$fast_port" "" "" \
  "server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate $slow_rate; }"
nginx_pid=$ns_bench_nginx_pid
ns_bench_wait_port "$slow_port" || { cat "$work/error.log" >&2; exit 1; }

# (b) the scripted server; every run asks under a path of its own.
trickle_port=$(ns_bench_free_port)
python3 bench/trickleserver.py "$work/www" "$trickle_port" &
trickle_pid=$!
ns_bench_wait_port "$trickle_port" || { echo "the trickle server did not start" >&2; exit 1; }

fresh_home() {  # retry-delay or empty for the defaults
  rm -rf "$work/home"
  mkdir -p "$work/home"
  if [ -n "$1" ]; then
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"RetryDelay"=dword:%08x\n' \
      "$1" > "$work/home/registry.reg"
  fi
}

# One fetch of the URLs (the first one, then mirrors) into $work/dl/f.bin: prints the wall
# seconds, or "fail" when it failed, timed out (NS_BENCH_TIME_LIMIT s) or fetched wrong bytes.
fetch() {  # tool url...
  local tool=$1; shift
  rm -f "$work/dl/"*
  local t0 t1 ok=1
  t0=$(date +%s%N)
  case $tool in
    ns-default|ns-retry0)
      fresh_home "$([ "$tool" = ns-retry0 ] && echo 0)"
      NETSKIMBLER_HOME="$work/home" timeout "$limit" "$cli" get -n 8 -d "$work/dl" -o f.bin "$@" \
        >"$work/out" 2>&1 || ok=0 ;;
    aria2c)
      timeout "$limit" aria2c -q -x 8 -s 8 -k 1M --summary-interval=0 --allow-overwrite=true \
        --auto-file-renaming=false -d "$work/dl" -o f.bin "$@" >"$work/out" 2>&1 || ok=0 ;;
    axel)
      timeout "$limit" axel -q -n 8 -o "$work/dl/f.bin" "$@" >"$work/out" 2>&1 || ok=0 ;;
  esac
  t1=$(date +%s%N)
  if [ "$ok" = 1 ] && [ "$(sha256sum "$work/dl/f.bin" 2>/dev/null | cut -d' ' -f1)" = "$sum" ]; then
    printf '%d.%03d\n' $(((t1 - t0) / 1000000000)) $(((t1 - t0) / 1000000 % 1000))
  else
    echo "$tool failed or fetched wrong bytes: $(tail -n 3 "$work/out" | tr '\n' ' ')" >&2
    echo fail
  fi
}

median() {  # figures... ("fail" counts as the time limit)
  printf '%s\n' "$@" | sed "s/^fail$/$limit/" | sort -n | awk '{a[NR]=$1} END {
    print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

tools=(ns-default ns-retry0 aria2c axel)
declare -A times
run=0
for round in $(seq "$runs"); do
  # The tool that goes first changes from round to round.
  order=("${tools[@]:$(( (round - 1) % 4 ))}" "${tools[@]:0:$(( (round - 1) % 4 ))}")
  for tool in "${order[@]}"; do
    run=$((run + 1))
    a=$(fetch "$tool" "http://127.0.0.1:$slow_port/f.bin" "http://127.0.0.1:$fast_port/f.bin")
    run=$((run + 1))
    b=$(fetch "$tool" "http://127.0.0.1:$trickle_port/run$run/f.bin")
    echo "round $round $tool: mirrors $a s, trickle $b s" >&2
    times[$tool.a]+="$a "
    times[$tool.b]+="$b "
  done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$mib MiB, $runs runs, median wall seconds (fail = $limit)"
printf '%-12s %10s %10s\n' tool mirrors trickle
declare -A med
for tool in "${tools[@]}"; do
  # shellcheck disable=SC2086
  med[$tool.a]=$(median ${times[$tool.a]})
  # shellcheck disable=SC2086
  med[$tool.b]=$(median ${times[$tool.b]})
  printf '%-12s %10s %10s\n' "$tool" "${med[$tool.a]}" "${med[$tool.b]}"
done
for tool in ns-default ns-retry0; do
  printf '%-12s %10s %10s   (goal: %s)\n' "$tool/aria2c" \
    "$(awk -v x="${med[$tool.a]}" -v y="${med[aria2c.a]}" 'BEGIN { printf "%.2f", x / y }')" \
    "$(awk -v x="${med[$tool.b]}" -v y="${med[aria2c.b]}" 'BEGIN { printf "%.2f", x / y }')" \
    "$([ "$tool" = ns-retry0 ] && echo "at most 1.2" || echo "at most 2")"
done
