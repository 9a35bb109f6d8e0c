#!/usr/bin/env bash
# Installs everything TELVIK needs on a Debian 12 machine: Debian packages with apt-get and
# the page libraries and page-test tools with npm ci. Quick when everything is present.
# `scripts/setup.sh windows` also installs the Windows cross build's tools (MinGW-w64, Wine,
# NSIS) and unpacks the Debian source packages that build compiles (scripts/setup_windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-linux}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache clang
  libhidapi-dev libudev-dev nlohmann-json3-dev libsimdjson-dev libfmt-dev libfftw3-dev libpulse-dev
  libmd-dev
  pulseaudio pulseaudio-utils
  libboost-dev libboost-stacktrace-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas
  librsvg2-bin icoutils fonts-dejavu-core
  chromium fonts-wqy-microhei
  desktop-file-utils appstream dpkg-dev file help2man tmux zsh bash-completion
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  xvfb xauth xdotool x11-utils wmctrl openbox imagemagick
  ratbagd dbus
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.telvik-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

if [ "$target" = windows ]; then
  bash scripts/setup_windows.sh
fi
