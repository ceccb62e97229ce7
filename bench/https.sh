#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One big file over https on loopback: netskimbler-cli get -n 1 and -n 8 against curl and
# aria2c -x 8 -s 8. nginx serves it with a certificate of a CA made here (openssl); every tool
# is told to trust that CA and verifies the server as it would any other.
# Prints the median throughput (MiB/s, wall time of the process) and CPU time (user + system
# of the fetching process, GNU time) per GiB of each, and NetSkimbler's ratios to aria2c.
#
#   bench/https.sh                          # build/ is built (RelWithDebInfo) when needed
#   NS_BENCH_MIB=256 NS_BENCH_RUNS=3 NS_BUILD_DIR=build-x bench/https.sh
#   NS_BENCH_RETRY_DELAY=0 bench/https.sh   # NetSkimbler's pause between two actions of a
#                                           # connection (default: the settings' 2 s)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source bench/lib.sh
ns_install nginx curl aria2 openssl time perl cmake ninja-build g++

runs=${NS_BENCH_RUNS:-3}
build=${NS_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target netskimbler-cli >/dev/null
cli="$PWD/$build/cli/netskimbler-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/nsk-https-XXXXXX")
ns_bench_nginx_pid=
cleanup() {
  if [ -n "$ns_bench_nginx_pid" ]; then
    kill "$ns_bench_nginx_pid" 2>/dev/null || true
    wait "$ns_bench_nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1 GiB, or 256 MiB where the disk holds less than about 4 GiB (source and copy must fit).
if [ -n "${NS_BENCH_MIB:-}" ]; then
  mib=$NS_BENCH_MIB
else
  avail=$(df --output=avail -B1M "$work" | tail -n 1 | tr -d ' ')
  mib=$([ "$avail" -lt 4096 ] && echo 256 || echo 1024)
fi
bytes=$((mib * 1024 * 1024))
mkdir -p "$work/www" "$work/dl" "$work/scratch" "$work/tls"
echo "creating a file of $mib MiB" >&2
head -c "$bytes" /dev/urandom > "$work/www/big.bin"

# A CA and a server certificate for 127.0.0.1 signed by it.
tls=$work/tls
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=NetSkimbler bench CA" \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$tls/ext.cnf"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
  -CAcreateserial -days 2 -extfile "$tls/ext.cnf" -out "$tls/server.pem" 2>/dev/null

port=$(ns_bench_free_port)
ns_bench_start_nginx "$work" "$port" "$tls/server.pem" "$tls/server.key"
url="https://127.0.0.1:$port/big.bin"
dl="$work/dl"
target="$dl/big.bin"

# A home of its own for every NetSkimbler fetch: a job list that has the URL already would
# refuse it as a duplicate.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home"
  if [ -n "${NS_BENCH_RETRY_DELAY:-}" ]; then
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"RetryDelay"=dword:%08x\n' \
      "$NS_BENCH_RETRY_DELAY" > "$work/home/registry.reg"
  fi
}

fetch() {  # tool
  # Read the source into the page cache first, so that no tool waits for nginx's disk reads.
  cat "$work/www/big.bin" > /dev/null
  case $1 in
    netskimbler-1|netskimbler-8)
      fresh_home
      ns_bench_measure "$work/scratch" "$target" "$bytes" \
        env NETSKIMBLER_HOME="$work/home" SSL_CERT_FILE="$tls/ca.pem" \
        "$cli" get -n "${1#netskimbler-}" -d "$dl" "$url" ;;
    aria2c-8)
      ns_bench_measure "$work/scratch" "$target" "$bytes" \
        aria2c -q -x 8 -s 8 -k 1M --summary-interval=0 --allow-overwrite=true \
        --auto-file-renaming=false --ca-certificate="$tls/ca.pem" -d "$dl" -o big.bin "$url" ;;
    curl)
      ns_bench_measure "$work/scratch" "$target" "$bytes" \
        curl -s --cacert "$tls/ca.pem" -o "$target" "$url" ;;
  esac
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)" >&2
tools=(netskimbler-1 netskimbler-8 curl aria2c-8)
declare -A results failed
# One round fetches with every tool in turn; the tool that goes first changes from round to
# round.
for ((r = 1; r <= runs; r++)); do
  for ((k = 0; k < ${#tools[@]}; k++)); do
    tool=${tools[$(( (r + k) % ${#tools[@]} ))]}
    if line=$(fetch "$tool"); then
      results["$tool"]+="$line"$'\n'
      echo "  $tool: wall user sys = $line" >&2
    else
      rm -f "$target"*
      failed["$tool"]=$(( ${failed["$tool"]:-0} + 1 ))
    fi
  done
  echo "round $r of $runs done" >&2
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)" >&2

echo
echo "$mib MiB over https on loopback into a file, median of $runs runs"
echo
printf '%-14s %12s %14s %12s %14s\n' tool "MiB/s" "CPU s/GiB" "best MiB/s" "best CPU"
for tool in "${tools[@]}"; do
  read -r speed cpu < <(printf '%s' "${results["$tool"]:-}" | ns_bench_median "$mib")
  read -r best_speed best_cpu < <(printf '%s' "${results["$tool"]:-}" | ns_bench_best "$mib")
  note=""
  [ -n "${failed["$tool"]:-}" ] && note="   ${failed["$tool"]} runs failed"
  printf '%-14s %12s %14s %12s %14s%s\n' "$tool" "$speed" "$cpu" "$best_speed" "$best_cpu" "$note"
done
read -r ns_speed ns_cpu < <(printf '%s' "${results[netskimbler-8]:-}" | ns_bench_median "$mib")
read -r a_speed a_cpu < <(printf '%s' "${results[aria2c-8]:-}" | ns_bench_median "$mib")
awk -v a="$ns_speed" -v b="$a_speed" -v c="$ns_cpu" -v d="$a_cpu" 'BEGIN {
  if (b + 0 > 0 && d + 0 > 0)
    printf "NetSkimbler -n 8 / aria2c -x 8: throughput %.2f (goal >= 1.00), CPU per GiB %.2f (goal <= 1.00)\n",
      a / b, c / d }'
