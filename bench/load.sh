#!/usr/bin/env bash
# Orvane under heavy load on real files, every answer checked byte for byte, with the server's
# resident memory and open descriptors sampled during each run and read again after it:
#
#   mix       CONNECTIONS keep-alive connections at once, each asking REQUESTS times from a
#             mix of a 1 KiB page, a 100 KiB image, "/" and ranges of both;
#   pipeline  PIPE_CONNECTIONS connections with DEPTH requests sent ahead, PIPE_REQUESTS each;
#   slow      READERS readers of a 50 MiB file with 4 KiB receive buffers, BELOW of them at
#             SLOW_RATE bytes/s (under the minimum of 240) and the others at FAIR_RATE, for
#             SLOW_SECONDS, while a normal client asks for the page every 10 ms;
#   stop      Ctrl+C during a pipelined run: exit code 0, no answer cut.
#
# Each of mix, pipeline and slow runs ROUNDS times. After every round the server's
# descriptors must be back where they were before the first. Its resident memory after the
# last round may not exceed that after the second by more than 5 % (and 2 MiB): the first
# round fills the I/O queues' pools of buffers and request states and the allocator's arenas,
# which are kept for reuse; a leak would grow from each round to the next.
#
#   bench/load.sh [path/to/orvane]
#
# Settings (environment): ORVANE (build/orvane), PORT (18380), ROUNDS (3), CONNECTIONS (10000),
# REQUESTS (12), PIPE_CONNECTIONS (100), DEPTH (32), PIPE_REQUESTS (1000), READERS (1000),
# BELOW (500), SLOW_RATE (100), FAIR_RATE (4096), SLOW_SECONDS (60), THREADS (4), KEEP_TMP (0).
# Only 127.0.0.1 is contacted; every wait is bounded. The exit code is 1 when a check fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
orvane="${1:-${ORVANE:-$root/build/orvane}}"
[[ -e $orvane ]] && orvane="$(realpath "$orvane")"
port="${PORT:-18380}"
rounds="${ROUNDS:-3}"
connections="${CONNECTIONS:-10000}"
requests="${REQUESTS:-12}"
pipe_connections="${PIPE_CONNECTIONS:-100}"
depth="${DEPTH:-32}"
pipe_requests="${PIPE_REQUESTS:-1000}"
readers="${READERS:-1000}"
below="${BELOW:-500}"
slow_rate="${SLOW_RATE:-100}"
fair_rate="${FAIR_RATE:-4096}"
slow_seconds="${SLOW_SECONDS:-60}"
threads="${THREADS:-4}"

say() { printf '%s\n' "$*" >&2; }
die() { say "load.sh: $*"; exit 1; }

[[ -x $orvane ]] || die "$orvane not found; build it first (cmake -S . -B build && cmake --build build)"
command -v g++ >/dev/null || die "g++ is needed to build the load client"
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(($(ulimit -n) >= connections + readers * 2 + 200)) ||
  die "the open-file limit ($(ulimit -n)) is too small for $connections connections"

tmp="$(mktemp -d /tmp/orvane-load.XXXXXX)"
server_pid=""
client_pid=""
cleanup() {
  [[ -n $client_pid ]] && kill "$client_pid" 2>/dev/null || true
  if [[ -n $server_pid ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do [[ -d /proc/$server_pid ]] || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  if [[ ${KEEP_TMP:-0} == 1 ]]; then say "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

g++ -std=c++20 -O2 -o "$tmp/load_clients" "$here/load_clients.cpp" -lpthread

# The site: its files are random bytes, so that a misplaced range cannot match by chance.
site="$tmp/site/plix"
mkdir -p "$site" "$tmp/bin"
head -c 1024 /dev/urandom >"$site/page.html"
head -c 102400 /dev/urandom >"$site/image.png"
printf '<!doctype html>\n<title>home</title>\n<p>the default document</p>\n' >"$site/index.html"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$site/big.bin"
# A browser start by orvane should do nothing here.
for tool in xdg-open open; do printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/$tool"; chmod 755 "$tmp/bin/$tool"; done

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
port_open && die "port $port is in use; set PORT"

start_server() {
  (cd "$tmp/site" && exec env "PATH=$tmp/bin:$PATH" "ASPNETCORE_URLS=http://127.0.0.1:$port" \
    ASPNETCORE_SUPPRESSSTATUSMESSAGES=true "$orvane" >"$tmp/server.out" 2>"$tmp/server.err") &
  server_pid=$!
  for _ in $(seq 100); do port_open && return 0; sleep 0.1; done
  die "orvane did not listen on $port: $(cat "$tmp/server.err")"
}

fds() { find "/proc/$server_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }
value() { awk -v k="$1" '$1 == k {print $2; exit}' "$2"; }

# The descriptors after a run: the server closes its side of the clients' connections a
# moment after they have gone; wait for that, bounded.
settle() {
  for _ in $(seq 100); do (($(fds) <= baseline_fds)) && break; sleep 0.1; done
}

failed=0
fail() { say "FAILED: $*"; failed=1; }

client() {  # mode args...; output in $tmp/last.out
  "$tmp/load_clients" "$@" --port "$port" --site "$site" --pid "$server_pid" >"$tmp/last.out" || return 1
}

start_server
# A first run makes each event loop's own descriptors, which then stay for the server's life.
client mix --connections 200 --requests 6 --threads "$threads" || fail "warm-up: $(grep '^error' "$tmp/last.out")"
sleep 1
baseline_fds="$(fds)"
baseline_rss="$(rss)"
say "server pid $server_pid: $baseline_fds descriptors, $baseline_rss KiB resident after the warm-up"

declare -A report
run_rounds() {  # name mode args...
  local name="$1"
  shift
  local reference_rss="" reference_round=$((rounds >= 3 ? 2 : 1)) round
  for round in $(seq "$rounds"); do
    say "$name, round $round"
    if ! client "$@"; then
      fail "$name round $round: $(grep -E '^(error|errors|below_|fair_|probe_errors)' "$tmp/last.out" | tr '\n' ' ')"
    fi
    cp "$tmp/last.out" "$tmp/$name.$round.out"
    settle
    local after_fds after_rss
    after_fds="$(fds)"
    after_rss="$(rss)"
    report[$name,$round]="$(tr '\n' ' ' <"$tmp/last.out") fds_after $after_fds rss_kib_after $after_rss"
    ((after_fds <= baseline_fds)) || fail "$name round $round: $after_fds descriptors open afterwards, $baseline_fds before"
    ((round == reference_round)) && reference_rss="$after_rss"
    if ((round == rounds && rounds > reference_round)); then
      local limit=$((reference_rss + (reference_rss / 20 > 2048 ? reference_rss / 20 : 2048)))
      ((after_rss <= limit)) ||
        fail "$name: resident memory grew from $reference_rss KiB after round $reference_round to $after_rss KiB"
    fi
  done
}

run_rounds mix mix --connections "$connections" --requests "$requests" --threads "$threads"
run_rounds pipeline pipeline --connections "$pipe_connections" --depth "$depth" --requests "$pipe_requests" \
  --threads "$threads"
run_rounds slow slow --readers "$readers" --below "$below" --slow-rate "$slow_rate" --fair-rate "$fair_rate" \
  --seconds "$slow_seconds" --file /big.bin --rcvbuf 4096

# Ctrl+C in the middle of a pipelined run on many connections.
say "stop under load"
"$tmp/load_clients" pipeline --port "$port" --site "$site" --connections 1000 --depth 8 --requests 100000 \
  --threads "$threads" --stopping 1 --timeout 60 >"$tmp/stop.out" &
client_pid=$!
for _ in $(seq 600); do grep -q '^running' "$tmp/stop.out" && break; sleep 0.1; done
sleep 0.5
kill -INT "$server_pid"
stop_started="$(date +%s%N)"
stop_code=0
wait "$server_pid" || stop_code=$?
stop_ms=$((($(date +%s%N) - stop_started) / 1000000))
server_pid=""
client_code=0
wait "$client_pid" || client_code=$?
client_pid=""
((stop_code == 0)) || fail "the stop under load ended with exit code $stop_code"
((client_code == 0)) || fail "the stop under load: $(grep -E '^error' "$tmp/stop.out" | tr '\n' ' ')"
[[ -s $tmp/server.err ]] && fail "standard error: $(cat "$tmp/server.err")"

# ---- report ------------------------------------------------------------------------------

field() { sed -n "s/.* $2 \([^ ]*\).*/\1/p" <<<" ${report[$1]}"; }
echo
echo "baseline after warm-up: $baseline_fds descriptors, $baseline_rss KiB resident"
echo
echo "mix: $connections keep-alive connections at once, $requests requests each"
printf '  %-6s %10s %10s %9s %9s %9s %8s %8s %9s %9s %7s\n' round answers "answers/s" "p50 ms" "p99 ms" "max ms" \
  "fds max" "fds end" "KiB max" "KiB end" errors
for round in $(seq "$rounds"); do
  printf '  %-6s %10s %10s %9s %9s %9s %8s %8s %9s %9s %7s\n' "$round" "$(field mix,$round answered)" \
    "$(field mix,$round answers_per_second)" "$(field mix,$round latency_ms_p50)" "$(field mix,$round latency_ms_p99)" \
    "$(field mix,$round latency_ms_max)" "$(field mix,$round server_fds_max)" "$(field mix,$round fds_after)" \
    "$(field mix,$round server_rss_kib_max)" "$(field mix,$round rss_kib_after)" "$(field mix,$round errors)"
done
echo
echo "pipeline: $pipe_connections connections, $depth requests ahead, $pipe_requests each"
printf '  %-6s %10s %10s %9s %9s %8s %8s %9s %9s %7s\n' round answers "answers/s" "p50 ms" "p99 ms" "fds max" \
  "fds end" "KiB max" "KiB end" errors
for round in $(seq "$rounds"); do
  printf '  %-6s %10s %10s %9s %9s %8s %8s %9s %9s %7s\n' "$round" "$(field pipeline,$round answered)" \
    "$(field pipeline,$round answers_per_second)" "$(field pipeline,$round latency_ms_p50)" \
    "$(field pipeline,$round latency_ms_p99)" "$(field pipeline,$round server_fds_max)" \
    "$(field pipeline,$round fds_after)" "$(field pipeline,$round server_rss_kib_max)" \
    "$(field pipeline,$round rss_kib_after)" "$(field pipeline,$round errors)"
done
echo
echo "slow: $readers readers of 50 MiB for ${slow_seconds}s, $below at $slow_rate B/s, the rest at $fair_rate B/s"
printf '  %-6s %8s %18s %8s %9s %9s %9s %8s %8s %9s %9s\n' round "closed" "closed after s" "fair" "probe p50" \
  "probe p99" "probe max" "fds max" "fds end" "KiB max" "KiB end"
for round in $(seq "$rounds"); do
  printf '  %-6s %8s %18s %8s %9s %9s %9s %8s %8s %9s %9s\n' "$round" \
    "$(field slow,$round below_closed)/$below" \
    "$(field slow,$round below_closed_after_s_min)-$(field slow,$round below_closed_after_s_max)" \
    "$(field slow,$round fair_still_open)/$((readers - below))" "$(field slow,$round probe_ms_p50)" \
    "$(field slow,$round probe_ms_p99)" "$(field slow,$round probe_ms_max)" "$(field slow,$round server_fds_max)" \
    "$(field slow,$round fds_after)" "$(field slow,$round server_rss_kib_max)" "$(field slow,$round rss_kib_after)"
done
echo "  (closed: of the readers below the rate, by the server; fair: still served when the run ended it)"
echo
echo "stop under load: exit code $stop_code after ${stop_ms} ms;" \
  "$(value answered "$tmp/stop.out") answers whole, $(value closed_between_answers "$tmp/stop.out") connections" \
  "closed between answers, $(value errors "$tmp/stop.out") cut or wrong"
echo
if ((failed)); then echo "result: FAILED (see above)"; else echo "result: every check passed"; fi
exit "$failed"
