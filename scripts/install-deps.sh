#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Skorvane need.
# Only what is missing is installed; apt-get runs as root, through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake pkg-config file
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  libcurl4-openssl-dev nlohmann-json3-dev libgumbo-dev libpsl-dev qtkeychain-qt6-dev
  fonts-noto-color-emoji qt6-translations-l10n
)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils xdotool xclip imagemagick
    xfce4-settings dbus-daemon dbus-bin at-spi2-core gnome-keyring libsecret-tools
    lintian desktop-file-utils appstream
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
