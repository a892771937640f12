# Shared set-up of the host end-to-end scripts; sourced, never run.
#
#   source "$(dirname "$0")/lib.sh"
#   qb_enter_session "$@"   # checks the environment, re-runs the script inside its own bus and display
#   qb_prepare              # fresh HOME, output folder, unlocked keyring, clean-up on exit
#   qb_start_sway [LINE...] # a Wayland session instead of the X display (with QB_HOST_XVFB=0)
#
# Environment: QB_HOST_BIN, QB_STANDIN_CONTROL, QB_STANDIN_API (required), QB_HOST_E2E_OUT (optional).
# Results go to stdout as "PASS name" / "FAIL name: why"; everything else goes to stderr.

TOKEN_TARGET=desktop_jwt.kr.sorvanehold.desktopchat
# The host runs in its members' locale unless the run names another: GTK picks its input
# method by it (XIM in a Korean session).
HOST_LANG=${QB_HOST_LANG:-ko_KR.UTF-8}
MEMBER=하늘별
TITLE=소르바네홀드
passed=0
failed=0
host_pid=
keyring_pid=

# Runs "$0" again inside dbus-run-session + xvfb-run unless already there; QB_HOST_SCREEN
# (WIDTHxHEIGHT) sizes the display. With QB_HOST_XVFB=0 there is no X display: the script brings
# its own (qb_start_sway).
qb_enter_session() {
  if [ "${QB_HOST_E2E_INNER:-}" != 1 ]; then
    for var in QB_HOST_BIN QB_STANDIN_CONTROL QB_STANDIN_API; do
      if [ -z "${!var:-}" ]; then
        echo "FAIL setup: $var is not set"
        echo "0 passed, 1 failed"
        exit 1
      fi
    done
    export QB_HOST_E2E_INNER=1
    # A private session bus (Secret Service) and display for the whole run. The
    # services the bus starts write to its output, so that goes to stderr and
    # the results travel on fd 3.
    exec 3>&1
    if [ "${QB_HOST_XVFB:-1}" = 0 ]; then
      exec env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- "$0" "$@" >&2
    fi
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 ${QB_HOST_SCREEN:-1280x1024}x24" "$0" "$@" >&2
  fi
  exec 1>&3 3>&-
}

qb_prepare() {
  HOST_BIN=$(realpath "$QB_HOST_BIN")
  CONTROL=${QB_STANDIN_CONTROL%/}
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/qb-host-e2e.XXXXXX")
  OUT=${QB_HOST_E2E_OUT:-$WORK/out}
  mkdir -p "$OUT"
  export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The page renders software-only under Xvfb; no accessibility bus to start.
  export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GTK_A11Y=none
  trap cleanup EXIT
  if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/' |
    grep -qx "$(printf %s "$HOST_LANG" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')"; then
    echo "FAIL setup: the locale $HOST_LANG is not installed (scripts/setup makes ko_KR.UTF-8)"
    echo "0 passed, 1 failed"
    exit 1
  fi
  # An unlocked login keyring, as a signed-in desktop session has.
  local keyring_env
  keyring_env=$("${BASH_SOURCE[0]%/*}/../../tests/integration/unlock-keyring" e2e-keyring 2>/dev/null)
  keyring_pid=$(printf '%s\n' "$keyring_env" | sed -n 's/^GNOME_KEYRING_PID=//p')
}

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# The closing line; the exit status says whether anything failed.
qb_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

cleanup() {
  stop_host
  qb_stop_sway
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
  # The run's HOME and runtime folder go, passed or not; what it keeps is in QB_HOST_E2E_OUT.
  rm -rf "$WORK"
}

# Runs a program in the host's locale (HOST_LANG): GTK picks its input
# method by it, so a reference started this way gets the same one as the host. Only as
# `in_host_locale PROGRAM ... &`: it replaces its own shell, so $! is the program's pid.
in_host_locale() { exec env -u LC_ALL -u LC_CTYPE LANG="$HOST_LANG" "$@"; }

start_host() {
  # The page's console goes to host.log, for reading a failure afterwards.
  QB_PAGE_CONSOLE=1 in_host_locale "$HOST_BIN" "$@" >>"$OUT/host.log" 2>&1 &
  host_pid=$!
  echo "host started, pid $host_pid, LANG=$HOST_LANG GTK_IM_MODULE=${GTK_IM_MODULE:-} \
WEBKIT_DISABLE_COMPOSITING_MODE=${WEBKIT_DISABLE_COMPOSITING_MODE:-}" >>"$OUT/host.log"
}

stop_host() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    host_pid=
  fi
}

host_alive() { [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; }

# The X window of our process whose title holds the product name.
window_id() {
  local id
  for id in $(xdotool search --name "$TITLE" 2>/dev/null); do
    if [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$host_pid" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# The window manager's close: WM_DELETE_WINDOW, as the title bar's button sends it.
close_window() {
  python3 - "$1" <<'PY' 2>/dev/null
import sys, ctypes, ctypes.util
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
win = int(sys.argv[1])
class Ev(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
ev = Ev(33, 0, 1, d, win, protocols, 32)
ev.data[0] = delete
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(d)
PY
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The X server's time now (milliseconds, as event timestamps count it): a property change's.
x_server_time() {
  python3 - <<'PY' 2>/dev/null
import ctypes, ctypes.util
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
d = x.XOpenDisplay(None)
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
win = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSelectInput(d, win, 1 << 22)  # PropertyChangeMask
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty(d, win, x.XInternAtom(d, b"QB_SERVER_TIME", 0), 31, 8, 0, b"", 0)  # STRING, replace
class PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int), ("pad", ctypes.c_long * 20)]
ev = PropertyEvent()
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
while ev.type != 28:  # PropertyNotify
    x.XNextEvent(d, ctypes.byref(ev))
print(ev.time)
PY
}

# WIDTHxHEIGHT+X+Y of a window on the screen.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{printf "%dx%d+%d+%d", w, h, x, y}'
}

# wait_until SECONDS COMMAND...: polls every 0.25 s.
wait_until() {
  local limit=$(($1 * 4))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}

# wait_until_fast SECONDS COMMAND...: the same, every 10 ms, for catching a start's first frames.
wait_until_fast() {
  local limit=$(($1 * 100))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}

# A screenshot of the window's area that shows real content: several colours
# and a visible spread of brightness, not an empty or one-colour frame.
window_shows_content() {
  local id=$1 shot=$2 geometry spread colours
  import -window root "$shot" 2>/dev/null || return 1
  geometry=$(window_geometry "$id")
  spread=$(convert "$shot" -crop "$geometry" +repage -format '%[fx:standard_deviation]' info: 2>/dev/null)
  colours=$(convert "$shot" -crop "$geometry" +repage -format '%k' info: 2>/dev/null)
  awk -v s="${spread:-0}" -v c="${colours:-0}" 'BEGIN{exit !(s > 0.05 && c > 30)}'
}

# How many pixels of the window's picture on the display were out of date: a grab of the window
# against a grab after a forced repaint (one pixel wider and back), less what the page's layout
# settling by a pixel explains. A blinking caret accounts for a few hundred; a picture that
# stopped following the page, for tens of thousands.
stale_pixels() {
  local id=$1 name=$2 w h
  read -r w h < <(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  import -window "$id" "$OUT/$name-shown.png" 2>/dev/null || return 1
  xdotool windowsize --sync "$id" $((w + 1)) "$h"
  sleep 0.3
  xdotool windowsize --sync "$id" "$w" "$h"
  sleep 0.7
  import -window "$id" "$OUT/$name-repainted.png" 2>/dev/null || return 1
  python3 "${BASH_SOURCE[0]%/*}/screen_probe.py" stale "$OUT/$name-shown.png" "$OUT/$name-repainted.png"
}

# Grabs of the window until two in a row differ by no more than a caret: the page has come to rest.
window_settles() {
  local id=$1 previous=$OUT/.settle-a.png current=$OUT/.settle-b.png
  import -window "$id" "$current" 2>/dev/null || return 1
  for _ in $(seq 20); do
    sleep 0.4
    mv "$current" "$previous"
    import -window "$id" "$current" 2>/dev/null || return 1
    [ "$(compare -metric AE "$previous" "$current" null: 2>&1 | awk '{printf "%d", $1}')" -le 1000 ] 2>/dev/null && return 0
  done
  return 1
}

# grab_frames ID DIR SECONDS: screenshots of the window as fast as they come; a frame
# that equals the one kept before it is dropped.
grab_frames() {
  local id=$1 dir=$2 until=$(($(date +%s%N) + $3 * 1000000000)) n=0 last= frame
  mkdir -p "$dir"
  while [ "$(date +%s%N)" -lt "$until" ]; do
    frame=$dir/$(printf %04d $n).xwd
    xwd -id "$id" -silent >"$frame" 2>/dev/null || return 1
    if [ -n "$last" ] && cmp -s "$frame" "$last"; then
      rm -f "$frame"
    else
      last=$frame
      n=$((n + 1))
    fi
  done
}

# What the start showed, one word per change of the window (screen_probe.py frames): the
# sign-in button's purple in a pill of about 170 by 45 pixels marks the sign-in screen.
start_frames() {
  local size
  size=$(xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{printf "%dx%d+0+0", w, h}')
  python3 "$(dirname "${BASH_SOURCE[0]}")/screen_probe.py" frames "$size" 139,92,246 3000 "$2"/*.xwd
}

json_get() { python3 -c "import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1], {'d': d}))" "$1"; }

stored_token() { secret-tool lookup target "$TOKEN_TARGET" 2>/dev/null; }

has_token() { [ -n "$(stored_token)" ]; }

standin_now() { curl -s "$CONTROL/control/state" | json_get 'd["now"]'; }

# A fresh one-time sign-in ticket for a member (default: the desktop member).
new_ticket() {
  curl -s -X POST -H 'Content-Type: application/json' -d "{\"user\":\"${1:-$MEMBER}\"}" \
    "$CONTROL/control/ticket" | json_get 'd["ticket"]'
}

# --- a Wayland session ----------------------------------------------------------------------
sway_pid=
sway_user=
sway_dir=

# qb_start_sway [CONFIG_LINE...]: a headless sway (software rendering, no X) with the lines added
# to its configuration, for the rest of the script: WAYLAND_DISPLAY (its socket's full path) and
# SWAYSOCK are exported and DISPLAY unset. sway refuses to run as root, so under root it runs as a
# throw-away user made for it, removed again by qb_stop_sway (cleanup calls it); root's programs
# reach its sockets all the same. Otherwise it runs as the current user. Its log is
# $OUT/sway.log. Fails with a message when sway cannot be had or does not come up.
qb_start_sway() {
  local tool uid gid socket line
  for tool in sway swaymsg; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/apt-packages.txt)" >&2; return 1; }
  done
  sway_dir=$(mktemp -d "${TMPDIR:-/tmp}/qb-sway.XXXXXX")
  if [ "$(id -u)" = 0 ]; then
    for tool in useradd userdel setpriv; do
      command -v "$tool" >/dev/null || { echo "$tool is missing: sway cannot run as a user of its own" >&2; return 1; }
    done
    sway_user=qb-sway-$$
    useradd --system --user-group --no-create-home --home-dir "$sway_dir" --shell /usr/sbin/nologin "$sway_user" ||
      { sway_user=; echo "the user for sway could not be made" >&2; return 1; }
    uid=$(id -u "$sway_user")
    gid=$(id -g "$sway_user")
    chown "$uid:$gid" "$sway_dir"
  fi
  chmod 700 "$sway_dir"
  {
    echo 'xwayland disable'
    echo 'output HEADLESS-1 mode 1400x900'
    for line in "$@"; do echo "$line"; done
  } >"$sway_dir/config"
  local run=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$sway_dir" XDG_RUNTIME_DIR="$sway_dir"
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$sway_dir/config")
  # setpriv replaces itself with sway, so $! is sway's pid.
  if [ -n "$sway_user" ]; then
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "${run[@]}" >>"$OUT/sway.log" 2>&1 &
  else
    "${run[@]}" >>"$OUT/sway.log" 2>&1 &
  fi
  sway_pid=$!
  for _ in $(seq 80); do
    socket=$(find "$sway_dir" -maxdepth 1 -type s -name 'wayland-*' 2>/dev/null | head -n 1)
    SWAYSOCK=$(find "$sway_dir" -maxdepth 1 -type s -name 'sway-ipc.*.sock' 2>/dev/null | head -n 1)
    if [ -n "$socket" ] && [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1; then
      export WAYLAND_DISPLAY=$socket SWAYSOCK
      unset DISPLAY
      return 0
    fi
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.25
  done
  echo "sway did not come up (see $OUT/sway.log)" >&2
  return 1
}

qb_stop_sway() {
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
    sway_pid=
  fi
  if [ -n "$sway_user" ]; then
    userdel "$sway_user" 2>/dev/null
    sway_user=
  fi
  if [ -n "$sway_dir" ]; then
    rm -rf "$sway_dir"
    sway_dir=
  fi
}

# The tree's focused window's app id (empty when none is focused).
sway_focused_app() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("focused") and node.get("type") in ("con", "floating_con"):
        return node.get("app_id") or ""
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = walk(child)
        if found is not None:
            return found
    return None
print(walk(json.load(sys.stdin)) or "")'
}

# Whether a window with the app id is in the tree.
sway_has_app() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    return node.get("app_id") == sys.argv[1] or any(walk(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
sys.exit(0 if walk(json.load(sys.stdin)) else 1)' "$1"
}
