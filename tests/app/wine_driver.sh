# What the black-box tests of the Windows program share: a new Wine prefix of their own, the
# windows found on the display by their captions (xdotool), keys typed into them, screenshots.
# Sourced by the tests; they run on the display scripts/wine-tests.sh gives them.

: "${DISPLAY:?a display is needed: run through scripts/wine-tests.sh}"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH WAYLAND_DISPLAY
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/marvesk-wine.XXXXXX")
export WINEPREFIX
program_pid=
shots=${MARVESK_SCREENSHOTS:-}

end_wine() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
}
trap end_wine EXIT

fail() {
  echo "FAILED: $*" >&2
  if [ -n "$shots" ]; then shot_screen "failure"; fi
  exit 1
}

start_prefix() {
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null || fail "Wine would not start in a new prefix"
}

# The id of the one visible window whose caption matches the regular expression, waiting for it.
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  fail "no window named /$1/ came up"
}

# Waits until no visible window's caption matches.
window_gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  fail "the window named /$1/ stayed"
}

# Gives the window the keyboard and presses keys (xdotool key names) in it.
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 1  # Wine activates the window first
  xdotool key --clearmodifiers --delay 80 "$@"
}

type_text() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 1
  xdotool type --clearmodifiers --delay 80 "$2"
}

# A PNG of one window (or the whole screen) in MARVESK_SCREENSHOTS, when set, for a person to look at.
shot_window() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  sleep 0.5
  xwd -id "$1" -silent >"$shots/$2.xwd" 2>/dev/null || true
}
shot_screen() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  xwd -root -silent >"$shots/$1.xwd" 2>/dev/null || true
}
