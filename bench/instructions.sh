#!/usr/bin/env bash
# Orvane's instructions per request under callgrind, the figure that holds on a busy machine:
# for each case, two runs of orvane under valgrind, one answering FEW requests and one MANY on
# one keep-alive connection; the difference of their totals divided by MANY - FEW leaves out
# what the start and the stop cost.
#
#   bench/instructions.sh [path/to/orvane]
#
# Settings (environment): ORVANE (default build/orvane), FEW (2000), MANY (12000), PORT (18990,
# and the next ones, one per case), CASES ("page root image notmod range missing").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
orvane="${1:-${ORVANE:-$root/build/orvane}}"
[[ -x $orvane ]] || { echo "instructions.sh: $orvane not found" >&2; exit 1; }
orvane="$(realpath "$orvane")"
few="${FEW:-2000}"
many="${MANY:-12000}"
port="${PORT:-18990}"
cases="${CASES:-page root image notmod range missing}"
command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is needed" >&2; exit 1; }

tmp="$(mktemp -d /tmp/orvane-instructions.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -pthread -o "$tmp/fetch_client" "$here/fetch_client.cpp"
mkdir -p "$tmp/bin" "$tmp/site/plix"
for tool in xdg-open open; do printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/$tool"; chmod 755 "$tmp/bin/$tool"; done
head -c 1024 /dev/zero | tr '\0' 'p' >"$tmp/site/plix/page.html"
head -c 1024 /dev/zero | tr '\0' 'i' >"$tmp/site/plix/index.html"
head -c $((100 * 1024)) /dev/urandom >"$tmp/site/plix/image.png"
touch -d "2024-01-01 00:00:00 UTC" "$tmp/site/plix"/*

# Total instructions of one run that answers $3 requests; $1 port, $2 path, then headers.
total() {
  local at="$1" path="$2" count="$3"
  shift 3
  local headers=()
  for header in "$@"; do headers+=(--header "$header"); done
  (cd "$tmp/site" && exec env "PATH=$tmp/bin:$PATH" "ASPNETCORE_URLS=http://127.0.0.1:$at" \
    ASPNETCORE_SUPPRESSSTATUSMESSAGES=true valgrind --tool=callgrind --callgrind-out-file="$tmp/out.$at.$count" \
    "$orvane") >/dev/null 2>"$tmp/valgrind.$at.$count" &
  local pid=$!
  for _ in $(seq 300); do "$tmp/fetch_client" --port "$at" --path "$path" --requests 1 >/dev/null 2>&1 && break; sleep 0.1; done
  "$tmp/fetch_client" --port "$at" --path "$path" --requests "$((count - 1))" "${headers[@]}" >/dev/null
  kill -INT "$pid"
  wait "$pid" || true
  awk '/^summary:/ {print $2}' "$tmp/out.$at.$count"
}

printf '%-8s %14s\n' case "instructions/request"
for what in $cases; do
  path=/page.html headers=()
  case $what in
    root) path=/ ;;
    image) path=/image.png ;;
    notmod) headers=("If-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT") ;;
    range) path=/image.png headers=("Range: bytes=1000-4999") ;;
    missing) path=/missing-file ;;
  esac
  a="$(total "$port" "$path" "$few" "${headers[@]}")"
  b="$(total "$((port + 1))" "$path" "$many" "${headers[@]}")"
  port=$((port + 2))
  printf '%-8s %14s\n' "$what" "$(((b - a) / (many - few)))"
done
