#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages that are missing for building,
# testing and running Brackenmoore. Works as root, or through sudo otherwise.
# Recommended packages are left out, so whatever the program and the tests
# rely on is named here: ca-certificates, for one, gives curl and the
# program's own TLS sockets the system's trusted certificates. The tests of
# real windows run on a display of their own: Xvfb, the openbox window manager
# on it, xdotool for the pointer and keys, xprop, xwininfo and xev (x11-utils)
# to read what the window system has, Qt's xcb platform (qt6-qpa-plugins). The
# program reads the window manager's frames from the X server (libxcb1-dev).
# A URL's host is mapped to ASCII as browsers map it, by ICU's UTS 46
# (libicu-dev; Qt itself runs on the same ICU).
# The sockets do TLS themselves with OpenSSL (libssl-dev), the library Qt
# loads as well, so that a body's reader on its own thread can decrypt it.
# The tests mount a FUSE view of a folder of their own (libfuse-dev: libfuse 2,
# the FUSE the installed fuse package and exfat-fuse use).
set -euo pipefail

packages=(
  git build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-declarative-dev libgl-dev qt6-translations-l10n
  libboost-context-dev zlib1g-dev qtkeychain-qt6-dev libssl-dev libicu-dev
  curl ca-certificates nginx tinyproxy openssl fonts-noto-cjk
  aria2 exfat-fuse exfatprogs libfuse-dev
  dbus-daemon gnome-keyring
  clang libclang-rt-14-dev
  xvfb openbox xdotool x11-utils qt6-qpa-plugins libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
