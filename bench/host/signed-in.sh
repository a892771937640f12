# Shared set-up of the benchmarks that measure the signed-in host in the global room; sourced.
#
#   source "$here/host/signed-in.sh"
#   bench_enter "$@"          # own bus and display, the stand-in on 47443, a fresh HOME, a keyring
#   bench_open_global_room    # the host started, signed in by the link, the global room open
#   bench_sign_in             # the running host signed in by the link (or already signed in)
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
  bench_sign_in || exit 1
  sleep 3
  xdotool mousemove --window "$win" $((width / 2)) 84 click 1   # the first row: 전체 채팅
  sleep 5
}

# Signs the running host in by a second start with a fresh ticket's link, unless a token is stored
# already (a host started again). On failure it says which step failed, from the second start's
# exit and output and from what the stand-in saw: the link hand-off, the ticket exchange or the
# token save.
bench_sign_in() {
  has_token && return 0
  local ticket rc started log=$OUT/second-start.log
  ticket=$(new_ticket)
  [ -n "$ticket" ] || { echo "the host did not sign in: the stand-in gave no ticket"; return 1; }
  curl -s "$CONTROL/control/state" >"$WORK/sign-in-before.json"
  started=$(date +%s%N)
  # A second start waits up to 15 s for a running host that is slow to take the hand-off; the
  # limit here is well above that, so a slow hand-off is not taken for a failed one.
  timeout 60 "$HOST_BIN" "sorvanehold://login?ticket=$ticket" >"$log" 2>&1
  rc=$?
  echo "second start: exit $rc after $((($(date +%s%N) - started) / 1000000)) ms" >>"$log"
  if [ "$rc" -eq 124 ]; then
    echo "the host did not sign in: the link hand-off: the second start did not end within 60 s"
    return 1
  elif [ "$rc" -ne 0 ]; then
    echo "the host did not sign in: the link hand-off: the second start ended with $rc: $(head -c 300 "$log" | tr '\n' ' ')"
    return 1
  fi
  host_alive || { echo "the host did not sign in: the host ended (see $OUT/host.log)"; return 1; }
  wait_until 20 has_token && return 0
  curl -s "$CONTROL/control/state" >"$WORK/sign-in-after.json"
  printf 'the host did not sign in: %s\n' "$(python3 - "$WORK/sign-in-before.json" "$WORK/sign-in-after.json" "$ticket" <<'PY'
import json, sys
before, after = (json.load(open(p)) for p in sys.argv[1:3])
exchange = "/api/auth/desktop/exchange"
asked = after["request_counts"].get(exchange, 0) - before["request_counts"].get(exchange, 0)
used = next((t["used"] for t in after["tickets"] if t["ticket"] == sys.argv[3]), None)
issued = len(after["tokens"]) - len(before["tokens"])
if asked == 0:
    print("the link hand-off: the second start ended well, but the host never asked to exchange the ticket")
elif not used or issued == 0:
    print(f"the ticket exchange: {asked} request(s), the ticket {'used' if used else 'not used'}, no token issued")
elif asked > 1:
    print(f"the ticket exchange: {asked} requests for one ticket, {issued} token(s) issued, none stored")
else:
    print("the token save: the ticket was exchanged for a token, but none is in the Secret Service after 20 s")
PY
)"
  echo "  the Secret Service on the bus: $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>&1 | grep -q 'boolean true' && echo owned || echo not owned);" \
    "the host's log: $(tail -n 5 "$OUT/host.log" | tr '\n' ' ')"
  return 1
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
