#!/usr/bin/env bash
# Installs the built package into a fresh Debian 12 root with apt-get (which
# pulls what the package declares), checks what landed, then starts the
# installed receiver there in a network namespace of its own and lets the
# device emulator discover it from a second namespace joined by a veth pair. Needs root,
# debootstrap and Debian's archive.
#   scripts/check-deb-install.sh [PACKAGE.deb]    (default: build/default/package/velaport_*.deb)
# VP_DEB_ROOT=DIR reuses (or keeps) the Debian root in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:-$(ls build/default/package/velaport_*.deb | head -1)}")
root=${VP_DEB_ROOT:-$(mktemp -d /tmp/velaport-deb-root.XXXXXX)}
ns="vp-deb-r$$"      # the receiver, 10.252.0.1
device_ns="vp-deb-d$$"  # the emulated device, 10.252.0.2
receiver_pid=""

cleanup() {
  for n in "$ns" "$device_ns"; do
    if ip netns list 2>/dev/null | grep -q "^$n"; then
      for pid in $(ip netns pids "$n" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
      sleep 1
      ip netns del "$n" 2>/dev/null || true
    fi
  done
  umount "$root/proc" 2>/dev/null || true
}
trap cleanup EXIT

if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  echo "== debootstrap bookworm (minbase) into $root"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.debootstrap.log"
fi
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
echo "== apt-get install ./$(basename "$deb")"
chroot "$root" apt-get update -q >/dev/null
chroot "$root" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q "/tmp/$(basename "$deb")" | tail -3
chroot "$root" dpkg-query -W -f='${Package} ${Version} ${Status}\n' velaport

echo "== installed files"
for f in /usr/bin/velaport /usr/lib/velaport/Velaport /usr/lib/velaport/VelaportService \
         /usr/lib/velaport/VelaportLauncher /usr/lib/velaport/lang/lang_EN.ini \
         /usr/lib/velaport/skin/110.xml /usr/share/applications/velaport.desktop \
         /usr/share/icons/hicolor/32x32/apps/velaport.png; do
  [[ -e "$root$f" ]] || { echo "missing: $f" >&2; exit 1; }
  echo "ok $f"
done
grep '^Exec=' "$root/usr/share/applications/velaport.desktop"
# Every library the programs need is there.
if chroot "$root" sh -c 'ldd /usr/lib/velaport/Velaport /usr/lib/velaport/VelaportService' \
    | grep 'not found'; then
  echo "libraries missing" >&2
  exit 1
fi

echo "== the installed receiver answers discovery"
ip netns add "$ns"
ip netns add "$device_ns"
ip link add "vpr$$" type veth peer name "vpd$$"
ip link set "vpr$$" netns "$ns"
ip link set "vpd$$" netns "$device_ns"
ip -n "$ns" addr add 10.252.0.1/30 dev "vpr$$"
ip -n "$device_ns" addr add 10.252.0.2/30 dev "vpd$$"
for n in "$ns" "$device_ns"; do ip -n "$n" link set lo up; done
ip -n "$ns" link set "vpr$$" up
ip -n "$device_ns" link set "vpd$$" up
mkdir -p "$root/tmp/vp-home/config" "$root/tmp/vp-home/run"
chmod 700 "$root/tmp/vp-home/run"
ip netns exec "$ns" chroot "$root" env -i HOME=/tmp/vp-home XDG_CONFIG_HOME=/tmp/vp-home/config \
  XDG_RUNTIME_DIR=/tmp/vp-home/run PATH=/usr/bin:/bin /usr/bin/velaport --headless \
  >"$root/tmp/vp-home/receiver.out" 2>&1 &
receiver_pid=$!
answered=false
for _ in $(seq 20); do
  if ip netns exec "$device_ns" build/default/bin/vpdevice --receiver 10.252.0.1 --seconds 1 \
      >"$root/tmp/vp-home/device.out" 2>&1 && grep -q '^receiver 10.252.0.1' "$root/tmp/vp-home/device.out"; then
    answered=true
    break
  fi
  sleep 0.5
done
cat "$root/tmp/vp-home/device.out"
kill -TERM "$receiver_pid" 2>/dev/null || true
wait "$receiver_pid" 2>/dev/null || true
$answered || { echo "the installed receiver did not answer" >&2; exit 1; }
echo "== done: installed on a fresh Debian 12 root and answering discovery"
