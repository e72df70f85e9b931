#!/usr/bin/env bash
# Orvane beside nginx and h2o, each answering 404 for a missing file on 127.0.0.1 with
# keep-alive: requests/s and server CPU time per request under wrk, resident memory per idle
# keep-alive connection, and the time from spawn to the first answer.
#
#   bench/run.sh [path/to/orvane]
#
# Settings (environment): ORVANE (default build/orvane), SERVER_CPUS (0-3), WRK_CPUS (4-7),
# LOADS ("64 256"), DURATION (10, seconds per wrk run), WARMUP (2), IDLE (5000), BASE_PORT
# (18080: orvane, nginx and h2o take it and the next two), KEEP_TMP (0).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
orvane="${1:-${ORVANE:-$root/build/orvane}}"
[[ -e $orvane ]] && orvane="$(realpath "$orvane")"
server_cpus="${SERVER_CPUS:-0-3}"
wrk_cpus="${WRK_CPUS:-4-7}"
loads="${LOADS:-64 256}"
duration="${DURATION:-10}"
warmup="${WARMUP:-2}"
idle="${IDLE:-5000}"
base_port="${BASE_PORT:-18080}"
path="/missing-file"

say() { printf '%s\n' "$*" >&2; }
die() { say "run.sh: $*"; exit 1; }

# ---- tools -------------------------------------------------------------------------------

install_missing() {
  local missing=()
  command -v wrk >/dev/null || missing+=(wrk)
  command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx)
  command -v h2o >/dev/null || missing+=(h2o)
  command -v g++ >/dev/null || missing+=(g++)
  command -v taskset >/dev/null || missing+=(util-linux)
  ((${#missing[@]} == 0)) && return 0
  say "installing: ${missing[*]}"
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  apt-cache policy h2o | grep -q 'Candidate: [0-9]' || die "h2o is not available from apt"
  # The packages would start their services on port 80; keep them stopped.
  local policy=/usr/sbin/policy-rc.d made_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    made_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  ((made_policy)) && "${sudo[@]}" rm -f "$policy"
  return 0
}

cpu_count() {  # "0-3,6" -> 5
  local total=0 piece
  IFS=, read -ra pieces <<<"$1"
  for piece in "${pieces[@]}"; do
    if [[ $piece == *-* ]]; then
      total=$((total + ${piece#*-} - ${piece%-*} + 1))
    else
      total=$((total + 1))
    fi
  done
  echo "$total"
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# ---- process figures ---------------------------------------------------------------------

# The process and all its descendants (nginx's workers, anything a server forks).
tree_pids() {
  local -A children=()
  local stat rest pid ppid
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    pid="${rest%% *}"
    rest="${rest##*) }"
    ppid="$(cut -d' ' -f2 <<<"$rest")"
    children[$ppid]+="$pid "
  done
  local queue=("$1") out=()
  while ((${#queue[@]})); do
    pid="${queue[0]}"
    queue=("${queue[@]:1}")
    out+=("$pid")
    for child in ${children[$pid]:-}; do queue+=("$child"); done
  done
  echo "${out[@]}"
}

# utime+stime of the whole tree, in clock ticks; /proc/<pid>/stat already sums all threads.
cpu_ticks() {
  local total=0 pid rest
  for pid in $(tree_pids "$1"); do
    { read -r rest <"/proc/$pid/stat"; } 2>/dev/null || continue
    rest="${rest##*) }"
    total=$((total + $(awk '{print $12 + $13}' <<<"$rest")))
  done
  echo "$total"
}

rss_kib() {
  local total=0 pid kib
  for pid in $(tree_pids "$1"); do
    kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)"
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# ---- servers -----------------------------------------------------------------------------

tmp="$(mktemp -d /tmp/orvane-bench.XXXXXX)"
# nginx's workers run as an unprivileged user and must reach the empty web roots.
chmod 755 "$tmp"
started=()
idle_pid=""

cleanup() {
  local pid
  [[ -n $idle_pid ]] && kill "$idle_pid" 2>/dev/null || true
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for pid in "${started[@]}"; do [[ -d /proc/$pid ]] && alive=1; done
    ((alive)) || break
    sleep 0.1
  done
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [[ ${KEEP_TMP:-0} == 1 ]]; then say "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

write_nginx_config() {  # dir port workers
  mkdir -p "$1/empty"
  cat >"$1/nginx.conf" <<EOF
daemon off;
master_process on;
worker_processes $3;
worker_rlimit_nofile $((idle * 2 + 1024));
pid $1/nginx.pid;
error_log $1/error.log error;
events { worker_connections $((idle + 1024)); }
http {
  access_log off;
  log_not_found off;
  sendfile off;
  open_file_cache off;
  keepalive_timeout 120s;
  keepalive_requests 100000000;
  client_body_temp_path $1/body;
  proxy_temp_path $1/proxy;
  fastcgi_temp_path $1/fastcgi;
  uwsgi_temp_path $1/uwsgi;
  scgi_temp_path $1/scgi;
  server {
    listen 127.0.0.1:$2 backlog=512;
    root $1/empty;
  }
}
EOF
}

write_h2o_config() {  # dir port threads
  mkdir -p "$1/empty"
  # h2o run by root needs an account to switch to.
  ((EUID == 0)) && echo "user: nobody" >"$1/h2o.conf"
  cat >>"$1/h2o.conf" <<EOF
num-threads: $3
max-connections: $((idle + 1024))
http1-request-timeout: 120
listen:
  host: 127.0.0.1
  port: $2
hosts:
  default:
    paths:
      /:
        file.dir: $1/empty
EOF
}

# Starts a server through first_answer; sets server_pid and first_us.
start_server() {  # name port command...
  local name="$1" port="$2"
  shift 2
  port_in_use "$port" && die "port $port is in use; set BASE_PORT"
  local out="$tmp/$name.first"
  server_pid=""
  if "$tmp/first_answer" --port "$port" --cpus "$server_cpus" --log "$tmp/$name.log" -- "$@" >"$out"; then
    server_pid="$(sed -n 's/^pid=\([0-9]*\).*/\1/p' "$out")"
    first_us="$(sed -n 's/.*first_answer_us=\([0-9]*\).*/\1/p' "$out")"
    started+=("$server_pid")
    return 0
  fi
  server_pid="$(sed -n 's/^pid=\([0-9]*\).*/\1/p' "$out")"
  [[ -n $server_pid ]] && started+=("$server_pid")
  say "$name did not answer; its log:"
  sed 's/^/  /' "$tmp/$name.log" >&2 || true
  return 1
}

stop_server() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do [[ -d /proc/$1 ]] || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}

# Sets wrk_requests and wrk_rps for one load; cpu_ticks_used for the server.
run_wrk() {  # pid port connections seconds
  local before after out
  before="$(cpu_ticks "$1")"
  out="$(taskset -c "$wrk_cpus" wrk -t "$wrk_threads" -c "$3" -d "${4}s" "http://127.0.0.1:$2$path" 2>&1)"
  after="$(cpu_ticks "$1")"
  cpu_ticks_used=$((after - before))
  wrk_requests="$(awk '/requests in/ {print $1}' <<<"$out")"
  wrk_rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  if grep -q 'Socket errors' <<<"$out"; then say "  $(grep 'Socket errors' <<<"$out")"; fi
  [[ -n $wrk_requests && -n $wrk_rps ]] || { say "$out"; wrk_requests=0; wrk_rps=0; }
}

measure_idle() {  # name pid port; sets idle_bytes
  local before after ready open
  before="$(rss_kib "$2")"
  taskset -c "$wrk_cpus" "$tmp/idle_clients" --port "$3" --count "$idle" --hold 60 --path "$path" >"$tmp/$1.idle" &
  idle_pid=$!
  for _ in $(seq 600); do grep -q '^ready' "$tmp/$1.idle" && break; sleep 0.1; done
  sleep 0.5
  after="$(rss_kib "$2")"
  kill -TERM "$idle_pid" 2>/dev/null || true
  wait "$idle_pid" 2>/dev/null || true
  idle_pid=""
  ready="$(awk '/^ready/ {print $2}' "$tmp/$1.idle")"
  open="$(awk '/^open/ {print $2}' "$tmp/$1.idle")"
  idle_open="${open:-0}"
  idle_before="$before"
  idle_after="$after"
  if ((${ready:-0} > 0)); then
    idle_bytes=$(((after - before) * 1024 / ready))
  else
    idle_bytes="-"
  fi
  [[ ${ready:-0} == "$idle" && $idle_open == "$idle" ]] ||
    say "  $1: $idle connections asked, ${ready:-0} answered, $idle_open still open at the end"
}

# ---- the run -----------------------------------------------------------------------------

install_missing
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(($(ulimit -n) > idle * 2 + 100)) || die "the open-file limit ($(ulimit -n)) is too small for $idle connections"
g++ -std=c++20 -O2 -o "$tmp/idle_clients" "$here/idle_clients.cpp"
g++ -std=c++20 -O2 -o "$tmp/first_answer" "$here/first_answer.cpp"

server_share="$(cpu_count "$server_cpus")"
wrk_threads="$(cpu_count "$wrk_cpus")"
clk_tck="$(getconf CLK_TCK)"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

# A browser start by orvane should do nothing here.
mkdir -p "$tmp/bin" "$tmp/orvane"
for tool in xdg-open open; do printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/$tool"; chmod 755 "$tmp/bin/$tool"; done

names=(orvane nginx h2o)
declare -A port=([orvane]=$base_port [nginx]=$((base_port + 1)) [h2o]=$((base_port + 2)))
declare -A rps cpu_us first idle_b idle_kib ok
write_nginx_config "$tmp/nginx" "${port[nginx]}" "$server_share"
write_h2o_config "$tmp/h2o" "${port[h2o]}" "$server_share"

# Every server runs in an empty folder of its own making; orvane creates its site folder there.
cd "$tmp/orvane"
say "servers on CPUs $server_cpus ($server_share), wrk on CPUs $wrk_cpus ($wrk_threads threads), ${duration}s per run"
for name in "${names[@]}"; do
  case $name in
    orvane)
      if [[ ! -x $orvane ]]; then say "orvane: $orvane not found, skipped"; continue; fi
      cmd=(env "PATH=$tmp/bin:$PATH" "ASPNETCORE_URLS=http://127.0.0.1:${port[orvane]}"
        ASPNETCORE_SUPPRESSSTATUSMESSAGES=true "$orvane")
      ;;
    nginx) cmd=("$nginx_bin" -e "$tmp/nginx/error.log" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf") ;;
    h2o) cmd=(h2o -c "$tmp/h2o/h2o.conf") ;;
  esac
  say "$name: starting"
  if ! start_server "$name" "${port[$name]}" "${cmd[@]}"; then
    [[ -n $server_pid ]] && stop_server "$server_pid"
    say "$name: skipped"
    continue
  fi
  pid="$server_pid"
  first[$name]="$first_us"
  ok[$name]=1

  measure_idle "$name" "$pid" "${port[$name]}"
  idle_b[$name]="$idle_bytes"
  idle_kib[$name]="$idle_before→$idle_after KiB, $idle_open open"

  ((warmup > 0)) && run_wrk "$pid" "${port[$name]}" 64 "$warmup"
  for load in $loads; do
    say "$name: $load connections"
    run_wrk "$pid" "${port[$name]}" "$load" "$duration"
    rps[$name,$load]="$wrk_rps"
    cpu_us[$name,$load]="$(awk -v t="$cpu_ticks_used" -v hz="$clk_tck" -v n="$wrk_requests" \
      'BEGIN { if (n > 0) printf "%.2f", t / hz * 1e6 / n; else print "-" }')"
  done
  stop_server "$pid"
done

# ---- report ------------------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
verdict() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {
  if (v == "-" || v == "") { print "-"; exit }
  ok = (op == ">=") ? (v + 0 >= g + 0) : (v + 0 <= g + 0); print ok ? "met" : "MISSED" }'; }

echo
echo "404 for a missing file, keep-alive, ${duration}s per run; servers on CPUs $server_cpus, wrk on $wrk_cpus"
for load in $loads; do
  echo
  echo "$load connections"
  printf '  %-8s %12s %14s %10s %10s\n' server "requests/s" "CPU us/req" "rps/h2o" "CPU/h2o"
  for name in "${names[@]}"; do
    [[ -n ${ok[$name]:-} ]] || { printf '  %-8s %12s\n' "$name" "not run"; continue; }
    printf '  %-8s %12s %14s %10s %10s\n' "$name" "${rps[$name,$load]}" "${cpu_us[$name,$load]}" \
      "$(ratio "${rps[$name,$load]}" "${rps[h2o,$load]:-}")" "$(ratio "${cpu_us[$name,$load]}" "${cpu_us[h2o,$load]:-}")"
  done
  if [[ -n ${ok[orvane]:-} && -n ${ok[h2o]:-} ]]; then
    echo "  goal: orvane requests/s >= h2o's: $(verdict "${rps[orvane,$load]}" "${rps[h2o,$load]}" ">=");" \
      "CPU per request <= h2o's: $(verdict "${cpu_us[orvane,$load]}" "${cpu_us[h2o,$load]}" "<=")"
  fi
done

echo
echo "$idle idle keep-alive connections: resident memory per connection"
for name in "${names[@]}"; do
  [[ -n ${ok[$name]:-} ]] || { printf '  %-8s %12s\n' "$name" "not run"; continue; }
  printf '  %-8s %8s bytes   (%s)\n' "$name" "${idle_b[$name]}" "${idle_kib[$name]}"
done
[[ -n ${ok[orvane]:-} ]] && echo "  goal: orvane <= 2048 bytes: $(verdict "${idle_b[orvane]}" 2048 "<=")"

echo
echo "spawn to first answer"
for name in "${names[@]}"; do
  [[ -n ${ok[$name]:-} ]] || { printf '  %-8s %12s\n' "$name" "not run"; continue; }
  printf '  %-8s %8s us\n' "$name" "${first[$name]}"
done
[[ -n ${ok[orvane]:-} ]] && echo "  goal: orvane <= 10000 us: $(verdict "${first[orvane]}" 10000 "<=")"
exit 0
