#!/usr/bin/env bash
# The Windows cross build's tools and sources, from Debian only: the MinGW-w64 compiler with
# POSIX threads, Wine to run what it builds, NSIS for the installer, zlib built for MinGW, and
# the source packages of the libraries Debian ships only as Linux binaries (simdjson, hidapi,
# kissfft). The sources are unpacked once into build/windows-deps/src; the Windows build
# compiles them (cmake/DependenciesWindows.cmake). Called by `scripts/setup.sh windows`.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis libz-mingw-w64-dev dpkg-dev
  googletest libboost-dev libfmt-dev nlohmann-json3-dev
  xvfb xauth
)
SOURCES=(simdjson hidapi kissfft)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

deps=build/windows-deps/src
want=()
for s in "${SOURCES[@]}"; do
  [ -f "$deps/$s.unpacked" ] || want+=("$s")
done
[ ${#want[@]} -eq 0 ] && exit 0

# Source entries for the same archives the machine installs binaries from: each Debian
# binary entry ("deb" line or "Types: deb" stanza) is copied as a source entry. Nothing is
# written when the machine already has source entries.
have_src() {
  grep -rqsE '^(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! have_src; then
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Only the stanzas of Debian's own archive key.
    awk 'BEGIN{RS=""; ORS="\n\n"} /debian-archive-keyring/ && /(^|\n)Types:[^\n]*deb/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" >>"$tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb[[:space:]]' "$f" | grep -i debian | sed 's/^deb[[:space:]]/deb-src /' >>"$tmp" || true
  done
  if [ ! -s "$tmp" ]; then
    echo "setup: no Debian package entries in /etc/apt to derive source entries from" >&2
    rm -f "$tmp"
    exit 1
  fi
  if grep -q '^Types:' "$tmp"; then
    $SUDO install -m 0644 "$tmp" /etc/apt/sources.list.d/telvik-debian-src.sources
  else
    $SUDO install -m 0644 "$tmp" /etc/apt/sources.list.d/telvik-debian-src.list
  fi
  rm -f "$tmp"
  $SUDO apt-get update -qq
fi

mkdir -p "$deps"
for s in "${want[@]}"; do
  work=$(mktemp -d "$deps/.$s.XXXX")
  (cd "$work" && apt-get source -qq "$s" >/dev/null)
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [ -n "$dir" ] || { echo "setup: apt-get source $s unpacked nothing" >&2; exit 1; }
  rm -rf "${deps:?}/$s"
  mv "$dir" "$deps/$s"
  rm -rf "$work"
  touch "$deps/$s.unpacked"
done
