#!/usr/bin/env bash
# Installs what the Windows x64 build and its Wine test run need: the mingw-w64 cross
# toolchain, mingw zlib, Wine and Xvfb, and source-package support for the libpng and
# libjpeg-turbo sources. Safe to run again: nothing is installed or added twice.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
APT_OPTS=(-o DPkg::Lock::Timeout=600)

packages=(
  cmake ninja-build pkg-config dpkg-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  googletest juce-modules-source
  wine wine64 xvfb xauth x11-utils
)

# Source packages: derive a deb-src entry from the machine's own Debian entries, so the
# project never names a mirror of its own.
DEBSRC=/etc/apt/sources.list.d/tavorline-deb-src.sources
DEBSRC_LIST=/etc/apt/sources.list.d/tavorline-deb-src.list
need_update=0
has_debsrc() {
  grep -rqsE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources 2>/dev/null && return 0
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null && return 0
  return 1
}
if ! has_debsrc; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^([[:space:]]*Types:).*/\1 deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee "$DEBSRC" >/dev/null
  elif grep -qsE '^[[:space:]]*deb[[:space:]].*debian' /etc/apt/sources.list; then
    grep -E '^[[:space:]]*deb[[:space:]].*debian' /etc/apt/sources.list \
      | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/' | $SUDO tee "$DEBSRC_LIST" >/dev/null
  else
    echo "install-windows-deps: found no Debian apt entry to derive a deb-src entry from" >&2
    exit 1
  fi
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $SUDO apt-get "${APT_OPTS[@]}" update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get "${APT_OPTS[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The posix thread model is the one that gives std::thread and std::mutex.
for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine; do
  command -v "$tool" >/dev/null || { echo "install-windows-deps: $tool is missing" >&2; exit 1; }
done
echo "install-windows-deps: done"
