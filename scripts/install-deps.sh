#!/usr/bin/env bash
# Installs every Debian package Velaport needs to build, run and test.
# Idempotent: apt-get update runs only when a package is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libjsoncpp-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  libx264-dev libyuv-dev
  libsdl2-dev libsdl2-image-dev
  libcurl4-openssl-dev libcrypto++-dev libtinyxml2-dev libqrencode-dev
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev libxss-dev x11-utils xdotool xclip
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-damage0-dev x11-xserver-utils tigervnc-standalone-server
  libgtk-3-dev libayatana-appindicator3-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev xcompmgr
  xvfb openbox fonts-noto-cjk fonts-dejavu-core imagemagick zbar-tools
  iproute2 procps psmisc dbus-daemon dbus-bin xdg-utils nftables libfaketime debootstrap desktop-file-utils
  pkexec polkitd strace
  openssl
  clang libclang-rt-14-dev
  libreoffice-impress libreoffice-gtk3 libreoffice-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Waits for another installation holding the package lock instead of failing at once.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
