#!/usr/bin/env bash
# An ordinary user's window locks through polkit: the real program, pkexec, polkitd and a system
# bus of the test's own. The user presses Lock, is refused for want of rights, and a polkit rule
# that grants org.marvesk.lock lets pkexec run `marvesk --lock` as root: the module policy is
# locked and the window says so. With a rule that refuses, the "Attention" box gives the consent
# reason and nothing changes. Also: a run given rights by its caller refuses anything but the
# two verbs, and any Marvesk setting from the caller's environment.
#   elevation_polkit_test.sh PROGRAM SOURCE_DIR
# The polkit part needs root, and runs in a private mount namespace in which /etc/modprobe.d,
# /etc/udev/rules.d, /sys, the registry's folder and polkit's folders are the test's own: the
# machine's real configuration, devices and modules are never touched, and its own system bus,
# if one runs, is left alone. Exit status 77 (skipped) where that cannot be had.
set -euo pipefail
program=$1
source_dir=$2
skip=77
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ "${3:-}" != --inside ]; then
  # A run with another's rights: only --lock or --unlock, and no setting from the caller. None
  # of these may touch the folder the caller named.
  hive=$(mktemp -d "${TMPDIR:-/tmp}/marvesk-elevation-hive.XXXXXX")
  trap 'rm -rf "$hive"' EXIT
  for arguments in "--lock" "--unlock" "--status" "" "--set-password" "--lock --unlock" "--help"; do
    set +e
    # shellcheck disable=SC2086
    said=$(env -i PKEXEC_UID=1000 MARVESK_HIVE_DIR="$hive" "$program" $arguments 2>&1 </dev/null)
    status=$?
    set -e
    [ "$status" = 2 ] || fail "'$arguments' given rights by its caller ended with $status, not 2: $said"
    case "$arguments" in
      --lock|--unlock) expected="no settings from its caller (MARVESK_HIVE_DIR)" ;;
      *) expected="takes --lock or --unlock alone" ;;
    esac
    [[ "$said" == *"$expected"* ]] || fail "'$arguments' said: $said"
  done
  [ -z "$(ls -A "$hive")" ] || fail "a refused run wrote into the caller's folder: $(ls -A "$hive")"
  echo "refusals: ok"

  if [ "$(id -u)" != 0 ]; then echo "the polkit part needs root: skipped"; exit $skip; fi
  for tool in pkexec dbus-daemon /usr/lib/polkit-1/polkitd unshare Xvfb xdotool xclip setpriv; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit $skip; }
  done
  [ -u "$(command -v pkexec)" ] || { echo "pkexec is not set-user-ID: skipped"; exit $skip; }
  unshare --mount true 2>/dev/null || { echo "no private mount namespace can be made here: skipped"; exit $skip; }
  rm -rf "$hive"
  trap - EXIT
  # A network namespace of its own too where one can be had: the display's abstract socket
  # then cannot meet another X server's of the same number.
  network=--net
  unshare --net true 2>/dev/null || network=
  exec unshare --mount $network --propagation private -- bash "$0" "$program" "$source_dir" --inside
fi

# --- inside the private mount namespace, as root ---
scratch=/mnt
fail() {
  echo "FAILED: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- windows shown:" >&2
    for id in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do xdotool getwindowname "$id" >&2 || true; done
  fi
  [ -n "${window_pid:-}" ] && ! kill -0 "$window_pid" 2>/dev/null && echo "--- the window has ended" >&2
  [ -n "${xvfb_pid:-}" ] && ! kill -0 "$xvfb_pid" 2>/dev/null && echo "--- the display has ended" >&2
  for log in window display bus polkit; do
    [ -s "$scratch/$log.log" ] && { echo "--- $log:"; tail -20 "$scratch/$log.log"; } >&2
  done
  exit 1
}
mount -t tmpfs -o mode=755 marvesk-elevation-test "$scratch"
# A socket folder of its own for the display, open to the user whatever the machine's holds.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 marvesk-elevation-x11 /tmp/.X11-unix
# /etc and /var/lib take every write into the scratch folder; what the lock writes starts empty,
# and the machine's devices and modules are out of its reach.
for folder in /etc /var/lib; do
  mkdir -p "$scratch/upper$folder" "$scratch/work$folder"
  mount -t overlay overlay -o "lowerdir=$folder,upperdir=$scratch/upper$folder,workdir=$scratch/work$folder" "$folder"
done
mkdir -p /etc/modprobe.d /etc/udev/rules.d
for folder in /etc/modprobe.d /etc/udev/rules.d /sys; do mount -t tmpfs -o mode=755 none "$folder"; done
# A private system bus where the machine's would be, which starts no service by itself: polkitd
# runs when the test says.
mount -t tmpfs -o mode=755 none /run/dbus
mount -t tmpfs -o mode=755 none /usr/share/dbus-1/system-services

# The test's user, known to this namespace only.
user=marvesk-elevation-test
uid=64123
echo "$user:x:$uid:$uid::$scratch/home:/usr/sbin/nologin" >>/etc/passwd
echo "$user:x:$uid:" >>/etc/group
mkdir -p "$scratch/home" "$scratch/runtime"
chown "$uid:$uid" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# The program where an administrator installs it: root's own, in root's own folders.
mkdir -p "$scratch/opt"
mount -t tmpfs -o mode=755 none /opt
mkdir /opt/marvesk
cp "$program" /opt/marvesk/marvesk
cp "$(dirname "$program")/FAQ.txt" /opt/marvesk/ 2>/dev/null || true
installed=/opt/marvesk/marvesk

# polkit's actions (the machine's, and ours as the administrator installs it) and the rules.
mkdir "$scratch/actions" "$scratch/rules"
cp -a /usr/share/polkit-1/actions/. "$scratch/actions/"
mount --bind "$scratch/actions" /usr/share/polkit-1/actions
"$source_dir/scripts/install-polkit-action.sh" "$installed" >/dev/null
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$installed</annotate>" \
  /usr/share/polkit-1/actions/org.marvesk.lock.policy || fail "the action names another program"
chown polkitd "$scratch/rules" 2>/dev/null || true
chmod 755 "$scratch/rules"
mount --bind "$scratch/rules" /etc/polkit-1/rules.d
rule() {
  cat >/etc/polkit-1/rules.d/49-marvesk-test.rules <<RULE
polkit.addRule(function(action, subject) {
  if (action.id == "org.marvesk.lock" && subject.user == "$user") return polkit.Result.$1;
});
RULE
}

bus_pid= polkit_pid= xvfb_pid= window_pid=
display_file=$scratch/display
stop() {
  for pid in $window_pid $polkit_pid $bus_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $window_pid $polkit_pid $bus_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT

dbus-daemon --system --nofork --nopidfile >"$scratch/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
[ -S /run/dbus/system_bus_socket ] || fail "the test's system bus did not start: $(cat "$scratch/bus.log")"

start_polkit() {
  # polkitd leaves root for its own user by itself.
  /usr/lib/polkit-1/polkitd \
    >"$scratch/polkit.log" 2>&1 &
  polkit_pid=$!
  for _ in $(seq 200); do
    if dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.1
  done
  fail "polkitd did not start: $(cat "$scratch/polkit.log")"
}
stop_polkit() {
  kill "$polkit_pid" 2>/dev/null || true
  wait "$polkit_pid" 2>/dev/null || true
  polkit_pid=
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset 3>"$display_file" \
  >"$scratch/display.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$display_file")"
as_user() {
  setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i DISPLAY="$DISPLAY" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" PATH=/usr/bin:/bin "$@"
}
# The user must reach the display before the window can. Where this machine keeps another user
# from the test's own display, nothing of the program can be seen: say why, and skip.
for _ in $(seq 50); do as_user xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
if ! as_user xdotool getdisplaygeometry >/dev/null 2>"$scratch/reach.log"; then
  echo "the test's user cannot reach the display $DISPLAY here: skipped" >&2
  { cat "$scratch/reach.log"; ls -la /tmp/.X11-unix; tail -20 "$scratch/display.log"; } >&2
  exit $skip
fi

# The id of the visible window whose caption (Qt sets _NET_WM_NAME, which xdotool's own search
# does not read) matches the regular expression, waiting for it.
window_named() {
  local id
  for _ in $(seq 300); do
    [ -n "$window_pid" ] && ! kill -0 "$window_pid" 2>/dev/null && fail "no window named /$1/: the window ended"
    for id in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  fail "no window named /$1/ came up"
}
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key --clearmodifiers --delay 50 "$@"
}
# A message box's whole text, as Qt copies it with Ctrl+C.
box_text() {
  keys "$1" ctrl+c
  local text=
  for _ in $(seq 50); do
    text=$(xclip -o -selection clipboard 2>/dev/null) || true
    [ -n "$text" ] && break
    sleep 0.1
  done
  printf '%s' "$text"
}
# With MARVESK_SCREENSHOTS naming a folder, a picture of each box for a person to look at.
shot() {
  [ -n "${MARVESK_SCREENSHOTS:-}" ] && command -v xwd >/dev/null || return 0
  mkdir -p "$MARVESK_SCREENSHOTS"
  xwd -id "$1" -silent >"$MARVESK_SCREENSHOTS/$2.xwd" 2>/dev/null || true
}
lock_state() { "$installed" --status 2>/dev/null || true; }

rule YES
start_polkit
[ "$(lock_state)" = unlocked ] || fail "the test's system starts as '$(lock_state)', not unlocked"

# The user's own window, with nothing of the test's environment.
as_user QT_QPA_PLATFORM=xcb "$installed" >"$scratch/window.log" 2>&1 &
window_pid=$!
gate=$(window_named '^Marvesk$')
xdotool windowfocus --sync "$gate" 2>/dev/null || true
xdotool type --clearmodifiers --delay 50 Bramix
keys "$gate" Return
main=$(window_named '^Marvesk 6.0$')

keys "$main" alt+l
locked=$(window_named '^Locked$')
shot "$locked" consented_lock
said=$(box_text "$locked")
[[ "$said" == *"USB Port has been locked by Marvesk"* ]] || fail "the Locked box says: $said"
[ "$(lock_state)" = locked ] || fail "after the consented lock the state is '$(lock_state)'"
grep -q '^blacklist usb-storage' /etc/modprobe.d/marvesk-usb-storage.conf || fail "the lock wrote no blacklist"
keys "$locked" Return
echo "consented lock: ok"

rule NO
stop_polkit
start_polkit
keys "$main" alt+u
attention=$(window_named '^Attention$')
shot "$attention" consent_refused
said=$(box_text "$attention")
[[ "$said" == *"USB Port could not be unlocked."* && "$said" == *"The administrator's consent was not given."* ]] ||
  fail "the Attention box says: $said"
[ "$(lock_state)" = locked ] || fail "a refused unlock changed the state to '$(lock_state)'"
keys "$attention" Return
echo "refused unlock: ok"

# polkit gone: the window says the system cannot ask.
stop_polkit
keys "$main" alt+u
attention=$(window_named '^Attention$')
shot "$attention" no_polkit
said=$(box_text "$attention")
[[ "$said" == *"USB Port could not be unlocked."* && "$said" == *"polkit is not running"* ]] ||
  fail "without polkit the Attention box says: $said"
[ "$(lock_state)" = locked ] || fail "an unlock without polkit changed the state to '$(lock_state)'"
keys "$attention" Return
echo "no polkit: ok"
