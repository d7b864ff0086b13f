#!/usr/bin/env bash
# Installs what building, running and testing Keyroll needs (Debian, as root).
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins qt6-gtk-platformtheme libgl-dev libgtest-dev libbenchmark-dev
      libxcb1-dev xvfb xauth xdotool x11-xkb-utils xkb-data python3 python3-dbfread python3-dbf fonts-dejavu-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
