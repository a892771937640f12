# Shared set-up of the benchmarks that measure the signed-in host in the global room; sourced.
#
#   source "$here/host/signed-in.sh"
#   bench_enter "$@"          # own bus and display, the stand-in on 47443, a fresh HOME, a keyring
#   bench_open_global_room    # the host started, signed in by the link, the global room open
#
# QB_BENCH_PORT: the port of a host built for another one (default 47443).
# Leaves: $CONTROL (the stand-in's control address), $host_pid, $win, $width, $height.
top=$(dirname "$here")
if [ "${QB_HOST_E2E_INNER:-}" != 1 ]; then
  # lib.sh wants the stand-in's addresses before it enters its session; they are known once it runs.
  export QB_STANDIN_CONTROL=pending QB_STANDIN_API=https://localhost:${QB_BENCH_PORT:-47443}/api
fi
source "$top/e2e/host/lib.sh"

bench_enter() {
  qb_enter_session "$@"
  # The stand-in first, while HOME is still the user's (it finds the local test authority there).
  local ready
  ready=$(mktemp)
  node "$top/standin/main.mjs" --port "${QB_BENCH_PORT:-47443}" >"$ready" 2>/dev/null &
  standin=$!
  for _ in $(seq 100); do grep -q '^{' "$ready" && break; sleep 0.1; done
  CONTROL_URL=$(head -n 1 "$ready" | python3 -c 'import json,sys; print(json.load(sys.stdin)["control"])' 2>/dev/null)
  rm -f "$ready"
  [ -n "$CONTROL_URL" ] || { echo "the stand-in did not start on ${QB_BENCH_PORT:-47443} (run under flock /tmp/qb-47443.lock)"; kill "$standin" 2>/dev/null; exit 1; }
  export QB_STANDIN_CONTROL=$CONTROL_URL
  qb_prepare
  trap 'cleanup; kill "$standin" 2>/dev/null' EXIT
}

bench_open_global_room() {
  start_host
  wait_until 20 window_id >/dev/null || { echo "no host window"; exit 1; }
  win=$(window_id)
  wait_until 10 is_viewable "$win"
  read -r width height < <(window_geometry "$win" | sed -E 's/^([0-9]+)x([0-9]+).*/\1 \2/')
  timeout 15 "$HOST_BIN" "sorvanehold://login?ticket=$(new_ticket)" >/dev/null 2>&1
  wait_until 20 has_token || { echo "the host did not sign in"; exit 1; }
  sleep 3
  xdotool mousemove --window "$win" $((width / 2)) 84 click 1   # the first row: 전체 채팅
  sleep 5
}

# Resident and proportional set in KiB of a process and all its descendants: "RSS PSS".
tree_memory() {
  local rss=0 pss=0 p
  for p in $(tree_pids "$1"); do
    rss=$((rss + $(awk '/^Rss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    pss=$((pss + $(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$rss $pss"
}

tree_pids() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do tree_pids "$child"; done
}

# CPU ms (user + system) of a process and all its descendants.
tree_cpu_ms() {
  local total=0 p ticks
  ticks=$(getconf CLK_TCK)
  for p in $(tree_pids "$1"); do
    total=$((total + $(awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo $((total * 1000 / ticks))
}
