#!/usr/bin/env bash
# Installs the build into a staging folder and builds the .deb, then checks what a Linux
# desktop reads from them: the desktop entries, the AppStream data, the icons, the udev rule,
# the autostart entry and the maintainer scripts.
# Usage: install_test.sh <build folder> <cmake> <cpack>
set -euo pipefail
build=$1 cmake=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

app_id=org.example.telvik
icon_sizes=(16 24 32 48 64 128 256)
# Every file a user's system needs, relative to the root.
expected=(
  usr/bin/telvik
  usr/bin/telvikctl
  usr/share/man/man1/telvikctl.1
  usr/share/bash-completion/completions/telvikctl
  usr/share/zsh/vendor-completions/_telvikctl
  usr/lib/udev/rules.d/70-telvik.rules
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/telvik.svg
  etc/xdg/autostart/$app_id.desktop
)
for s in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/telvik.png"); done
# A build with the desktop shell has its module, which the program loads from there.
[ -f "$build/app/telvik-desktop.so" ] && expected+=(usr/lib/telvik/telvik-desktop.so)
# The modules loaded on first use (the sound capture, the spectrum, GNOME's settings) go
# beside it; the build puts them in its own lib/telvik.
modules=(telvik-pulse.so telvik-fft.so telvik-gnome-mouse.so)
for m in "${modules[@]}"; do
  [ -f "$build/lib/telvik/$m" ] || fail "the build has no module $m"
  expected+=("usr/lib/telvik/$m")
done

# ---- cmake --install into DESTDIR ----------------------------------------------------------
stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
for f in "${expected[@]}"; do
  [ -f "$stage/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$stage/usr/bin/telvik" ] || fail "the program is not executable"
[ -x "$stage/usr/bin/telvikctl" ] || fail "telvikctl is not executable"
# The man page is the help text: every subcommand is in it, and man reads it.
if [ -f "$stage/usr/share/man/man1/telvikctl.1" ]; then
  grep -q '^\.TH TELVIKCTL "1"' "$stage/usr/share/man/man1/telvikctl.1" || fail "telvikctl.1 is no man page"
  for sub in $("$stage/usr/bin/telvikctl" --help | sed -n 's/^  \([a-z]*\).*/\1/p'); do
    grep -q "^$sub" "$stage/usr/share/man/man1/telvikctl.1" || fail "the man page lacks the subcommand $sub"
  done
  if command -v man >/dev/null; then
    man -l "$stage/usr/share/man/man1/telvikctl.1" 2>/dev/null | grep -q 'telvikctl upgrade mouse0 --yes' \
      || fail "man does not render telvikctl.1"
  fi
fi
bash -n "$stage/usr/share/bash-completion/completions/telvikctl" || fail "the bash completion does not parse"
grep -q '^complete -F _telvikctl telvikctl' "$stage/usr/share/bash-completion/completions/telvikctl" \
  || fail "the bash completion does not register for telvikctl"
head -1 "$stage/usr/share/zsh/vendor-completions/_telvikctl" | grep -qx '#compdef telvikctl' || fail "the zsh completion has no #compdef"

for f in usr/share/applications/$app_id.desktop etc/xdg/autostart/$app_id.desktop; do
  desktop-file-validate "$stage/$f" || fail "desktop-file-validate $f"
done
grep -qx 'Exec=telvik' "$stage/usr/share/applications/$app_id.desktop" || fail "menu entry does not start telvik"
grep -qx 'Exec=telvik -s' "$stage/etc/xdg/autostart/$app_id.desktop" || fail "autostart entry does not start telvik -s"
for f in usr/share/applications/$app_id.desktop etc/xdg/autostart/$app_id.desktop; do
  icon=$(sed -n 's/^Icon=//p' "$stage/$f")
  [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$f names icon '$icon', which is not installed"
done

appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$stage/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "metainfo does not launch the installed desktop entry"

grep -q 'SUBSYSTEM=="hidraw".*TAG+="uaccess"' "$stage/usr/lib/udev/rules.d/70-telvik.rules" \
  || fail "udev rule gives no uaccess to hidraw nodes"

for s in "${icon_sizes[@]}"; do
  png=$stage/usr/share/icons/hicolor/${s}x${s}/apps/telvik.png
  file -b "$png" | grep -q "PNG image data, $s x $s," || fail "icon ${s}x${s} is $(file -b "$png")"
done

# ---- cpack -G DEB --------------------------------------------------------------------------
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null) || fail "cpack -G DEB"
debs=("$work"/deb/*.deb)
if [ ! -f "${debs[0]}" ]; then
  fail "no .deb built"
else
  deb=${debs[0]}
  listing=$(dpkg-deb -c "$deb")
  for f in "${expected[@]}"; do
    grep -q " \./$f\$" <<<"$listing" || fail ".deb does not hold $f"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libhidapi-hidraw0' <<<"$depends" || fail ".deb Depends lacks the HID library: '$depends'"
  grep -q 'libc6' <<<"$depends" || fail ".deb Depends lacks libc6: '$depends'"
  # The program's own libraries and those of the modules, which it loads from the package.
  for lib in libmd0 libpulse0 libfftw3-double3 libglib2.0-0; do
    grep -q "$lib" <<<"$depends" || fail ".deb Depends lacks $lib: '$depends'"
  done

  # The post-install and post-removal steps reload udev where it exists, and never fail the
  # package operation: not where udevadm is missing, nor where udev does not run.
  dpkg-deb -e "$deb" "$work/control"
  fake=$work/fakebin
  mkdir -p "$fake"
  printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$work/udevadm.log" >"$fake/udevadm"
  chmod +x "$fake/udevadm"
  for script in postinst postrm; do
    [ -x "$work/control/$script" ] || { fail ".deb has no executable $script"; continue; }
    action=configure
    [ "$script" = postrm ] && action=remove
    rm -f "$work/udevadm.log"
    PATH=$fake:/usr/bin:/bin "$work/control/$script" "$action" || fail "$script $action fails when udevadm fails"
    grep -qx 'control --reload-rules' "$work/udevadm.log" 2>/dev/null || fail "$script $action does not reload the rules"
    grep -q '^trigger .*--subsystem-match=hidraw' "$work/udevadm.log" 2>/dev/null || fail "$script $action does not trigger hidraw"
    PATH=$work/empty "$work/control/$script" "$action" || fail "$script $action fails without udevadm"
  done
  rm -f "$work/udevadm.log"
  PATH=$fake:/usr/bin:/bin "$work/control/postinst" abort-upgrade || fail "postinst abort-upgrade"
  [ ! -e "$work/udevadm.log" ] || fail "postinst reloads udev on abort-upgrade"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "install and .deb: all checks passed"
