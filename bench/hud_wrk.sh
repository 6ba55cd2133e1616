#!/usr/bin/env bash
# Web HUD load benchmark: server CPU time per request, side by side with the
# floor server (bench/hud_floor.cpp) and nginx.
#
# wrk opens a new connection per request (Connection: close) with 8 and 64
# connections against every route: GET /api/status, /api/workflows,
# /api/recipes, /api/history, POST /api/run and POST /webhook/....
# The server under test runs on core 0 and wrk on core 1, so requests per
# second mostly show wrk's own limit; what tells the servers apart is the CPU
# time each spends per request (utime+stime from /proc before and after a
# run, divided by the requests served). The floor (accept, read the request,
# write a fixed reply of the HUD's reply size, close) and nginx (one worker,
# keepalive_timeout 0, `return 200` with a body of the same size) are the
# references, measured in the same rounds, interleaved. A second program
# (OTHER=path), e.g. an older build, joins the same rounds.
#
#   bench/hud_wrk.sh [path/to/tessaly-flow]
#   ROUNDS=5 DURATION=5 bench/hud_wrk.sh build/tessaly-flow
#   CONNECTIONS="64" ENDPOINTS="GET /api/status;POST /api/run" bench/hud_wrk.sh
#
# Needs the Debian packages wrk and nginx (nginx-light serves) and at least
# two cores. Traffic goes to 127.0.0.1 only; every run is bounded by DURATION.
set -euo pipefail

program=${1:-build/tessaly-flow}
rounds=${ROUNDS:-5}
duration=${DURATION:-5}
server_core=${SERVER_CORE:-0}
client_core=${CLIENT_CORE:-1}
run_body='{"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}}'
floor=${FLOOR:-$(dirname "$program")/bench/hud_floor}
other=${OTHER:-}
IFS=';' read -r -a endpoints <<<"${ENDPOINTS:-GET /api/status;GET /api/workflows;GET /api/recipes;GET /api/history;POST /api/run;POST /webhook/recipe_kb1_corvane}"
read -r -a connection_counts <<<"${CONNECTIONS:-8 64}"

[[ -x "$floor" ]] || { echo "no floor server at $floor (build the benchmarks, or set FLOOR)" >&2; exit 1; }
for tool in wrk nginx taskset curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install wrk nginx-light)" >&2; exit 1; }
done
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
(( $(nproc) >= 2 )) || { echo "needs two cores: one for the server, one for wrk" >&2; exit 1; }

work=$(mktemp -d)
hud_pid=""
nginx_pid=""
floor_pid=""
other_pid=""
cleanup() {
  [[ -n "$hud_pid" ]] && kill "$hud_pid" 2>/dev/null || true
  [[ -n "$floor_pid" ]] && kill "$floor_pid" 2>/dev/null || true
  [[ -n "$other_pid" ]] && kill "$other_pid" 2>/dev/null || true
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# utime + stime in clock ticks of a process and all its threads (and, for
# nginx's master, of its worker).
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do
    total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") ))
  done
  echo "$total"
}

peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# --- The HUD (and the other build, if any)
start_hud() {  # program log; sets started_pid and started_port
  started_port=$(free_port)
  taskset -c "$server_core" "$1" ui -p "$started_port" >"$2" 2>&1 &
  started_pid=$!
  for _ in $(seq 100); do
    grep -q "Web HUD active" "$2" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "Web HUD active" "$2" || { echo "the HUD did not start:" >&2; cat "$2" >&2; exit 1; }
  # A full history from the start, as it is once the run routes have been
  # measured, so that /api/history's reply (and the references') has its
  # steady size.
  for _ in $(seq 100); do
    curl -s -o /dev/null -X POST -H 'Content-Type: application/json' --data "$run_body" \
      "http://127.0.0.1:$started_port/api/run"
  done
}
start_hud "$program" "$work/hud.log"
hud_pid=$started_pid hud_port=$started_port
hud_pids=("$hud_pid")
servers=(hud floor nginx)
if [[ -n "$other" ]]; then
  start_hud "$other" "$work/other.log"
  other_pid=$started_pid other_port=$started_port
  servers+=(other)
fi

# --- nginx, answering each path with a body as long as the HUD's reply
reply_size() {  # what method path; what: size_download (the body) or the whole reply
  local what=$1 format='%{size_download}'
  [[ $what == whole ]] && format='%{size_header} %{size_download}'
  if [[ $2 == POST ]]; then
    curl -s -o /dev/null -w "$format" -X POST -H 'Content-Type: application/json' \
      --data "$run_body" "http://127.0.0.1:$hud_port$3"
  else
    curl -s -o /dev/null -w "$format" "http://127.0.0.1:$hud_port$3"
  fi
}
body_size() { reply_size body "$@"; }
# nginx reads at most 4 KiB per configuration token, so longer bodies are
# joined from pieces at request time.
return_body() {  # size
  local left=$1 piece=0 joined=""
  while (( left > 4000 )); do
    piece=$(( piece + 1 ))
    printf "set \$piece%d '%s'; " "$piece" "$(head -c 4000 /dev/zero | tr '\0' x)"
    joined+="\${piece$piece}"
    left=$(( left - 4000 ))
  done
  printf "return 200 \"%s%s\";" "$joined" "$(head -c "$left" /dev/zero | tr '\0' x)"
}
nginx_port=$(free_port)
{
  echo "worker_processes 1;"
  echo "pid $work/nginx.pid;"
  echo "error_log $work/nginx-error.log;"
  echo "events { worker_connections 4096; }"
  echo "http {"
  echo "  access_log off;"
  echo "  keepalive_timeout 0;"
  echo "  client_body_temp_path $work/nginx-body;"
  echo "  server {"
  echo "    listen 127.0.0.1:$nginx_port;"
  for endpoint in "${endpoints[@]}"; do
    read -r method path <<<"$endpoint"
    size=$(body_size "$method" "$path")
    echo "    location = $path { default_type application/json; $(return_body "$size") }"
  done
  echo "  }"
  echo "}"
} >"$work/nginx.conf"
mkdir -p "$work/nginx-body"
taskset -c "$server_core" nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx.log" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/api/status" && break
  sleep 0.1
done
curl -s -o /dev/null "http://127.0.0.1:$nginx_port/api/status" ||
  { echo "nginx did not start:" >&2; cat "$work/nginx.log" "$work/nginx-error.log" >&2; exit 1; }
nginx_pids=("$nginx_pid" $(pgrep -P "$nginx_pid"))

# --- The floor, answering each path with a reply (headers and body) as long as the HUD's
floor_routes=()
for endpoint in "${endpoints[@]}"; do
  read -r method path <<<"$endpoint"
  read -r header_bytes body_bytes <<<"$(reply_size whole "$method" "$path")"
  floor_routes+=("$path=$(( header_bytes + body_bytes ))")
done
floor_port=$(free_port)
taskset -c "$server_core" "$floor" "$floor_port" "${floor_routes[@]}" >"$work/floor.log" 2>&1 &
floor_pid=$!
for _ in $(seq 50); do
  grep -q listening "$work/floor.log" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/floor.log" || { echo "the floor did not start:" >&2; cat "$work/floor.log" >&2; exit 1; }

cat >"$work/post.lua" <<EOF
wrk.method = "POST"
wrk.body = '$run_body'
wrk.headers["Content-Type"] = "application/json"
EOF

# One wrk run; prints "requests cpu_ticks socket_errors non_2xx".
measure() {  # server method path connections
  local server=$1 method=$2 path=$3 connections=$4 port pids script=()
  case $server in
    hud) port=$hud_port; pids=("${hud_pids[@]}") ;;
    floor) port=$floor_port; pids=("$floor_pid") ;;
    other) port=$other_port; pids=("$other_pid") ;;
    *) port=$nginx_port; pids=("${nginx_pids[@]}") ;;
  esac
  [[ $method == POST ]] && script=(-s "$work/post.lua")
  local before after output requests errors non2xx
  before=$(cpu_ticks "${pids[@]}")
  output=$(taskset -c "$client_core" wrk -t1 -c"$connections" -d"${duration}s" -H 'Connection: close' \
             "${script[@]}" "http://127.0.0.1:$port$path")
  after=$(cpu_ticks "${pids[@]}")
  requests=$(awk '/requests in/ { print $1 }' <<<"$output")
  errors=$(awk '/Socket errors/ { gsub(",", ""); print $4 + $6 + $8 + $10 }' <<<"$output")
  non2xx=$(awk '/Non-2xx/ { print $5 }' <<<"$output")
  echo "$requests $(( after - before )) ${errors:-0} ${non2xx:-0}"
}

results="$work/results"
: >"$results"
hud_peak_64=0
for round in $(seq "$rounds"); do
  for endpoint in "${endpoints[@]}"; do
    read -r method path <<<"$endpoint"
    for connections in "${connection_counts[@]}"; do
      # Rotate which server goes first so none always meets a warm core.
      order=()
      for i in "${!servers[@]}"; do order+=("${servers[(i + round) % ${#servers[@]}]}"); done
      for server in "${order[@]}"; do
        read -r requests ticks errors non2xx < <(measure "$server" "$method" "$path" "$connections")
        echo "$round $server $method $path $connections $requests $ticks $errors $non2xx" >>"$results"
        printf 'round %s  %-5s %-4s %-13s c=%-3s %8s requests  %5s ticks  errors %s  non-2xx %s\n' \
          "$round" "$server" "$method" "$path" "$connections" "$requests" "$ticks" "$errors" "$non2xx" >&2
      done
      if (( connections == 64 )); then
        peak=$(peak_rss_kb "$hud_pid")
        (( peak > hud_peak_64 )) && hud_peak_64=$peak
      fi
    done
  done
done

ticks_per_second=$(getconf CLK_TCK)
echo
echo "Medians of $rounds interleaved rounds, ${duration} s each, Connection: close"
echo "(us/req: server CPU per request; x floor, x nginx: ratio of the medians; round: median of each"
echo " round's own ratio to the floor, which cancels slow drifts of the machine)"
printf '%-34s %4s %9s %9s %9s %9s %8s %8s %8s %8s %7s %8s\n' endpoint conns hud floor nginx other \
  "x floor" "round" "x nginx" "other/fl" errors non-2xx
for endpoint in "${endpoints[@]}"; do
  read -r method path <<<"$endpoint"
  for connections in "${connection_counts[@]}"; do
    awk -v m="$method" -v p="$path" -v c="$connections" -v hz="$ticks_per_second" '
      function median(values, n,   i, j, t) {
        if (n == 0) return 0
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
      }
      function ratio(a, b) { return b > 0 ? a / b : 0 }
      $3 == m && $4 == p && $5 == c {
        cpu = 1e6 * $7 / hz / $6
        if ($2 == "hud") { hc[++hn] = cpu; hround[$1] = cpu }
        else if ($2 == "floor") { fc[++fn] = cpu; fround[$1] = cpu }
        else if ($2 == "other") { oc[++on] = cpu }
        else { nc[++nn] = cpu }
        errors += $8; non2xx += $9
      }
      END {
        for (r in hround) if (r in fround) ratios[++rn] = hround[r] / fround[r]
        h = median(hc, hn); f = median(fc, fn); n = median(nc, nn); o = median(oc, on)
        printf "%-34s %4d %9.2f %9.2f %9.2f %9.2f %8.2f %8.2f %8.2f %8.2f %7d %8d\n", m " " p, c, h, f, n, o,
               ratio(h, f), median(ratios, rn), ratio(h, n), ratio(o, f), errors, non2xx
      }' "$results"
  done
done
echo
echo "HUD peak resident memory (VmHWM) under the 64-connection load: $(( hud_peak_64 / 1024 )).$(( (hud_peak_64 % 1024) * 10 / 1024 )) MiB (${hud_peak_64} KiB)"
