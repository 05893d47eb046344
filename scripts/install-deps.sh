#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libvorbis-dev libgtest-dev libbenchmark-dev
  fonts-ipafont-gothic fonts-dejavu-core fontconfig xvfb xdotool x11-utils imagemagick weston python3
  # The display-end test: a window closed as a window manager closes it
  # (libX11), and what waits unread on the game's display connection (ss).
  libx11-dev iproute2
  # The title bar of the game's window in a Wayland session whose compositor
  # leaves decorations to its clients (GNOME, weston): only recommended by
  # libdecor, so --no-install-recommends would leave it out.
  libdecor-0-plugin-1-cairo
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
