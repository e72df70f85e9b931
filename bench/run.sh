#!/usr/bin/env bash
# Orvane beside h2o, nginx and lighttpd, all serving one site from the same folder on
# 127.0.0.1 with keep-alive, each without a file cache and without a send-file path, in
# interleaved rounds: requests/s, p50 and p99 latency, the server's CPU time per request and
# the load generator's own, for a 1 KiB page at 1, 64 and 256 connections, "/" (a default
# document), a 100 KiB image, a 304 revalidation, a range request, a 50 MiB file, the page
# over TLS, and a missing file (404); then resident memory per idle keep-alive connection and
# the time from spawn to the first answer. Figures are medians over the rounds; ratios are
# against the best peer. A syscall census (strace, outside the timed runs) tells which peers
# open their file for every request: the goals are against the best of those.
#
#   bench/run.sh [path/to/orvane]
#
# Settings (environment, see bench/README.md): ORVANE, SERVER_CPUS, WRK_CPUS, ROUNDS, CASES,
# DURATION, WARMUP, IDLE, STARTS, LARGE_CONNECTIONS, BASE_PORT (it and the next 20 ports),
# CENSUS, KEEP_TMP.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
orvane="${1:-${ORVANE:-$root/build/orvane}}"
[[ -e $orvane ]] && orvane="$(realpath "$orvane")"

# One split of the machine's CPUs for every server: the first half (rounded up) serves, the
# rest loads.
cpus="$(nproc)"
server_half=$(((cpus + 1) / 2))
server_cpus="${SERVER_CPUS:-0-$((server_half - 1))}"
wrk_cpus="${WRK_CPUS:-$server_half-$((cpus - 1))}"
rounds="${ROUNDS:-3}"
cases="${CASES:-page1 page64 page256 root image notmod range large tls missing64 missing256}"
duration="${DURATION:-5}"
warmup="${WARMUP:-1}"
idle="${IDLE:-5000}"
starts="${STARTS:-11}"
large_connections="${LARGE_CONNECTIONS:-1}"
base_port="${BASE_PORT:-18080}"
census="${CENSUS:-1}"

# The site: every file last written at one moment, so that one If-Modified-Since fits all.
site_time="2024-01-01 00:00:00 UTC"
site_date="Mon, 01 Jan 2024 00:00:00 GMT"
# Orvane keeps the TLS library's default cipher list and follows the client's order: with wrk's
# default offer and an RSA certificate it settles on this one, and nginx is held to the same.
tls_cipher="ECDHE-RSA-AES256-GCM-SHA384"

say() { printf '%s\n' "$*" >&2; }
die() { say "run.sh: $*"; exit 1; }

# ---- tools -------------------------------------------------------------------------------

install_missing() {
  local missing=()
  command -v wrk >/dev/null || missing+=(wrk)
  command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx)
  command -v h2o >/dev/null || missing+=(h2o)
  command -v lighttpd >/dev/null || [[ -x /usr/sbin/lighttpd ]] || missing+=(lighttpd)
  command -v g++ >/dev/null || missing+=(g++)
  command -v taskset >/dev/null || missing+=(util-linux)
  command -v openssl >/dev/null || missing+=(openssl)
  command -v curl >/dev/null || missing+=(curl)
  [[ $census != 0 ]] && ! command -v strace >/dev/null && missing+=(strace)
  ((${#missing[@]} == 0)) && return 0
  say "installing: ${missing[*]}"
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  # Another install may hold the package manager: wait for it rather than fail.
  local lock=()
  command -v flock >/dev/null && lock=(flock /tmp/orvane-apt.lock)
  local apt=("${sudo[@]}" "${lock[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update -qq
  # The packages would start their services on port 80; keep them stopped.
  local policy=/usr/sbin/policy-rc.d made_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    made_policy=1
  fi
  "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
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
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# ---- process figures ---------------------------------------------------------------------

# The process and all its descendants (nginx's and lighttpd's workers).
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

# Seconds of CPU that the children of a subshell used, from its `times` line ("0m1.5s 0m0.2s").
child_seconds() {
  awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.3f", total }' <<<"$1"
}

# ---- servers -----------------------------------------------------------------------------

tmp="$(mktemp -d /tmp/orvane-bench.XXXXXX)"
# nginx's, h2o's and lighttpd's workers may run as an unprivileged user and must reach the site.
chmod 755 "$tmp"
started=()
idle_pid=""
tracer_pid=""

cleanup() {
  local pid
  [[ -n $idle_pid ]] && kill "$idle_pid" 2>/dev/null || true
  # strace lets its processes go when interrupted.
  if [[ -n $tracer_pid ]]; then
    kill -INT "$tracer_pid" 2>/dev/null || true
    wait "$tracer_pid" 2>/dev/null || true
  fi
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

make_site() {  # dir: the site folder "plix" under it
  local plix="$1/plix"
  mkdir -p "$plix"
  head -c 1024 /dev/zero | tr '\0' 'p' >"$plix/page.html"
  head -c 1024 /dev/zero | tr '\0' 'i' >"$plix/index.html"
  head -c $((100 * 1024)) /dev/urandom >"$plix/image.png"
  head -c $((50 * 1024 * 1024)) /dev/urandom >"$plix/large.bin"
  touch -d "$site_time" "$plix"/*
  chmod 755 "$1" "$plix"
  chmod 644 "$plix"/*
}

# One certificate for both TLS servers: cert.pem and key.pem for nginx, and the same pair in
# orvane's certificate store under dir/xdg (its XDG_DATA_HOME), where orvane serves https with
# the first certificate that carries the development extension: one file, the certificate
# followed by its key, readable by its owner alone.
make_certificate() {  # dir
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=localhost" \
    -addext 1.3.6.1.4.1.311.84.1.1=DER:02 -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$1/key.pem" -out "$1/cert.pem" >/dev/null 2>&1
  chmod 644 "$1/key.pem" "$1/cert.pem"
  local store="$1/xdg/orvane/certificates"
  mkdir -p "$store"
  (umask 077 && cat "$1/cert.pem" "$1/key.pem" >"$store/bench.pem")
  chmod 600 "$store/bench.pem"
}

write_nginx_config() {  # dir port tls-port workers
  mkdir -p "$1"
  cat >"$1/nginx.conf" <<EOF
daemon off;
master_process on;
worker_processes $4;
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
  types { text/html html; image/png png; application/octet-stream bin; }
  client_body_temp_path $1/body;
  proxy_temp_path $1/proxy;
  fastcgi_temp_path $1/fastcgi;
  uwsgi_temp_path $1/uwsgi;
  scgi_temp_path $1/scgi;
  server {
    listen 127.0.0.1:$2 backlog=512;
    listen 127.0.0.1:$3 ssl backlog=512;
    ssl_certificate $tmp/cert.pem;
    ssl_certificate_key $tmp/key.pem;
    ssl_protocols TLSv1.2;
    ssl_ciphers $tls_cipher;
    ssl_session_cache off;
    root $tmp/site/plix;
    index index.html;
  }
}
EOF
}

write_h2o_config() {  # dir port threads
  mkdir -p "$1"
  : >"$1/h2o.conf"
  # h2o run by root needs an account to switch to.
  ((EUID == 0)) && echo "user: nobody" >"$1/h2o.conf"
  cat >>"$1/h2o.conf" <<EOF
num-threads: $3
max-connections: $((idle + 1024))
http1-request-timeout: 120
file.send-compressed: OFF
listen:
  host: 127.0.0.1
  port: $2
hosts:
  default:
    paths:
      /:
        file.dir: $tmp/site/plix
EOF
}

write_lighttpd_config() {  # dir port workers
  mkdir -p "$1"
  : >"$1/lighttpd.conf"
  ((EUID == 0)) && printf 'server.username = "nobody"\nserver.groupname = "nogroup"\n' >"$1/lighttpd.conf"
  cat >>"$1/lighttpd.conf" <<EOF
server.document-root = "$tmp/site/plix"
server.bind = "127.0.0.1"
server.port = $2
server.max-worker = $3
server.stat-cache-engine = "disable"
server.network-backend = "writev"
server.max-fds = $((idle * 2 + 2048))
server.max-connections = $((idle + 1024))
server.max-keep-alive-requests = 65535
server.max-keep-alive-idle = 120
server.listen-backlog = 512
index-file.names = ( "index.html" )
mimetype.assign = ( ".html" => "text/html", ".png" => "image/png", ".bin" => "application/octet-stream" )
EOF
}

# Orvane's variables for a run at the given URL, in cmd_env (NAME=VALUE words): the no-op
# opener first on its PATH, no status lines.
orvane_env() {  # url
  cmd_env=("PATH=$tmp/bin:$PATH" "ASPNETCORE_URLS=$1" ASPNETCORE_SUPPRESSSTATUSMESSAGES=true)
}

# Exports NAME=VALUE words, so that a server spawned from this shell has them without an
# env(1) in front of it, whose own start would count as the server's.
export_all() {  # NAME=VALUE...
  local assignment
  for assignment in "$@"; do export "$assignment"; done
}

# The command line of a server. Orvane binds without address reuse, so a start right after a
# stop takes a port of its own (the last one's closed connections still hold theirs).
# Sets cmd, and cmd_env: the variables that the server's process gets (NAME=VALUE words).
server_command() {  # name [port]
  cmd_env=()
  case $1 in
    orvane) cmd=("$orvane")
      orvane_env "http://127.0.0.1:${2:-${port[orvane]}}" ;;
    nginx) cmd=("$nginx_bin" -e "$tmp/nginx/error.log" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf") ;;
    h2o) cmd=(h2o -c "$tmp/h2o/h2o.conf") ;;
    lighttpd) cmd=("$lighttpd_bin" -D -f "$tmp/lighttpd/lighttpd.conf") ;;
  esac
}

# Starts a server through first_answer, in the site's folder, with the variables given; sets
# server_pid and first_us.
start_server() {  # name port [NAME=VALUE...] -- command...
  local name="$1" port="$2" assignments=()
  shift 2
  while [[ $1 != -- ]]; do
    assignments+=("$1")
    shift
  done
  shift
  port_in_use "$port" && die "port $port is in use; set BASE_PORT"
  local out="$tmp/$name.first"
  server_pid=""
  if (cd "$tmp/site" && export_all "${assignments[@]}" &&
    "$tmp/first_answer" --port "$port" --cpus "$server_cpus" --log "$tmp/$name.log" -- "$@") >"$out"; then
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

to_us() {  # "123.45us", "1.2ms", "2.00s" -> microseconds
  awk -v t="$1" 'BEGIN {
    v = t + 0
    if (t ~ /us$/) f = 1; else if (t ~ /ms$/) f = 1000; else if (t ~ /s$/) f = 1000000; else f = 1
    printf "%.1f", v * f }'
}

# One measured run of a case against one server: sets the figures r_rps, r_p50, r_p99,
# r_cpu (server us per request), r_client (load generator us per request), r_gbps.
run_case() {  # case pid url-base seconds
  local what="$1" pid="$2" base="$3" seconds="$4"
  local connections=64 path=/page.html header=""
  case $what in
    page1) connections=1 ;;
    page256) connections=256 ;;
    root) path=/ ;;
    image) path=/image.png ;;
    notmod) header="If-Modified-Since: $site_date" ;;
    range) path=/image.png header="Range: bytes=1000-4999" ;;
    missing64) path=/missing-file ;;
    missing256) path=/missing-file connections=256 ;;
  esac
  local threads=$((connections < wrk_threads ? connections : wrk_threads))
  local before after out requests
  r_rps=- r_p50=- r_p99=- r_cpu=- r_client=- r_gbps=-
  before="$(cpu_ticks "$pid")"
  if [[ $what == large ]]; then
    out="$( (taskset -c "$wrk_cpus" "$tmp/fetch_client" --port "${base##*:}" --path /large.bin \
      --connections "$large_connections" --seconds "$seconds" --buffer $((1 << 20)) 2>&1; times) || true)"
    requests="$(sed -n 's/.*requests=\([0-9]*\).*/\1/p' <<<"$out")"
    r_gbps="$(awk '/requests=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if (v["seconds"] > 0) printf "%.3f", v["bytes"] / v["seconds"] / 1e9 }' <<<"$out")"
    r_rps="$(awk '/requests=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if (v["seconds"] > 0) printf "%.1f", v["requests"] / v["seconds"] }' <<<"$out")"
  else
    local args=(-t "$threads" -c "$connections" -d "${seconds}s" --latency)
    [[ -n $header ]] && args+=(-H "$header")
    out="$( (taskset -c "$wrk_cpus" wrk "${args[@]}" "$base$path" 2>&1; times) || true)"
    requests="$(awk '/requests in/ {print $1}' <<<"$out")"
    r_rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
    r_p50="$(to_us "$(awk '$1 == "50%" {print $2}' <<<"$out")")"
    r_p99="$(to_us "$(awk '$1 == "99%" {print $2}' <<<"$out")")"
    if grep -q 'Non-2xx' <<<"$out" && [[ $what != notmod && $what != missing* ]]; then
      say "  $(grep 'Non-2xx' <<<"$out")"
    fi
    if grep -q 'Socket errors' <<<"$out"; then say "  $(grep 'Socket errors' <<<"$out")"; fi
  fi
  after="$(cpu_ticks "$pid")"
  if [[ -z $requests || $requests == 0 ]]; then
    say "$out"
    r_rps=-
    return 0
  fi
  r_cpu="$(awk -v t=$((after - before)) -v hz="$clk_tck" -v n="$requests" 'BEGIN { printf "%.2f", t / hz * 1e6 / n }')"
  r_client="$(awk -v s="$(child_seconds "$(tail -n 2 <<<"$out")")" -v n="$requests" 'BEGIN { printf "%.2f", s * 1e6 / n }')"
}

measure_idle() {  # name pid port; sets idle_bytes
  local before after ready open
  before="$(rss_kib "$2")"
  taskset -c "$wrk_cpus" "$tmp/idle_clients" --port "$3" --count "$idle" --hold 60 --path /page.html >"$tmp/$1.idle" &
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
  idle_note="$before→$after KiB, $idle_open open"
  if ((${ready:-0} > 0)); then
    idle_bytes=$(((after - before) * 1024 / ready))
  else
    idle_bytes="-"
  fi
  [[ ${ready:-0} == "$idle" && $idle_open == "$idle" ]] ||
    say "  $1: $idle connections asked, ${ready:-0} answered, $idle_open still open at the end"
}

# The system calls of a server's processes per answered request, counted by strace over a short
# run of the page at 64 connections (outside the timed runs: tracing slows every call down, so
# only the counts are read). Sets census_row to "requests opens stats reads writes closes
# epoll_wait other": the requests wrk got answered, then each count divided by them; or
# census_row="" and census_why.
run_census() {  # name pid port
  local out="$tmp/$1.census" err="$tmp/$1.census.err" pids=() args=() p held wrk_out requests
  census_row="" census_why=""
  read -ra pids <<<"$(tree_pids "$2")"
  for p in "${pids[@]}"; do args+=(-p "$p"); done
  : >"$err"  # there before strace starts, so that the first look finds it
  taskset -c "$wrk_cpus" strace -f -c -o "$out" "${args[@]}" 2>"$err" &
  tracer_pid=$!
  # strace names each process as it takes hold of it, and says why when it cannot (no ptrace
  # rights in some containers): any other line than an attach. No pipelines here: under
  # pipefail a reader that stops early, or a grep -v that selects nothing, fails the whole
  # line, and set -e ends the bench on an assignment that fails.
  held=0
  for _ in $(seq 100); do
    if grep -q -v -e ' attached' -e '^$' "$err"; then break; fi
    held=1
    for p in "${pids[@]}"; do grep -q "Process $p attached" "$err" || { held=0; break; }; done
    ((held)) && break
    sleep 0.05
  done
  if ((held)); then
    wrk_out="$(taskset -c "$wrk_cpus" wrk -t $((64 < wrk_threads ? 64 : wrk_threads)) -c 64 -d 2s \
      "http://127.0.0.1:$3/page.html" 2>&1 || true)"
    requests="$(awk '/requests in/ {print $1}' <<<"$wrk_out")"
  fi
  kill -INT "$tracer_pid" 2>/dev/null || true
  wait "$tracer_pid" 2>/dev/null || true
  tracer_pid=""
  if ((!held)); then
    census_why="$(awk '!/ attached/ && NF { print substr($0, 1, 100); exit }' "$err")"
    [[ -n $census_why ]] || census_why="strace did not attach to every process"
    return 0
  fi
  if [[ -z $requests || $requests == 0 ]]; then census_why="wrk had no answer"; return 0; fi
  if ! grep -q ' total$' "$out" 2>/dev/null; then census_why="strace counted nothing"; return 0; fi
  # A row of the summary: % time, seconds, usecs/call, calls, [errors,] syscall.
  census_row="$(awk -v n="$requests" '
    BEGIN { split("open openat openat2", a); for (i in a) group[a[i]] = 1
      split("stat lstat fstat newfstatat statx", a); for (i in a) group[a[i]] = 2
      split("read readv recvfrom recvmsg pread64 preadv preadv2", a); for (i in a) group[a[i]] = 3
      split("write writev sendto sendmsg sendfile", a); for (i in a) group[a[i]] = 4
      group["close"] = 5; group["epoll_wait"] = 6 }
    $1 ~ /^[0-9.]+$/ && $NF != "total" { g = ($NF in group) ? group[$NF] : 7; calls[g] += $4 }
    END { printf "%d", n; for (g = 1; g <= 7; g++) printf " %.2f", calls[g] / n; printf "\n" }' "$out")"
}

median() {  # values... ("-" ignored)
  printf '%s\n' "$@" | awk '$1 != "-" && $1 != "" { v[n++] = $1 + 0 }
    END { if (n == 0) { print "-"; exit }
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = (n % 2) ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2
      if (m == int(m)) printf "%d\n", m; else printf "%.2f\n", m }'
}

# ---- the run -----------------------------------------------------------------------------

install_missing
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(($(ulimit -n) > idle * 2 + 100)) || die "the open-file limit ($(ulimit -n)) is too small for $idle connections"
g++ -std=c++20 -O2 -o "$tmp/idle_clients" "$here/idle_clients.cpp"
g++ -std=c++20 -O2 -o "$tmp/first_answer" "$here/first_answer.cpp"
g++ -std=c++20 -O2 -pthread -o "$tmp/fetch_client" "$here/fetch_client.cpp"
g++ -std=c++20 -O2 -static -o "$tmp/bare_server" "$here/bare_server.cpp"

server_share="$(cpu_count "$server_cpus")"
wrk_threads="$(cpu_count "$wrk_cpus")"
clk_tck="$(getconf CLK_TCK)"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
lighttpd_bin="$(command -v lighttpd || echo /usr/sbin/lighttpd)"

# A browser start by orvane should do nothing here.
mkdir -p "$tmp/bin"
for tool in xdg-open open; do printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/$tool"; chmod 755 "$tmp/bin/$tool"; done
make_site "$tmp/site"
make_certificate "$tmp"

names=(orvane h2o nginx lighttpd)
peers=(h2o nginx lighttpd)
declare -A port=([orvane]=$base_port [h2o]=$((base_port + 1)) [nginx]=$((base_port + 2))
  [lighttpd]=$((base_port + 3)) [orvane_tls]=$((base_port + 4)) [nginx_tls]=$((base_port + 5)))
declare -A pid_of ok vals first_list idle_b idle_n seen_ciphers census_of census_fail fair
write_nginx_config "$tmp/nginx" "${port[nginx]}" "${port[nginx_tls]}" "$server_share"
write_h2o_config "$tmp/h2o" "${port[h2o]}" "$server_share"
write_lighttpd_config "$tmp/lighttpd" "${port[lighttpd]}" "$server_share"
[[ -x $orvane ]] || say "orvane: $orvane not found, skipped"

load_start="$(load_average)"
say "servers on CPUs $server_cpus ($server_share), load generators on CPUs $wrk_cpus ($wrk_threads), $rounds rounds of ${duration}s; load average $load_start"

# Spawn to first answer, STARTS times each, interleaved.
for ((s = 1; s <= starts; s++)); do
  for name in "${names[@]}"; do
    [[ $name == orvane && ! -x $orvane ]] && continue
    at="${port[$name]}"
    [[ $name == orvane ]] && at=$((base_port + 10 + s))
    server_command "$name" "$at"
    if start_server "$name" "$at" "${cmd_env[@]}" -- "${cmd[@]}"; then
      first_list[$name]+="$first_us "
      ok[$name]=1
    fi
    [[ -n $server_pid ]] && stop_server "$server_pid"
  done
  # The floor: a server that does nothing but answer, spawned the same way.
  if start_server bare "$((base_port + 9))" -- "$tmp/bare_server" "$((base_port + 9))"; then
    first_list[bare]+="$first_us "
  fi
  [[ -n $server_pid ]] && stop_server "$server_pid"
done

# Every server runs for the rest, each measured alone while the others idle.
for name in "${names[@]}"; do
  [[ -n ${ok[$name]:-} ]] || continue
  server_command "$name"
  if ! start_server "$name" "${port[$name]}" "${cmd_env[@]}" -- "${cmd[@]}"; then
    unset "ok[$name]"
    continue
  fi
  pid_of[$name]="$server_pid"
done
[[ -n ${pid_of[nginx]:-} ]] && pid_of[nginx_tls]="${pid_of[nginx]}"

# TLS: nginx and orvane with the bench's certificate, orvane finding it in its store.
tls_note=""
if [[ " $cases " == *" tls "* && -n ${ok[orvane]:-} ]]; then
  orvane_env "https://127.0.0.1:${port[orvane_tls]}"
  (cd "$tmp/site" && export_all "${cmd_env[@]}" "XDG_DATA_HOME=$tmp/xdg" &&
    exec taskset -c "$server_cpus" "$orvane") >"$tmp/orvane_tls.log" 2>&1 &
  tls_pid=$!
  started+=("$tls_pid")
  tls_up=0
  for _ in $(seq 50); do
    [[ -d /proc/$tls_pid ]] || break
    if curl -skf -o /dev/null --tlsv1.2 "https://127.0.0.1:${port[orvane_tls]}/page.html" 2>/dev/null; then tls_up=1; break; fi
    sleep 0.1
  done
  if ((tls_up)); then
    pid_of[orvane_tls]="$tls_pid"
  else
    stop_server "$tls_pid"
    tls_note="orvane did not answer over TLS (its start: $(head -c 160 "$tmp/orvane_tls.log" | tr '\n' ' ')); the TLS round ran for nginx alone"
  fi
fi
# The cipher each TLS server settles on with the default offer of the TLS library's client, which
# is wrk's too.
tls_seen=""
if [[ " $cases " == *" tls "* ]]; then
  for name in orvane nginx; do
    [[ -n ${pid_of[${name}_tls]:-} ]] || continue
    seen="$(taskset -c "$wrk_cpus" openssl s_client -tls1_2 -connect "127.0.0.1:${port[${name}_tls]}" </dev/null 2>/dev/null |
      awk '$1 == "Cipher" && $2 == ":" {print $3}' || true)"
    tls_seen+="${tls_seen:+, }$name ${seen:-none}"
    seen_ciphers[$name]="${seen:-none}"
  done
  if [[ -n ${seen_ciphers[orvane]:-} && -n ${seen_ciphers[nginx]:-} && ${seen_ciphers[orvane]} != "${seen_ciphers[nginx]}" ]]; then
    say "the TLS servers negotiate different ciphers: $tls_seen"
  fi
fi

for ((r = 1; r <= rounds; r++)); do
  say "round $r of $rounds (load average $(load_average))"
  for what in $cases; do
    for name in "${names[@]}"; do
      target="$name" scheme=http
      if [[ $what == tls ]]; then
        [[ $name == orvane || $name == nginx ]] || continue
        target="${name}_tls" scheme=https
      fi
      pid="${pid_of[$target]:-}"
      [[ -n $pid ]] || continue
      base="$scheme://127.0.0.1:${port[$target]}"
      ((r == 1 && warmup > 0)) && run_case "$what" "$pid" "$base" "$warmup"
      run_case "$what" "$pid" "$base" "$duration"
      for figure in rps p50 p99 cpu client gbps; do
        var="r_$figure"
        vals[$what,$name,$figure]+="${!var} "
      done
    done
  done
done

# The census, once per server. A peer is fair when it opens the file for (nearly) every request
# it answers; one that was not measured counts as fair.
if [[ $census != 0 ]]; then
  for name in "${names[@]}"; do
    pid="${pid_of[$name]:-}"
    [[ -n $pid ]] || continue
    say "$name: syscall census"
    run_census "$name" "$pid" "${port[$name]}"
    if [[ -n $census_row ]]; then
      census_of[$name]="$census_row"
      read -r _ opens _ <<<"$census_row"
      fair[$name]="$(awk -v o="$opens" 'BEGIN { print (o + 0 >= 0.95) ? "yes" : "no" }')"
    else
      census_fail[$name]="$census_why"
      say "  not measured: $census_why"
    fi
  done
fi

for name in "${names[@]}"; do
  pid="${pid_of[$name]:-}"
  [[ -n $pid ]] || continue
  say "$name: $idle idle connections"
  measure_idle "$name" "$pid" "${port[$name]}"
  idle_b[$name]="$idle_bytes"
  idle_n[$name]="$idle_note"
done
load_end="$(load_average)"

# ---- report ------------------------------------------------------------------------------

med() { median ${vals[$1,$2,$3]:-}; }  # case server figure
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
# Fair by the census, or not measured by it.
is_fair() { [[ ${fair[$1]:-yes} == yes ]]; }
# The best peer's figure: the highest (for "max") or lowest (for "min") median among the peers,
# or among the fair ones.
best_peer() {  # case figure max|min [fair]
  local name value best="-" best_name="-"
  for name in "${peers[@]}"; do
    [[ ${4:-} == fair ]] && ! is_fair "$name" && continue
    value="$(med "$1" "$name" "$2")"
    [[ $value == - ]] && continue
    if [[ $best == - ]] || awk -v v="$value" -v b="$best" -v w="$3" 'BEGIN { exit !((w == "max") ? v > b : v < b) }'; then
      best="$value" best_name="$name"
    fi
  done
  echo "$best $best_name"
}
verdict() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {
  if (v == "-" || v == "" || g == "-" || g == "") { print "-"; exit }
  ok = (op == ">=") ? (v + 0 >= g + 0) : (v + 0 <= g + 0); print ok ? "met" : "MISSED" }'; }
# A server's name in the tables, marked when the census found it opening its files less often
# than it answers.
label() { if is_fair "$1"; then echo "$1"; else echo "$1*"; fi; }
unfair_note="* opens its files less than once per request (census)"

declare -A title=([page1]="1 KiB page, 1 connection" [page64]="1 KiB page, 64 connections"
  [page256]="1 KiB page, 256 connections" [root]="/ (default document), 64 connections"
  [image]="100 KiB image, 64 connections" [notmod]="304 revalidation (If-Modified-Since), 64 connections"
  [range]="range of the image (4,000 bytes), 64 connections"
  [large]="50 MiB file, $large_connections connection(s), 1 MiB client buffer"
  [tls]="1 KiB page over TLS 1.2, 64 connections; negotiated cipher: ${tls_seen:-not checked}"
  [missing64]="404 for a missing file, 64 connections" [missing256]="404 for a missing file, 256 connections")

echo
echo "Servers on CPUs $server_cpus, load generators on CPUs $wrk_cpus; medians of $rounds rounds of ${duration}s"
echo "load average: $load_start at the start, $load_end at the end"

echo
fair_peers="" counted="" measured=0
if [[ $census == 0 ]]; then
  echo "syscall census: not run (CENSUS=0); every peer counts as fair"
else
  echo "syscall census: calls per answered request, 2 s of the 1 KiB page at 64 connections under strace -f -c"
  printf '  %-9s %9s %7s %7s %7s %7s %7s %10s %7s  %s\n' server requests opens stats reads writes closes epoll_wait other fair
  for name in "${names[@]}"; do
    if [[ -n ${census_of[$name]:-} ]]; then
      read -ra row <<<"${census_of[$name]}"
      printf '  %-9s %9s %7s %7s %7s %7s %7s %10s %7s  %s\n' "$name" "${row[@]}" "${fair[$name]}"
    elif [[ -n ${census_fail[$name]:-} ]]; then
      printf '  %-9s not measured (%s)\n' "$name" "${census_fail[$name]}"
    fi
  done
  for name in "${peers[@]}"; do
    [[ ${fair[$name]:-} == yes ]] && fair_peers+=" $name"
    [[ -n ${fair[$name]:-} ]] && measured=1
    [[ -n ${census_fail[$name]:-} ]] && counted+=" $name"
  done
  ((measured)) && echo "  fair peers (at least 0.95 opens per answered request):${fair_peers:- none}"
  [[ -n $counted ]] && echo "  not measured, so counted as fair:$counted"
  echo "  opens: open, openat, openat2; stats: stat, lstat, fstat, newfstatat, statx; reads: read, readv,"
  echo "  recvfrom, recvmsg, pread64, preadv, preadv2; writes: write, writev, sendto, sendmsg, sendfile"
fi

for what in $cases; do
  echo
  echo "${title[$what]:-$what}"
  if [[ $what == large ]]; then
    printf '  %-9s %9s %10s %12s %12s %8s\n' server "GB/s" "requests/s" "CPU us/req" "client us/req" "vs best"
  else
    printf '  %-9s %11s %9s %9s %11s %12s %8s %8s\n' server "requests/s" "p50 us" "p99 us" "CPU us/req" "client us/req" \
      "rps/best" "CPU/best"
  fi
  read -r best_rps _ <<<"$(best_peer "$what" rps max)"
  read -r best_cpu _ <<<"$(best_peer "$what" cpu min)"
  read -r best_gbps _ <<<"$(best_peer "$what" gbps max)"
  marked=0
  for name in "${names[@]}"; do
    [[ -n ${vals[$what,$name,rps]:-} ]] || continue
    is_fair "$name" || marked=1
    if [[ $what == large ]]; then
      printf '  %-9s %9s %10s %12s %12s %8s\n' "$(label "$name")" "$(med "$what" "$name" gbps)" "$(med "$what" "$name" rps)" \
        "$(med "$what" "$name" cpu)" "$(med "$what" "$name" client)" "$(ratio "$(med "$what" "$name" gbps)" "$best_gbps")"
    else
      printf '  %-9s %11s %9s %9s %11s %12s %8s %8s\n' "$(label "$name")" "$(med "$what" "$name" rps)" "$(med "$what" "$name" p50)" \
        "$(med "$what" "$name" p99)" "$(med "$what" "$name" cpu)" "$(med "$what" "$name" client)" \
        "$(ratio "$(med "$what" "$name" rps)" "$best_rps")" "$(ratio "$(med "$what" "$name" cpu)" "$best_cpu")"
    fi
  done
  ((marked)) && echo "  $unfair_note"
  [[ $what == tls && -n $tls_note ]] && echo "  note: $tls_note"
done

echo
echo "$idle idle keep-alive connections: resident memory per connection"
for name in "${names[@]}"; do
  [[ -n ${idle_b[$name]:-} ]] || { printf '  %-9s %12s\n' "$name" "not run"; continue; }
  printf '  %-9s %8s bytes   (%s)\n' "$name" "${idle_b[$name]}" "${idle_n[$name]}"
done

echo
echo "spawn to first answer (median of $starts)"
for name in "${names[@]}"; do
  [[ -n ${first_list[$name]:-} ]] || { printf '  %-9s %12s\n' "$name" "not run"; continue; }
  printf '  %-9s %8s us   (%s)\n' "$name" "$(median ${first_list[$name]})" "${first_list[$name]% }"
done
[[ -n ${first_list[bare]:-} ]] &&
  printf '  %-9s %8s us   (%s; a server that does nothing but answer: the floor here)\n' "bare" \
    "$(median ${first_list[bare]})" "${first_list[bare]% }"

# The goals, each a ratio against a peer of this run; "the best fair peer" is the best among the
# peers that the census found opening their file for every request.
if [[ -n ${ok[orvane]:-} ]]; then
  echo
  echo "goals"
  # Peers that the census did not measure count as fair, and the lines say so.
  fair_caveat=""
  if [[ $census == 0 ]] || ((!measured)); then
    fair_caveat="; no census: every peer counts as fair"
  elif [[ -n $counted ]]; then
    fair_caveat="; counted without census:$counted"
  fi
  best_fair() {  # case figure max|min; sets best and best_name
    read -r best best_name <<<"$(best_peer "$1" "$2" "$3" fair)"
    [[ $best_name == - ]] && best_name=none
    best_name+="$fair_caveat"
  }
  goal_text=() goal_value=() goal_target=() goal_op=()
  goal() {  # text value target op
    goal_text+=("$1") goal_value+=("$2") goal_target+=("$3") goal_op+=("$4")
  }
  h2o_cpu="$(med page64 h2o cpu)"
  goal "CPU per 1 KiB request (64 connections) <= 1.0x h2o's" "$(med page64 orvane cpu)" "$h2o_cpu" "<="
  best_fair page64 cpu min
  goal "CPU per 1 KiB request (64 connections) <= 1.0x the best fair peer's ($best_name)" \
    "$(med page64 orvane cpu)" "$best" "<="
  for what in page64 page256 image; do
    best_fair "$what" rps max
    goal "requests/s, ${title[$what]} >= 1.0x the best fair peer's ($best_name)" \
      "$(med "$what" orvane rps)" "$best" ">="
  done
  goal "50 MiB file GB/s >= 1.0x h2o's" "$(med large orvane gbps)" "$(med large h2o gbps)" ">="
  goal "TLS requests/s >= nginx's" "$(med tls orvane rps)" "$(med tls nginx rps)" ">="
  goal "memory per idle connection <= 0.9x h2o's (bytes)" "${idle_b[orvane]:-}" \
    "$(awk -v b="${idle_b[h2o]:-}" 'BEGIN { if (b + 0 > 0) printf "%d", b * 0.9; else print "-" }')" "<="
  goal "spawn to first answer <= 0.5x lighttpd's (us)" "$(median ${first_list[orvane]:-})" \
    "$(awk -v b="$(median ${first_list[lighttpd]:-})" 'BEGIN { if (b + 0 > 0) printf "%d", b * 0.5; else print "-" }')" "<="
  best_fair page64 p99 min
  goal "p99 latency, 64 connections <= 1.2x the best fair peer's ($best_name) (us)" "$(med page64 orvane p99)" \
    "$(awk -v b="$best" 'BEGIN { if (b + 0 > 0) printf "%.1f", b * 1.2; else print "-" }')" "<="
  width=62
  for text in "${goal_text[@]}"; do ((${#text} > width)) && width=${#text}; done
  printf '  %-*s %10s %10s\n' "$width" "" orvane target
  for i in "${!goal_text[@]}"; do
    printf '  %-*s %10s %10s  %s\n' "$width" "${goal_text[$i]}" "${goal_value[$i]}" "${goal_target[$i]}" \
      "$(verdict "${goal_value[$i]}" "${goal_target[$i]}" "${goal_op[$i]}")"
  done
fi
exit 0
