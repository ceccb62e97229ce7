#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# bench/window.sh: the window under load, beside netskimbler-cli, in one run.
#   1. Start to the main window's first paint with a list of 1000 finished jobs (goal < 300 ms).
#   2. Three jobs of NS_BENCH_MIB MiB (default 256) with 20 connections each from a local
#      nginx, downloaded by the window: how late a 10 ms timer on the window's thread fires
#      (median and 99th percentile, goal < 16 ms), and the throughput, beside
#      `netskimbler-cli run` of the same list (goal: window / cli >= 0.95).
# The window runs under Xvfb. Run it on a quiet machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/deps.sh
ns_install "${ns_pkgs_build[@]}" "${ns_pkgs_gui[@]}" nginx xvfb xauth
source bench/lib.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target netskimbler netskimbler-cli >&2
app=$here/build/app/netskimbler
cli=$here/build/cli/netskimbler-cli
mib=${NS_BENCH_MIB:-256}
runs=${NS_BENCH_RUNS:-3}

work=$(mktemp -d)
chmod 755 "$work"
ns_bench_nginx_pid=
trap '[ -n "$ns_bench_nginx_pid" ] && kill "$ns_bench_nginx_pid" 2>/dev/null; rm -rf "$work"' EXIT
# The window's instance lock and bus activation file in the work folder: a NetSkimbler the user
# runs does not keep the window here from starting, and the user's files stay untouched.
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

value() { sed -n "s/^$1 //p" "$2"; }

# Runs the window under Xvfb until the command $2 succeeds (or $3 seconds pass); the report
# goes to $1.
window_until() {
  local report=$1 until=$2 limit=$3
  NETSKIMBLER_BENCH_REPORT=$report xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & app=$!
    end=$((SECONDS + $3))
    until eval "$2" || [ $SECONDS -ge $end ]; do sleep 0.2; done
    kill -TERM $app; wait $app 2>/dev/null || true
  ' _ "$app" "$until" "$limit" 2>/dev/null
}

echo "== start to first paint, 1000 finished jobs of 1 GiB"
paints=()
for r in $(seq "$runs"); do
  export NETSKIMBLER_HOME=$work/paint$r
  mkdir -p "$NETSKIMBLER_HOME"
  /usr/bin/python3 bench/joblist.py "$NETSKIMBLER_HOME/skimbler.mjl" "$NETSKIMBLER_HOME/files" \
    1000 1073741824 finished >/dev/null
  window_until "$work/paint$r.txt" "sleep 2; true" 10
  paints+=("$(value first_paint_ms "$work/paint$r.txt")")
done
echo "first paint (ms) of $runs runs: ${paints[*]}"

echo "== three jobs of $mib MiB with 20 connections each"
port=$(ns_bench_free_port)
mkdir -p "$work/www"
for i in 1 2 3; do head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/www/big$i.bin"; done
ns_bench_start_nginx "$work" "$port"
base=http://127.0.0.1:$port

# A list of three stopped jobs of unknown size: each `get` finds its target present and is
# told to cancel, which leaves the job stopped before it fetched anything.
prepare() {  # home
  export NETSKIMBLER_HOME=$1
  mkdir -p "$1/dl"
  for i in 1 2 3; do
    : > "$1/dl/big$i.bin"
    "$cli" get -n 20 --on-exists cancel -d "$1/dl" "$base/big$i.bin" >/dev/null 2>&1 || true
    rm -f "$1/dl/big$i.bin"
  done
  printf '\n[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"StartRunning"=dword:00000001\n"MaxJobs"=dword:00000003\n' \
    >> "$1/registry.reg"
}
finished() {  # home
  NETSKIMBLER_HOME=$1 "$cli" list --json "$1/skimbler.mjl" 2>/dev/null | grep -o '"state": "finished"' | wc -l
}

# The engine's own time for the three jobs: the longest of their runs, as the list records it
# (the three start within milliseconds of one another). It leaves out the program's start and
# the polling.
run_ms() {  # home
  NETSKIMBLER_HOME=$1 "$cli" list --json "$1/skimbler.mjl" 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; print(max(j["runMs"] for j in json.load(sys.stdin)["jobs"]))'
}

total=$((3 * mib))
ratios=()
for r in $(seq "$runs"); do
  prepare "$work/gui$r"
  sync
  t0=$(date +%s.%N)
  window_until "$work/busy$r.txt" "[ \$(NETSKIMBLER_HOME=$work/gui$r \"$cli\" list --json \"$work/gui$r/skimbler.mjl\" 2>/dev/null | grep -o '\"state\": \"finished\"' | wc -l) -eq 3 ]" 300
  t1=$(date +%s.%N)
  [ "$(finished "$work/gui$r")" = 3 ] || echo "window run $r did not finish" >&2
  gui_wall=$(echo "$t1 - $t0" | bc)
  gui_ms=$(run_ms "$work/gui$r")
  rm -rf "$work/gui$r/dl"

  prepare "$work/cli$r"
  sync
  t0=$(date +%s.%N)
  NETSKIMBLER_HOME=$work/cli$r "$cli" run "$work/cli$r/skimbler.mjl" >/dev/null 2>&1 || echo "cli run $r failed" >&2
  t1=$(date +%s.%N)
  cli_wall=$(echo "$t1 - $t0" | bc)
  cli_ms=$(run_ms "$work/cli$r")
  rm -rf "$work/cli$r/dl"
  ratio=$(echo "scale=2; $cli_ms / $gui_ms" | bc)
  ratios+=("$ratio")
  printf 'run %d: window %d ms (%.1f MiB/s), late median %s ms, p99 %s ms, max %s ms; cli %d ms (%.1f MiB/s); window/cli throughput %s (wall: window %.2f s, cli %.2f s)\n' \
    "$r" "$gui_ms" "$(echo "$total * 1000 / $gui_ms" | bc -l)" "$(value timer_late_median_ms "$work/busy$r.txt")" \
    "$(value timer_late_p99_ms "$work/busy$r.txt")" "$(value timer_late_max_ms "$work/busy$r.txt")" \
    "$cli_ms" "$(echo "$total * 1000 / $cli_ms" | bc -l)" "$ratio" "$gui_wall" "$cli_wall"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}')
echo "window/cli throughput of $runs runs: ${ratios[*]}, median $median (engine time of the longest job; wall time adds the program's start and polling)"
