#!/usr/bin/env bash
# The real marvesk.exe under Wine, driven as a user would through its windows: the password gate
# refuses a wrong password and lets "Bramix" in; Lock and Unlock write USBSTOR's Start value as
# Wine's own reg.exe reads it; a value written from outside is followed by the window; Exit
# answered No keeps the program, answered Yes ends it.
#   marvesk_wine_test.sh MARVESK.EXE
set -euo pipefail
program=$1
source "$(dirname "$0")/wine_driver.sh"

usbstor='HKLM\SYSTEM\CurrentControlSet\Services\USBSTOR'
start_value() {
  { wine reg query "$usbstor" /v Start 2>/dev/null || true; } | tr -d '\r' | awk '$1 == "Start" { print $3 }'
}
# Waits for the Start value to be the one expected, since the write and reg.exe race.
expect_start() {
  local value=
  for _ in $(seq 50); do
    value=$(start_value)
    [ "$value" = "$1" ] && return 0
    sleep 0.2
  done
  fail "Start is '$value' after $2, not $1"
}

start_prefix
wine reg add "$usbstor" /v Start /t REG_DWORD /d 3 /f >/dev/null 2>&1 || fail "could not set up USBSTOR"

wine "$program" >/dev/null 2>&1 &
program_pid=$!

# The gate: a window without a caption of its own, which Qt names after the application.
gate=$(window_named '^Marvesk$')
shot_window "$gate" gate
type_text "$gate" "bramix"
keys "$gate" Return
attention=$(window_named '^Attention !$')
shot_window "$attention" wrong_password
keys "$attention" Return
window_gone '^Attention !$'
if xdotool search --onlyvisible --name '^Marvesk 6.0$' >/dev/null 2>&1; then
  fail "a wrong password opened the main window"
fi

keys "$gate" ctrl+a BackSpace  # the wrong password stays in the field, as it did
type_text "$gate" "Bramix"
keys "$gate" Return
main=$(window_named '^Marvesk 6.0$')
shot_window "$main" main_unlocked

keys "$main" alt+l
locked=$(window_named '^Locked$')
shot_window "$locked" locked_message
expect_start 0x4 Lock
keys "$locked" Return
window_gone '^Locked$'
shot_window "$main" main_locked

keys "$main" alt+u
unlocked=$(window_named '^Unlocked$')
shot_window "$unlocked" unlocked_message
expect_start 0x3 Unlock
keys "$unlocked" Return
window_gone '^Unlocked$'

# Written from outside: the window follows, so Unlock, disabled while unlocked, answers again.
wine reg add "$usbstor" /v Start /t REG_DWORD /d 4 /f >/dev/null 2>&1 || fail "reg add failed"
sleep 1
shot_window "$main" main_locked_from_outside
keys "$main" alt+u
unlocked=$(window_named '^Unlocked$')
expect_start 0x3 "Unlock after the outside write"
keys "$unlocked" Return
window_gone '^Unlocked$'

# The other windows, for a person to look at.
if [ -n "$shots" ]; then
  keys "$main" alt+a
  about=$(window_named '^About')
  shot_window "$about" about
  keys "$about" Escape
  window_gone '^About'
  keys "$main" alt+t
  tools=$(window_named '^Tools')
  shot_window "$tools" tools
  keys "$tools" Escape
  window_gone '^Tools'
fi

keys "$main" alt+e
question=$(window_named '^Exit$')
shot_window "$question" exit_question
keys "$question" alt+n
window_gone '^Exit$'
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "Exit answered No ended the program"

keys "$main" alt+e
question=$(window_named '^Exit$')
keys "$question" alt+y
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then fail "Exit answered Yes left the program running"; fi
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "passed"
