# The ways of painting the host benchmarks measure in; sourced. The host leaves painting to the
# engine, so the engine's own variables set host and reference alike: "engine" is the engine's own
# choice (how the host paints), "plain" is without compositing. The plain way is left out where
# GTK picks its XIM input method by itself (a Korean, Japanese, Chinese or Thai session): there the
# window stops showing new frames at the first focus of a text field.
#
#   for mode in $(bench_modes); do use_mode "$mode"; ...; done   (QB_BENCH_MODES overrides)
bench_modes() {
  local modes=${QB_BENCH_MODES:-engine plain} mode
  for mode in $modes; do
    if [ "$mode" = plain ] && { [ "${GTK_IM_MODULE:-}" = xim ] || [[ "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" =~ ^(ko|ja|zh|th) ]]; }; then
      echo "without compositing: left out, the XIM input method of this session stops its frames" >&2
      continue
    fi
    echo "$mode"
  done
}

# The signed-in benches start the host in the host journeys' Korean session (HOST_LANG of
# e2e/host/lib.sh), where GTK picks XIM: the plain way runs it in C.UTF-8 instead.
use_mode() {
  unset WEBKIT_FORCE_COMPOSITING_MODE WEBKIT_DISABLE_COMPOSITING_MODE
  HOST_LANG=${QB_HOST_LANG:-ko_KR.UTF-8}
  if [ "$1" = plain ]; then
    export WEBKIT_DISABLE_COMPOSITING_MODE=1
    HOST_LANG=C.UTF-8
  fi
  return 0
}

mode_label() {
  case $1 in
    engine) echo "the engine's choice" ;;
    plain) echo "without compositing" ;;
    *) echo "$1" ;;
  esac
}
