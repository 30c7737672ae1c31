#!/usr/bin/env python3
"""The lock on a real kernel: Debian's own kernel booted in QEMU on the host's root (read-only,
under a throw-away layer), the built marvesk locking and unlocking inside it, and emulated USB
sticks (plain and UAS), keyboards, a network adapter and a hub plugged and pulled through QEMU's
monitor, over two boots (the second with the lock's files kept, as after a reboot). Each row says
what was expected, what was seen and how long it took; any wrong row fails the test.

    kernel_lock_test.py PATH_TO_MARVESK

Needs root, QEMU, busybox-static and apt (the kernel and udev are fetched with `apt-get download`
into a cache outside the tree and never installed). Exit 77 when it cannot run here (not root).
"""

import argparse
import base64
import fcntl
import json
import os
import pathlib
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = pathlib.Path(__file__).resolve().parent
# What the boot image loads to reach the host's root; everything else loads from the host's
# modprobe and udev once the guest runs on that root.
BOOT_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay"]


class HarnessError(Exception):
    pass


def log(*parts):
    print(*parts, flush=True)


def run(args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs).stdout


# --- The kernel and udev, from Debian's archive, unpacked into a cache -------------------------

def cache_base():
    if os.environ.get("MARVESK_KERNEL_CACHE"):
        return pathlib.Path(os.environ["MARVESK_KERNEL_CACHE"])
    xdg = os.environ.get("XDG_CACHE_HOME") or os.path.join(pwd.getpwuid(os.getuid()).pw_dir, ".cache")
    return pathlib.Path(xdg) / "marvesk-kernel"


def candidate(package):
    for line in run(["apt-cache", "policy", package]).splitlines():
        line = line.strip()
        if line.startswith("Candidate:"):
            version = line.split(":", 1)[1].strip()
            if version and version != "(none)":
                return version
    raise HarnessError(f"apt knows no version of {package} (run apt-get update)")


def kernel_package():
    """The exact image package that Debian's linux-image-amd64 depends on now."""
    for line in run(["apt-cache", "depends", "--important", "linux-image-amd64"]).splitlines():
        line = line.strip()
        if line.startswith("Depends:") and line.split()[1].startswith("linux-image-"):
            return line.split()[1]
    raise HarnessError("linux-image-amd64 names no kernel image package (run apt-get update)")


def apt_download(packages, folder):
    """apt-get download checks each file against the archive's signed indexes."""
    folder.mkdir(parents=True, exist_ok=True)
    try:
        apt_user = pwd.getpwnam("_apt")
        os.chown(folder, apt_user.pw_uid, apt_user.pw_gid)
    except KeyError:
        pass
    for attempt in range(2):
        done = subprocess.run(["apt-get", "download", "-q", *packages], cwd=folder,
                              text=True, capture_output=True)
        if done.returncode == 0:
            return
        if attempt == 0:  # lists too old for the archive: refresh them once
            subprocess.run(["apt-get", "update", "-qq"], check=False)
    raise HarnessError(f"apt-get download {' '.join(packages)} failed:\n{done.stderr}")


def kernel_cache():
    try:
        image = kernel_package()
        packages = {image: candidate(image), "udev": candidate("udev")}
    except HarnessError:  # no package lists yet on this machine
        subprocess.run(["apt-get", "update", "-qq"], check=False)
        image = kernel_package()
        packages = {image: candidate(image), "udev": candidate("udev")}
    base = cache_base()
    entry = base / "_".join(f"{name}={version}" for name, version in sorted(packages.items()))
    release = image.removeprefix("linux-image-")
    if any(c.isspace() for c in str(entry)):
        raise HarnessError(f"the kernel command line cannot carry the cache's path {entry}:"
                           " set MARVESK_KERNEL_CACHE to a folder without blanks")
    base.mkdir(parents=True, exist_ok=True)
    with open(base / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # another run filling the cache finishes first
        if not (entry / ".complete").exists():
            fill_cache(base, entry, packages, release)
    vmlinuz = entry / "root" / "boot" / f"vmlinuz-{release}"
    if not vmlinuz.exists():
        raise HarnessError(f"no {vmlinuz} in the kernel cache")
    return entry, release, vmlinuz


def fill_cache(base, entry, packages, release):
    started = time.monotonic()
    log(f"kernel cache: fetching {', '.join(f'{n} {v}' for n, v in packages.items())}")
    shutil.rmtree(entry, ignore_errors=True)
    download = entry / "download"
    apt_download([f"{name}={version}" for name, version in packages.items()], download)
    for deb in download.glob("*.deb"):
        target = entry / ("udev" if deb.name.startswith("udev_") else "root")
        target.mkdir(parents=True, exist_ok=True)
        run(["dpkg-deb", "-x", str(deb), str(target)])
    shutil.rmtree(download)
    run(["depmod", "-b", str(entry / "root"), release])
    (entry / ".complete").write_text("")
    for other in base.glob("linux-image-*"):  # an older kernel is of no more use
        if other != entry:
            shutil.rmtree(other, ignore_errors=True)
    log(f"kernel cache: ready in {time.monotonic() - started:.1f} s at {entry}")


# --- The boot image ----------------------------------------------------------------------------

def cpio_newc(entries):
    """entries: (name, mode, data, rdev major, rdev minor). The kernel unpacks this uncompressed."""
    out = bytearray()
    for inode, (name, mode, data, major, minor) in enumerate(entries + [("TRAILER!!!", 0, b"", 0, 0)], 1):
        encoded = name.encode() + b"\0"
        fields = (inode, mode, 0, 0, 1, 0, len(data), 0, 0, major, minor, len(encoded), 0)
        out += b"070701" + "".join(f"{value:08X}" for value in fields).encode() + encoded
        out += b"\0" * (-len(out) % 4) + data
        out += b"\0" * (-len(out) % 4)
    return bytes(out)


def boot_modules(modules_dir):
    """BOOT_MODULES and what they need, in load order, from depmod's modules.dep."""
    depends, paths = {}, {}
    for line in (modules_dir / "modules.dep").read_text().splitlines():
        module, _, needs = line.partition(":")
        name = pathlib.Path(module).name.split(".ko")[0].replace("-", "_")
        paths[name] = modules_dir / module
        depends[name] = [pathlib.Path(n).name.split(".ko")[0].replace("-", "_") for n in needs.split()]
    builtin = {pathlib.Path(line).name.split(".ko")[0].replace("-", "_")
               for line in (modules_dir / "modules.builtin").read_text().splitlines()}
    order = []

    def visit(name):
        if name in order or name in builtin:
            return
        if name not in paths:
            raise HarnessError(f"the kernel has no module {name}")
        for need in depends[name]:
            visit(need)
        order.append(name)

    for name in BOOT_MODULES:
        visit(name)
    return [(name, paths[name]) for name in order]


def statically_linked(path):
    """An ELF executable without an interpreter (PT_INTERP) needs no library from the host."""
    data = pathlib.Path(path).read_bytes()
    if data[:5] != b"\x7fELF\x02":
        return False
    phoff, phentsize, phnum = int.from_bytes(data[32:40], "little"), \
        int.from_bytes(data[54:56], "little"), int.from_bytes(data[56:58], "little")
    return all(int.from_bytes(data[phoff + i * phentsize:phoff + i * phentsize + 4], "little") != 3
               for i in range(phnum))


def make_initramfs(kernel, release, target):
    busybox = shutil.which("busybox") or "/bin/busybox"
    if not os.path.exists(busybox) or not statically_linked(busybox):
        raise HarnessError(f"{busybox} is not a static busybox: install busybox-static")
    entries = [(d, 0o40755, b"", 0, 0) for d in ("bin", "dev", "proc", "sys", "modules")]
    entries.append(("dev/console", 0o20600, b"", 5, 1))
    entries.append(("bin/busybox", 0o100755, pathlib.Path(busybox).read_bytes(), 0, 0))
    entries.append(("init", 0o100755, (HERE / "init").read_bytes(), 0, 0))
    modules = boot_modules(kernel / "root" / "lib" / "modules" / release)
    for name, path in modules:
        entries.append((f"modules/{name}.ko", 0o100644, path.read_bytes(), 0, 0))
    entries.append(("modules/order", 0o100644, "\n".join(n for n, _ in modules).encode() + b"\n", 0, 0))
    target.write_bytes(cpio_newc(entries))


def make_stick(folder, serial):
    content = folder / f"{serial}.d"
    content.mkdir()
    (content / "hello.txt").write_text(f"stick {serial}\n")
    image = folder / f"{serial}.img"
    run(["mkfs.ext4", "-q", "-F", "-L", serial, "-d", str(content), str(image), "16M"])
    return image


# --- QEMU and its two sockets -------------------------------------------------------------------

class LineSocket:
    def __init__(self, path, deadline):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        while True:
            try:
                self.sock.connect(str(path))
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise HarnessError(f"QEMU opened no socket {path}")
                time.sleep(0.05)
        self.buffer = b""

    def send(self, text):
        self.sock.sendall(text.encode() + b"\n")

    def line(self, timeout):
        while b"\n" not in self.buffer:
            self.sock.settimeout(max(timeout, 0.01))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise HarnessError("no answer in time") from None
            if not chunk:
                raise HarnessError("the other end closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def close(self):
        self.sock.close()


class Machine:
    def __init__(self, work, kernel, release, vmlinuz, initrd, program, images, accel, restore=None):
        self.work = work
        self.console = work / f"console-{accel}-{'second' if restore else 'first'}.log"
        qmp_path, agent_path = work / "qmp.sock", work / "agent.sock"
        for path in (qmp_path, agent_path):
            path.unlink(missing_ok=True)
        append = (f"console=ttyS0 panic=-1 loglevel=4 marvesk.agent={HERE / 'guest_agent.sh'} "
                  f"marvesk.kernel={kernel} marvesk.program={program}")
        if restore:
            append += f" marvesk.restore={restore}"
        args = ["qemu-system-x86_64", "-nodefaults", "-no-reboot", "-display", "none",
                "-machine", "pc", "-m", "1024", "-smp", "1",
                "-kernel", str(vmlinuz), "-initrd", str(initrd), "-append", append,
                "-chardev", f"file,id=console,path={self.console}", "-serial", "chardev:console",
                "-fsdev", "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap",
                "-device", "virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot",
                "-device", "qemu-xhci,id=xhci,p2=15,p3=15", "-audiodev", "none,id=silence",
                "-device", "virtio-serial-pci",
                "-chardev", f"socket,id=agent,path={agent_path},server=on,wait=off",
                "-device", "virtserialport,chardev=agent,name=marvesk.agent",
                "-chardev", f"socket,id=qmp,path={qmp_path},server=on,wait=off",
                "-mon", "chardev=qmp,mode=control"]
        args += ["-accel", "kvm", "-cpu", "host"] if accel == "kvm" else ["-accel", "tcg"]
        for serial, image in images.items():
            args += ["-blockdev", f"driver=raw,node-name={serial},file.driver=file,"
                                  f"file.filename={image},file.locking=off"]
        self.output = work / f"qemu-{accel}-{'second' if restore else 'first'}.log"
        with open(self.output, "w") as output:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT)
        self.qmp = self.agent = None
        self.events = []
        try:
            deadline = time.monotonic() + 30
            self.qmp = LineSocket(qmp_path, deadline)
            self.agent = LineSocket(agent_path, deadline)
            self.qmp.line(30)  # greeting
            self.command("qmp_capabilities")
        except (HarnessError, OSError):
            self.stop()
            raise

    def alive(self):
        return self.process.poll() is None

    def command(self, name, **arguments):
        self.qmp.send(json.dumps({"execute": name, "arguments": arguments}))
        while True:
            answer = json.loads(self.qmp.line(60))
            if "event" in answer:
                self.events.append(answer)
            elif "error" in answer:
                raise HarnessError(f"QEMU refused {name} {arguments}: {answer['error']['desc']}")
            elif "return" in answer:
                return answer["return"]

    def wait_event(self, event, device, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            for seen in self.events:
                if seen["event"] == event and seen.get("data", {}).get("device") == device:
                    self.events.remove(seen)
                    return
            self.events.append(json.loads(self.qmp.line(deadline - time.monotonic())))

    def ask(self, request, timeout=180):
        """One request to the guest agent: its output lines and status."""
        self.agent.send(request)
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            try:
                line = self.agent.line(deadline - time.monotonic())
            except HarnessError as error:
                raise HarnessError(f"guest agent, '{request}': {error}") from None
            if line.startswith("@@end "):
                return int(line.split()[1]), lines
            lines.append(line)

    def stop(self):
        if self.alive() and self.qmp:
            try:
                self.command("quit")
            except (HarnessError, OSError, ValueError):
                pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for channel in (self.qmp, self.agent):
            if channel:
                channel.close()

    def console_tail(self, lines=40):
        try:
            return "\n".join(self.console.read_text(errors="replace").splitlines()[-lines:])
        except OSError:
            return ""


def boot(work, kernel, release, vmlinuz, initrd, program, images, restore=None, accels=None):
    """Boots with KVM where it works, with TCG otherwise; returns the machine once its agent answers."""
    forced = os.environ.get("MARVESK_KERNEL_ACCEL")
    if forced:
        accels = [forced]
    elif not accels:
        accels = (["kvm"] if os.access("/dev/kvm", os.R_OK | os.W_OK) else []) + ["tcg"]
    for accel in accels:
        started = time.monotonic()
        machine = None
        try:
            machine = Machine(work, kernel, release, vmlinuz, initrd, program, images, accel, restore)
            if accel == "kvm":
                # Where KVM cannot run this kernel, QEMU stops at once or the kernel never
                # speaks; either shows within seconds.
                while "Linux version" not in machine.console_tail(1000):
                    if not machine.alive() or time.monotonic() - started > 15:
                        raise HarnessError("the kernel did not start")
                    time.sleep(0.2)
            status, lines = machine.ask("hello", timeout=300)
            log(f"booted {lines[0] if lines else ''} with {accel.upper()} in {time.monotonic() - started:.1f} s")
            for line in lines[1:]:
                log(f"  {line}")
            machine.accel = accel
            return machine
        except (HarnessError, OSError) as error:
            tail = ""
            if machine:
                machine.stop()
                tail = machine.console_tail()
            qemu_log = work / f"qemu-{accel}-{'second' if restore else 'first'}.log"
            output = qemu_log.read_text(errors="replace").strip() if qemu_log.exists() else ""
            if accel == accels[-1]:
                raise HarnessError(f"the guest did not come up with {accel}: {error}\n{output}\n{tail}")
            log(f"{accel.upper()} did not bring the guest up ({error}{': ' + output if output else ''});"
                " using TCG")
        except BaseException:
            if machine:
                machine.stop()
            raise
    raise HarnessError("no accelerator")


# --- The rows ----------------------------------------------------------------------------------

PLAIN, UAS = "usb-storage", "usb-uas"
# Devices other than sticks, by the serial number each is plugged with.
OTHERS = {"K": "usb-kbd", "K2": "usb-kbd", "H": "usb-hub", "N": "usb-net", "S": "usb-audio"}


def result(lines):
    """The fields of the agent's RESULT line."""
    for line in lines:
        if line.startswith("RESULT "):
            fields = {}
            for word in line[len("RESULT "):].split():
                key, _, value = word.partition("=")
                fields[key] = value
            fields["_line"] = line[len("RESULT "):]
            return fields
    return {"_line": " | ".join(lines)}


class Rows:
    def __init__(self, machine, sticks, kernel_log):
        self.machine = machine
        self.sticks = sticks  # serial -> PLAIN or UAS
        self.kernel_log = kernel_log
        self.failed = []
        self.count = 0
        self.started = time.monotonic()
        # How long a refused stick is watched for a disk: well past the time a usable stick
        # took to show its disk on this machine, and never less than 10 s.
        self.refused_window = 10
        self.last_disk_ms = 0

    # QEMU's side
    def plug(self, *serials, port=None):
        """Plugs each device into the controller, or into PORT ("15.1": behind the hub on 15)."""
        for serial in serials:
            kind = self.sticks.get(serial) or OTHERS[serial]
            where = {"bus": "xhci.0", **({"port": port} if port else {})}
            if kind == UAS:
                self.machine.command("device_add", driver="usb-uas", id=serial, serial=serial, **where)
                self.machine.command("device_add", driver="scsi-hd", id=f"{serial}-disk", bus=f"{serial}.0",
                                     drive=serial, lun=0)
                # a hot-plugged UAS device starts detached from its port
                self.machine.command("qom-set", path=f"/machine/peripheral/{serial}", property="attached",
                                     value=True)
            elif kind == PLAIN:
                self.machine.command("device_add", driver="usb-storage", id=serial, drive=serial,
                                     serial=serial, removable=True, **where)
            elif kind == "usb-audio":
                self.machine.command("device_add", driver=kind, id=serial, serial=serial,
                                     audiodev="silence", **where)
            else:
                self.machine.command("device_add", driver=kind, id=serial, serial=serial, **where)

    def pull(self, *serials):
        for serial in serials:
            self.machine.command("device_del", id=serial)
            self.machine.wait_event("DEVICE_DELETED", serial)
            self.ask(f"gone {serial}")

    # the guest's side
    def ask(self, request, timeout=180):
        status, lines = self.machine.ask(request, timeout)
        if status != 0 and not any(line.startswith("RESULT ") for line in lines):
            raise HarnessError(f"guest request '{request}' failed: {' | '.join(lines)}")
        return lines

    def usable(self, serial):
        probe = result(self.ask(f"probe {serial} 90"))
        if probe.get("disk", "none") == "none":
            return False, f"refused ({probe['_line']})"
        self.last_disk_ms = int(probe.get("after_ms", 0))
        use = result(self.ask(f"use {serial}"))
        if not use["_line"].startswith("usable"):
            return False, f"{use['_line']} ({probe['_line']})"
        return True, f"usable: {probe.get('disk')} mounted, read and written, " \
                     f"{probe.get('interfaces')}, disk after {probe.get('after_ms')} ms"

    def refused(self, serial):
        probe = result(self.ask(f"probe {serial} {self.refused_window}"))
        if probe.get("disk", "none") != "none":
            return False, f"usable: {probe['_line']}"
        if probe.get("disk_events", "0") != "0":
            return False, f"a disk appeared for a moment: {probe['_line']}"
        return True, f"refused: no disk in {self.refused_window} s, interfaces {probe.get('interfaces')}"

    def bound(self, serial, drivers, network=False):
        """Whether an interface of the device gets one of DRIVERS (a regular expression), and with
        NETWORK, whether it brought a network interface."""
        answer = result(self.ask(f"bound {serial} 60 {drivers}"))
        ok = re.search(rf"/({drivers})(,|$)", answer.get("interfaces", "")) is not None
        if network:
            # Which of the matching drivers wins the data interface is a race of module loads
            # (QEMU's adapter matches cdc_subset by its ids too); the lock's part is that every
            # interface is let in and the network interface comes.
            ok = ok and answer.get("net", "none") != "none" and "/auth0/" not in answer.get("interfaces", "")
        return ok, answer["_line"]

    def all_bound(self, serial, driver):
        """Whether every interface of the device is let in and bound to DRIVER, as a driver that
        claims its device's other interfaces (sound cards do) binds them."""
        answer = result(self.ask(f"bound {serial} 60 {driver}"))
        interfaces = answer.get("interfaces", "none").split(",")
        ok = interfaces != ["none"] and all(i.endswith(f"/auth1/{driver}") for i in interfaces)
        return ok, answer["_line"]

    def marvesk(self, option, expected):
        answer = result(self.ask(f"marvesk {option}"))
        ok = answer.get("rc") == "0" and answer["_line"].split("output=", 1)[-1].strip() == expected
        return ok, answer["_line"]

    def umount(self, serial):
        self.ask(f"umount {serial}")

    # the table
    def row(self, what, expected, outcome):
        ok, seen = outcome
        self.count += 1
        took = time.monotonic() - self.started
        log(f"{'ok  ' if ok else 'FAIL'} | {what} | expected: {expected} | seen: {seen} | {took:.1f} s")
        kernel = "\n".join(self.ask("kmsg"))
        self.kernel_log.write(f"=== {what}: {'ok' if ok else 'FAIL'}: {seen}\n{kernel}\n")
        self.kernel_log.flush()
        if not ok:
            self.failed.append(what)
            for line in self.ask("state") + self.ask("events"):
                log(f"     {line}")
            for line in kernel.splitlines():
                if any(word in line for word in ("usb", "scsi", "sd ", "uas", "storage", "EXT4", "authoriz")):
                    log(f"     kernel: {line}")
        self.started = time.monotonic()
        return ok


def first_boot(rows):
    r = rows
    # The guest starts from this machine's own configuration: one locked here starts unlocked.
    if not r.marvesk("--status", "unlocked")[0]:
        log(f"the guest started locked; unlocking: {r.marvesk('--unlock', 'unlocked')[1]}")
    r.plug("A")
    ok, seen = r.usable("A")
    r.row("unlocked, plug a stick", "usable", (ok, seen))
    if ok:
        r.refused_window = max(10, min(60, 3 * r.last_disk_ms // 1000 + 1))
    r.umount("A")
    r.pull("A")
    r.plug("N")
    r.row("unlocked, plug a USB network adapter (two interfaces)", "all let in, network interface",
          r.bound("N", "cdc_ether|cdc_subset|rndis_host", network=True))
    r.pull("N")

    r.row("--lock with no stick present", "exit 0, locked", r.marvesk("--lock", "locked"))
    r.plug("B", "U2")
    r.row("locked, plug a plain stick", "refused", r.refused("B"))
    r.row("locked, plug a UAS stick", "refused", r.refused("U2"))

    r.plug("K")
    r.row("locked, plug a USB keyboard", "binds usbhid", r.bound("K", "usbhid"))
    r.plug("N")
    r.row("locked, plug a USB network adapter (two interfaces)", "all let in, network interface",
          r.bound("N", "cdc_ether|cdc_subset|rndis_host", network=True))
    r.plug("S")
    r.row("locked, plug a USB sound card (one driver for both its interfaces)", "all bound to snd-usb-audio",
          r.all_bound("S", "snd-usb-audio"))
    r.plug("H", port="15")
    r.row("locked, plug a USB hub", "binds hub", r.bound("H", "hub"))
    r.plug("K2", port="15.1")
    r.plug("F", port="15.2")
    r.row("locked, a keyboard behind that hub", "binds usbhid", r.bound("K2", "usbhid"))
    r.row("locked, a stick behind that hub", "refused", r.refused("F"))
    r.pull("K", "N", "S", "K2", "F", "H")

    r.row("--unlock with refused sticks still plugged", "exit 0, unlocked", r.marvesk("--unlock", "unlocked"))
    r.row("after unlock, the refused plain stick, not replugged", "usable", r.usable("B"))
    r.row("after unlock, the refused UAS stick, not replugged", "usable", r.usable("U2"))
    r.umount("B")
    r.umount("U2")
    r.pull("B", "U2")

    r.plug("A")
    r.row("unlocked, plug a stick and mount it", "usable", r.usable("A"))
    r.row("--lock with that stick mounted", "exit 0, locked", r.marvesk("--lock", "locked"))
    r.row("the stick in use at lock time", "still usable", r.usable("A"))
    r.ask("trigger", timeout=300)
    r.row("the stick in use after udev replays every device (udevadm trigger)", "still usable", r.usable("A"))
    r.plug("C")
    r.row("locked with a stick in use, plug a second stick", "refused", r.refused("C"))

    r.pull("A")  # pulled out while mounted
    r.plug("D")
    r.row("the stick in use pulled out while mounted, plug another", "refused", r.refused("D"))
    r.umount("A")
    r.pull("C", "D")

    r.row("--unlock", "exit 0, unlocked", r.marvesk("--unlock", "unlocked"))
    r.plug("U1")
    r.row("unlocked, plug a UAS stick and mount it", "usable", r.usable("U1"))
    r.row("--lock with the UAS stick mounted", "exit 0, locked", r.marvesk("--lock", "locked"))
    r.plug("U2", "E")
    r.row("locked with a UAS stick in use, plug a UAS stick", "refused", r.refused("U2"))
    r.row("locked with a UAS stick in use, plug a plain stick", "refused", r.refused("E"))

    r.umount("U1")
    r.pull("U1", "U2", "E")
    r.plug("B")
    r.row("locked, every stick removed cleanly, plug one", "refused", r.refused("B"))

    r.row("--unlock", "exit 0, unlocked", r.marvesk("--unlock", "unlocked"))
    r.row("after unlock, the refused stick, not replugged", "usable", r.usable("B"))
    r.plug("C")
    r.row("unlocked, plug a stick", "usable", r.usable("C"))
    r.umount("B")
    r.umount("C")
    r.pull("B", "C")
    r.row("--lock before a reboot", "exit 0, locked", r.marvesk("--lock", "locked"))


def save_state(rows, folder):
    """What a disk would keep over a reboot: the lock's files and the registry."""
    target = None
    for line in rows.ask("save /etc/modprobe.d /etc/udev/rules.d /var/lib/marvesk"):
        if line.startswith("FILE /"):
            target = folder / line[len("FILE /"):]
        elif target:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(base64.b64decode(line))
            target = None


def second_boot(r):
    r.row("after a reboot while locked: --status", "exit 0, locked", r.marvesk("--status", "locked"))
    r.plug("B", "U2")
    r.row("after a reboot while locked, plug a plain stick", "refused", r.refused("B"))
    r.row("after a reboot while locked, plug a UAS stick", "refused", r.refused("U2"))
    r.plug("K")
    r.row("after a reboot while locked, plug a USB keyboard", "binds usbhid", r.bound("K", "usbhid"))
    r.row("--unlock with refused sticks still plugged", "exit 0, unlocked", r.marvesk("--unlock", "unlocked"))
    r.row("after unlock, the refused plain stick, not replugged", "usable", r.usable("B"))
    r.row("after unlock, the refused UAS stick, not replugged", "usable", r.usable("U2"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", type=pathlib.Path, help="the built marvesk")
    parser.add_argument("--keep", type=pathlib.Path, help="keep the logs in this folder")
    options = parser.parse_args()
    if os.geteuid() != 0:
        log("the kernel test needs root (it runs apt-get download and QEMU's 9p share of /): skipped")
        return SKIP
    program = options.program.resolve()
    if not program.is_file():
        log(f"no program at {program}")
        return 1
    for path in (program, HERE):
        if any(c.isspace() for c in str(path)):
            log(f"the kernel command line cannot carry the path {path}: move it to one without blanks")
            return 1
    for tool in ("qemu-system-x86_64", "busybox", "mkfs.ext4", "depmod", "apt-get", "dpkg-deb"):
        if not shutil.which(tool):
            log(f"{tool} is missing: run scripts/setup.sh --tests")
            return 1

    # A stop from outside (a CI time limit) still ends QEMU and removes the work folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    began = time.monotonic()
    work = pathlib.Path(tempfile.mkdtemp(prefix="marvesk-kernel-"))
    machine = None
    try:
        kernel, release, vmlinuz = kernel_cache()
        initrd = work / "initrd.cpio"
        make_initramfs(kernel, release, initrd)
        sticks = {"A": PLAIN, "B": PLAIN, "C": PLAIN, "D": PLAIN, "E": PLAIN, "F": PLAIN, "U1": UAS, "U2": UAS}
        images = {serial: make_stick(work, serial) for serial in sticks}
        log(f"prepared in {time.monotonic() - began:.1f} s")
        with open(work / "kernel.log", "w") as kernel_log:
            machine = boot(work, kernel, release, vmlinuz, initrd, program, images)
            rows = Rows(machine, sticks, kernel_log)
            first_boot(rows)
            save_state(rows, work / "restore")
            machine.stop()
            log("rebooting with the lock's files kept")
            machine = boot(work, kernel, release, vmlinuz, initrd, program, images, work / "restore",
                           [machine.accel])
            rows.machine = machine
            rows.started = time.monotonic()
            second_boot(rows)
            machine.stop()
            machine = None
        failed = rows.failed
        log(f"the kernel test took {time.monotonic() - began:.1f} s in all")
        log(f"kernel: {rows.count - len(failed)} passed, {len(failed)} failed")
        return 1 if failed else 0
    except (HarnessError, subprocess.CalledProcessError, OSError) as error:
        detail = getattr(error, "stderr", "") or ""
        log(f"the kernel test could not run: {error}\n{detail}")
        if machine:
            log(f"guest console:\n{machine.console_tail()}")
        return 1
    finally:
        if machine:
            machine.stop()
        if options.keep:
            shutil.copytree(work, options.keep, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("*.img", "*.sock", "*.d"))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
