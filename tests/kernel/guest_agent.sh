#!/bin/bash
# The guest's first process, on the host's own root (read-only, under a throw-away layer): sets
# up the kernel's modules and udev, then answers the host's requests on a virtio serial port.
# Each request is one line, "VERB ARGS..."; the answer is the verb's output and a last line
# "@@end STATUS".
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LC_ALL=C

mark() { echo "marvesk agent: $*" >/dev/kmsg; }

die() {
  echo "guest agent: $*" >/dev/console
  echo o >/proc/sysrq-trigger
  sleep 60
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
ln -sfn /proc/self/fd /dev/fd
mount -t tmpfs -o mode=0755 run /run

kernel_cache='' program='' restore=''
for word in $(cat /proc/cmdline); do
  case "$word" in
    marvesk.kernel=*) kernel_cache="${word#*=}" ;;
    marvesk.program=*) program="${word#*=}" ;;
    marvesk.restore=*) restore="${word#*=}" ;;
  esac
done
[ -d "$kernel_cache" ] || die "no kernel cache at '$kernel_cache'"

mark "on the host's root"
# The kernel's modules, and udev as its package installs it, from the cache beside the kernel.
release=$(uname -r)
mkdir -p "/lib/modules/$release"
mount --bind "$kernel_cache/root/lib/modules/$release" "/lib/modules/$release" ||
  die "cannot bind the modules"
tar -C "$kernel_cache/udev" -cf - bin/udevadm lib/systemd/systemd-udevd lib/udev etc/udev |
  tar -C / -xf - --keep-directory-symlink || die "cannot put udev in place"

# Files a previous boot left (the lock's configuration), put back as a disk would keep them.
if [ -n "$restore" ] && [ -d "$restore" ]; then
  cp -a "$restore/." / || die "cannot restore the saved files"
fi

mark "modules and udev in place"
modprobe virtio_console || die "cannot load virtio_console"
port=
for name in /sys/class/virtio-ports/*/name; do
  [ "$(cat "$name" 2>/dev/null)" = marvesk.agent ] && port="/dev/$(basename "$(dirname "$name")")"
done
if [ -z "$port" ] || [ ! -c "$port" ]; then die "no agent port"; fi

/lib/systemd/systemd-udevd --daemon --resolve-names=never || die "udevd did not start"
mark "udevd started"
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=120
mark "udev settled"

# Every block device the kernel announces, even one that goes again at once; and what the kernel
# and udev said of every USB device, for a row that goes wrong.
stdbuf -oL udevadm monitor --kernel --subsystem-match=block >/run/block-uevents &
stdbuf -oL udevadm monitor --kernel --udev --property --subsystem-match=usb >/run/usb-uevents &

declare -A usb_path=()
kmsg_seen=0

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# The sysfs folder of the USB device with this serial number, once it is there.
find_usb() {
  local serial_file
  for serial_file in /sys/bus/usb/devices/*/serial; do
    if [ "$(cat "$serial_file" 2>/dev/null)" = "$1" ]; then
      readlink -f "$(dirname "$serial_file")"
      return 0
    fi
  done
  return 1
}

wait_usb() {
  local serial=$1 limit=$(( $(now_ms) + $2 * 1000 )) path
  until path=$(find_usb "$serial"); do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.1
  done
  usb_path[$serial]=$path
  echo "$path"
}

disk_of() {
  local block
  for block in /sys/block/sd*; do
    [ -e "$block" ] || continue
    case "$(readlink -f "$block")" in
      "$1"/*) basename "$block"; return 0 ;;
    esac
  done
  return 1
}

interfaces_of() {
  local iface driver out=
  for iface in "$1"/*:*; do
    [ -d "$iface" ] || continue
    driver=none
    [ -e "$iface/driver" ] && driver=$(basename "$(readlink "$iface/driver")")
    out+="${out:+,}${iface##*:}/class$(cat "$iface/bInterfaceClass")/auth$(cat "$iface/authorized" 2>/dev/null || echo -)/$driver"
  done
  echo "${out:-none}"
}

# probe SERIAL SECONDS: waits for the stick to be enumerated and udev to settle, then up to
# SECONDS for its disk; says whether one appeared, even for a moment.
probe() {
  local serial=$1 window=$2 path start disk='' transient
  path=$(wait_usb "$serial" 60) || { echo "RESULT usb=absent"; return 1; }
  usb_path[$serial]=$path
  udevadm settle --timeout=60
  start=$(now_ms)
  until disk=$(disk_of "$path"); do
    [ $(( $(now_ms) - start )) -lt $((window * 1000)) ] || break
    sleep 0.1
  done
  udevadm settle --timeout=60
  transient=$(grep -c " add .*${path#/sys}/.*/block/sd[a-z]* (block)" /run/block-uevents)
  echo "RESULT disk=${disk:-none} after_ms=$(( $(now_ms) - start )) disk_events=$transient" \
    "device_auth=$(cat "$path/authorized") interfaces=$(interfaces_of "$path")"
}

# use SERIAL: mounts the stick's disk (unless mounted already), reads the file the host put on
# it, writes one and reads it back past the page cache.
use() {
  local serial=$1 path disk mnt=/mnt/$1 token
  path=${usb_path[$serial]:-}
  if [ -z "$path" ] || [ ! -e "$path" ]; then echo "RESULT unusable (not plugged)"; return 1; fi
  if ! mountpoint -q "$mnt"; then
    disk=$(disk_of "$path") || { echo "RESULT unusable (no disk)"; return 1; }
    udevadm settle --timeout=60
    mkdir -p "$mnt"
    mount -t ext4 "/dev/$disk" "$mnt" || { echo "RESULT unusable (mount failed)"; return 1; }
  fi
  [ "$(cat "$mnt/hello.txt" 2>&1)" = "stick $serial" ] || { echo "RESULT unusable (read failed)"; return 1; }
  token="$serial $EPOCHREALTIME"
  if ! echo "$token" >"$mnt/written.txt" || ! sync; then echo "RESULT unusable (write failed)"; return 1; fi
  echo 3 >/proc/sys/vm/drop_caches
  [ "$(cat "$mnt/written.txt" 2>&1)" = "$token" ] || { echo "RESULT unusable (read-back failed)"; return 1; }
  echo "RESULT usable disk=$(findmnt -n -o SOURCE "$mnt")"
}

release_mount() {
  mountpoint -q "/mnt/$1" || return 0
  umount "/mnt/$1" || umount -l "/mnt/$1"
}

# gone SERIAL: waits until the pulled device has left the kernel.
gone() {
  local path=${usb_path[$1]:-} limit=$(( $(now_ms) + 60000 ))
  [ -n "$path" ] || return 0
  while [ -e "$path" ]; do
    [ "$(now_ms)" -lt "$limit" ] || { echo "still present: $path"; return 1; }
    sleep 0.1
  done
  unset "usb_path[$1]"
  udevadm settle --timeout=60
}

# bound SERIAL SECONDS DRIVER: waits for an interface of the device to be bound to DRIVER (an
# extended regular expression); names the network interfaces the device brought.
bound() {
  local path limit=$(( $(now_ms) + $2 * 1000 )) net
  path=$(wait_usb "$1" 60) || { echo "RESULT usb=absent"; return 1; }
  usb_path[$1]=$path
  while :; do
    udevadm settle --timeout=60
    interfaces_of "$path" | grep -qE "/($3)(,|\$)" && break
    [ "$(now_ms)" -lt "$limit" ] || break
    sleep 0.2
  done
  net=$(find "$path"/*:*/net -mindepth 1 -maxdepth 1 -printf '%f,' 2>/dev/null)
  echo "RESULT device_auth=$(cat "$path/authorized") interfaces=$(interfaces_of "$path") net=${net:-none}"
}

# events: the kernel's and udev's events of every device plugged through this agent (the
# header line, the action, the driver, whether replayed), oldest first.
events() {
  local serial
  for serial in "${!usb_path[@]}"; do
    echo "events of $serial (${usb_path[$serial]#/sys}):"
    awk -v p="${usb_path[$serial]#/sys}/" 'BEGIN { RS = "" } index($0, p) {
      line = ""; n = split($0, fields, "\n")
      for (i = 1; i <= n; i++)
        if (i == 1 || fields[i] ~ /^(SYNTH_UUID|DRIVER)=/) line = line (line == "" ? "" : " ") fields[i]
      print "  " line }' /run/usb-uevents | tail -n 30
  done
}

# trigger: replays "add" for every device, as a boot's coldplug does.
trigger() {
  udevadm trigger --action=add && udevadm settle --timeout=120
}

run_marvesk() {
  local out rc
  out=$("$program" "$@" 2>&1)
  rc=$?
  echo "RESULT rc=$rc output=$(echo "$out" | paste -sd ' ')"
}

state() {
  local hub
  echo "modules: $(grep -oE '^(usb_storage|uas) [0-9]+ [0-9]+' /proc/modules | tr '\n' ';')"
  for hub in /sys/bus/usb/devices/usb*; do
    echo "$(basename "$hub"): authorized_default=$(cat "$hub/authorized_default")" \
      "interface_authorized_default=$(cat "$hub/interface_authorized_default" 2>/dev/null || echo -)"
  done
  ls /etc/modprobe.d /etc/udev/rules.d 2>&1 | tr '\n' ' '
  echo
}

# Kernel messages since the last call.
kmsg() {
  local lines=()
  mapfile -t lines < <(dmesg)
  [ ${#lines[@]} -gt "$kmsg_seen" ] && printf '%s\n' "${lines[@]:kmsg_seen}"
  kmsg_seen=${#lines[@]}
  return 0
}

# save FOLDER... : prints each file under the folders as "FILE path" and base64 lines.
save() {
  local file
  find "$@" -type f 2>/dev/null | while IFS= read -r file; do
    echo "FILE $file"
    base64 -w0 "$file"
    echo
  done
}

exec 3<>"$port"
while IFS= read -r line <&3; do
  read -r verb args <<<"$line"
  # shellcheck disable=SC2086
  set -- $args
  case "$verb" in
    hello) echo "kernel $release"; kmsg | grep -E '^\[ *[0-9.]+\] (marvesk agent|Run /init|Freeing unused)' ;;
    probe | use | gone | bound | trigger | events | state | kmsg | save) "$verb" "$@" ;;
    umount) release_mount "$@" ;;
    marvesk) run_marvesk "$@" ;;
    sh) bash -c "$args" ;;  # for looking around by hand (--keep, a debugger's script)
    *) echo "unknown request: $verb"; false ;;
  esac >&3 2>&1
  echo "@@end $?" >&3
done
die "the host closed the agent port"
