#!/usr/bin/env bash
# Web HUD on several cores: requests per second, p99 latency and listen-queue
# overflows beside nginx with as many workers on the same cores.
#
# For each server core count, the HUD is pinned (taskset) to that many cores
# (it starts a worker per core it may use), nginx gets one worker per core
# with worker_cpu_affinity on the same cores and the same listen backlog
# (128), and wrk runs on other cores with a thread per load core, one request
# per connection (Connection: close). Rounds alternate the servers (the order
# rotates each round); the table shows medians over the rounds. Overflows are
# TcpExt ListenOverflows from /proc/net/netstat around each run. As root the
# whole run moves into a network namespace of its own (unshare --net, with
# its own loopback), so that the counters see only this benchmark's traffic.
# A second program (OTHER=path), e.g. an older build, joins the same rounds.
#
#   bench/hud_scaling.sh [path/to/tessaly-flow]
#   CORES="1 2 4 8" ROUNDS=5 DURATION=4 OTHER=old/tessaly-flow bench/hud_scaling.sh build/tessaly-flow
#   CORES=4 LOAD_CORES=5 CONNECTIONS=256 ENDPOINTS="POST /api/run" bench/hud_scaling.sh
#
# SERVER_FIRST (default 0) is the first server core; the load cores follow
# the server's unless LOAD_FIRST says where they start. Needs wrk, nginx,
# curl and taskset; traffic goes to 127.0.0.1 only, each run is bounded by
# DURATION.
set -euo pipefail

program=${1:-build/tessaly-flow}
if [[ -z "${HUD_SCALING_NETNS:-}" && $(id -u) == 0 ]] && command -v unshare >/dev/null &&
  unshare --net true 2>/dev/null; then
  export HUD_SCALING_NETNS=1
  exec unshare --net -- bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

read -r -a core_counts <<<"${CORES:-1 2 4 8}"
rounds=${ROUNDS:-5}
duration=${DURATION:-4}
connections=${CONNECTIONS:-256}
server_first=${SERVER_FIRST:-0}
other=${OTHER:-}
run_body='{"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500}}'
IFS=';' read -r -a endpoints <<<"${ENDPOINTS:-POST /api/run;GET /api/status}"

for tool in wrk nginx taskset curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install wrk nginx-light)" >&2; exit 1; }
done
[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
[[ -z "$other" || -x "$other" ]] || { echo "no program at $other" >&2; exit 1; }

work=$(mktemp -d)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

listen_overflows() {
  awk '/^TcpExt:/ { if (!names) { for (i = 2; i <= NF; i++) if ($i == "ListenOverflows") at = i; names = 1 }
                    else print $at }' /proc/net/netstat
}

# Cores first..first+count-1 as a taskset list.
core_list() { echo "$1-$(( $1 + $2 - 1 ))"; }

wait_for() {  # url log
  for _ in $(seq 100); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "no server at $1:" >&2
  cat "$2" >&2
  exit 1
}

start_hud() {  # program cores log; sets started_port
  started_port=$(free_port)
  taskset -c "$2" "$1" ui -p "$started_port" >"$3" 2>&1 &
  started+=("$!")
  wait_for "http://127.0.0.1:$started_port/api/status" "$3"
  # The history full from the start, as it is after the first runs.
  for _ in $(seq 100); do
    curl -s -o /dev/null -X POST -H 'Content-Type: application/json' --data "$run_body" \
      "http://127.0.0.1:$started_port/api/run"
  done
}

body_size() {  # method path port
  if [[ $1 == POST ]]; then
    curl -s -o /dev/null -w '%{size_download}' -X POST -H 'Content-Type: application/json' \
      --data "$run_body" "http://127.0.0.1:$3$2"
  else
    curl -s -o /dev/null -w '%{size_download}' "http://127.0.0.1:$3$2"
  fi
}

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

start_nginx() {  # first count hud_port; sets started_port
  local first=$1 count=$2 masks="" core endpoint method path
  for (( core = first; core < first + count; core++ )); do
    masks+=" 1$(printf '%*s' "$core" '' | tr ' ' 0)"
  done
  started_port=$(free_port)
  local dir="$work/nginx-$count"
  mkdir -p "$dir/body"
  {
    echo "worker_processes $count;"
    echo "worker_cpu_affinity$masks;"
    echo "pid $dir/nginx.pid;"
    echo "error_log $dir/error.log;"
    echo "events { worker_connections 4096; }"
    echo "http {"
    echo "  access_log off;"
    echo "  keepalive_timeout 0;"
    echo "  client_body_temp_path $dir/body;"
    echo "  server {"
    echo "    listen 127.0.0.1:$started_port backlog=128;"
    for endpoint in "${endpoints[@]}"; do
      read -r method path <<<"$endpoint"
      echo "    location = $path { default_type application/json; $(return_body "$(body_size "$method" "$path" "$3")") }"
    done
    echo "  }"
    echo "}"
  } >"$dir/nginx.conf"
  taskset -c "$(core_list "$first" "$count")" nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' \
    2>"$dir/nginx.log" &
  started+=("$!")
  wait_for "http://127.0.0.1:$started_port/api/status" "$dir/error.log"
}

stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  started=()
}

cat >"$work/post.lua" <<EOF
wrk.method = "POST"
wrk.body = '$run_body'
wrk.headers["Content-Type"] = "application/json"
EOF

# wrk's latency in milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0;
    else if (v ~ /s$/) print v * 1000; else print v }'
}

# One run; prints "requests_per_second p99_ms overflows socket_errors".
measure() {  # port method path load_cores load_threads
  local script=() output before after rps p99 errors
  [[ $2 == POST ]] && script=(-s "$work/post.lua")
  before=$(listen_overflows)
  output=$(taskset -c "$4" wrk --latency -t"$5" -c"$connections" -d"${duration}s" \
             -H 'Connection: close' "${script[@]}" "http://127.0.0.1:$1$3")
  after=$(listen_overflows)
  rps=$(awk '/^Requests\/sec/ { print $2 }' <<<"$output")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$output")")
  errors=$(awk '/Socket errors/ { gsub(",", ""); print $4 + $6 + $8 + $10 }' <<<"$output")
  echo "$rps $p99 $(( after - before )) ${errors:-0}"
}

results="$work/results"
: >"$results"
for count in "${core_counts[@]}"; do
  load_count=${LOAD_CORES:-$(( count + 1 < 8 ? count + 1 : 8 ))}
  load_first=${LOAD_FIRST:-$(( server_first + count ))}
  if (( load_first + load_count > $(nproc) )); then
    load_count=$(( $(nproc) - load_first ))
  fi
  (( load_count > 0 )) || { echo "no cores left for the load beside $count server cores" >&2; continue; }
  server_cores=$(core_list "$server_first" "$count")
  load_cores=$(core_list "$load_first" "$load_count")
  echo "== $count server cores ($server_cores), load on $load_cores, $connections connections" >&2

  declare -A ports=()
  start_hud "$program" "$server_cores" "$work/hud-$count.log"
  ports[hud]=$started_port
  servers=(hud nginx)
  if [[ -n "$other" ]]; then
    start_hud "$other" "$server_cores" "$work/other-$count.log"
    ports[other]=$started_port
    servers+=(other)
  fi
  start_nginx "$server_first" "$count" "${ports[hud]}"
  ports[nginx]=$started_port

  for round in $(seq "$rounds"); do
    for endpoint in "${endpoints[@]}"; do
      read -r method path <<<"$endpoint"
      for i in "${!servers[@]}"; do
        server=${servers[(i + round) % ${#servers[@]}]}
        read -r rps p99 overflows errors < <(measure "${ports[$server]}" "$method" "$path" \
                                                     "$load_cores" "$load_count")
        echo "$count $server $method $path $round $rps $p99 $overflows $errors" >>"$results"
        printf 'cores %s round %s  %-5s %-4s %-12s %9s req/s  p99 %8s ms  overflows %5s  errors %s\n' \
          "$count" "$round" "$server" "$method" "$path" "$rps" "$p99" "$overflows" "$errors" >&2
      done
    done
  done
  stop_started
  unset ports
done

echo
echo "Medians of $rounds alternating rounds, ${duration} s each, $connections connections, Connection: close"
echo "(overflows: ListenOverflows per run; x nginx: ratio of the medians)"
header_other=""
[[ -n "$other" ]] && header_other=$(printf ' %10s %8s %6s' "other r/s" "p99" "ovf")
printf '%-5s %-16s %10s %8s %6s %10s %8s %6s%s %8s %8s\n' cores endpoint "hud r/s" "p99 ms" ovf \
  "nginx r/s" "p99 ms" ovf "$header_other" "r/s x" "p99 x"
for count in "${core_counts[@]}"; do
  for endpoint in "${endpoints[@]}"; do
    read -r method path <<<"$endpoint"
    awk -v c="$count" -v m="$method" -v p="$path" -v has_other="${other:+1}" '
      function median(values, n,   i, j, t) {
        if (n == 0) return 0
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
      }
      $1 == c && $3 == m && $4 == p {
        k = $2; n[k]++; rps[k, n[k]] = $6; p99[k, n[k]] = $7; ovf[k, n[k]] = $8
      }
      END {
        if (!n["hud"]) exit
        for (s in n) {
          delete a; delete b; delete o
          for (i = 1; i <= n[s]; i++) { a[i] = rps[s, i]; b[i] = p99[s, i]; o[i] = ovf[s, i] }
          mr[s] = median(a, n[s]); mp[s] = median(b, n[s]); mo[s] = median(o, n[s])
        }
        printf "%-5s %-16s %10.0f %8.2f %6d %10.0f %8.2f %6d", c, m " " p, mr["hud"], mp["hud"], mo["hud"],
               mr["nginx"], mp["nginx"], mo["nginx"]
        if (has_other) printf " %10.0f %8.2f %6d", mr["other"], mp["other"], mo["other"]
        printf " %8.2f %8.2f\n", mr["nginx"] ? mr["hud"] / mr["nginx"] : 0, mp["nginx"] ? mp["hud"] / mp["nginx"] : 0
      }' "$results"
  done
done
