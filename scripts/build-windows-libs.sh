#!/usr/bin/env bash
# Builds static mingw-w64 libpng and libjpeg-turbo from Debian's source packages into
# build/windows-prefix (Debian ships no mingw builds of either, and its JUCE leaves out the
# copies JUCE normally bundles). Safe to run again: a finished prefix is kept.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PREFIX="${TAVORLINE_WINDOWS_PREFIX:-$ROOT/build/windows-prefix}"
WORK="$ROOT/build/windows-libs"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
STAMP="$PREFIX/.tavorline-libs-2"
JOBS="${TAVORLINE_JOBS:-4}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ -f "$STAMP" ] && [ -f "$PREFIX/lib/libpng16.a" ] && [ -f "$PREFIX/lib/libjpeg.a" ]; then
  echo "build-windows-libs: $PREFIX is up to date"
  exit 0
fi

mkdir -p "$WORK/src"
cd "$WORK/src"
# apt-get source drops privileges to _apt for the download where it can; let it write here.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$WORK/src" || true; fi
# Fetches a source package; when a mirror lacks the newest version's files, takes the next
# version apt knows of.
updated=0
fetch() {
  local pkg="$1" version
  ls "$pkg"_*.dsc >/dev/null 2>&1 && return 0
  apt-get source --download-only "$pkg" && return 0
  # The source lists may be older than the deb-src entry: read them once more.
  if [ $updated -eq 0 ]; then
    updated=1
    ${SUDO:-} apt-get -o DPkg::Lock::Timeout=600 update -qq || true
    apt-get source --download-only "$pkg" && return 0
  fi
  for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    echo "build-windows-libs: retrying $pkg at $version" >&2
    apt-get source --download-only "$pkg=$version" && return 0
  done
  echo "build-windows-libs: could not download the source package $pkg" >&2
  return 1
}
fetch libpng1.6
fetch libjpeg-turbo

unpack() { # name of the .dsc's package, directory to unpack into
  local dsc
  dsc="$(ls "$1"_*.dsc | sort | tail -n 1)"
  rm -rf "$2"
  dpkg-source --no-check -x "$dsc" "$2" >/dev/null
}
unpack libpng1.6 png
unpack libjpeg-turbo jpeg

common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DTAVORLINE_WINDOWS_PREFIX="$PREFIX")

rm -rf "$WORK/build-jpeg" "$WORK/build-png"
cmake -S jpeg -B "$WORK/build-jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -Wno-dev >/dev/null
cmake --build "$WORK/build-jpeg" -j"$JOBS" >/dev/null
cmake --install "$WORK/build-jpeg" >/dev/null

cmake -S png -B "$WORK/build-png" "${common[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -Wno-dev >/dev/null
cmake --build "$WORK/build-png" -j"$JOBS" >/dev/null
cmake --install "$WORK/build-png" >/dev/null

# JUCE's JPEG code defines JPEG_INTERNALS and so includes jpegint.h, which the install leaves out.
cp jpeg/jpegint.h "$PREFIX/include/"
# jconfig.h leaves out its 'boolean' typedef once windows.h (rpcndr.h) is in, yet JUCE wraps
# jpeglib.h in a namespace of its own and uses the name there: declare the same type again.
if ! grep -q 'tavorline: boolean' "$PREFIX/include/jconfig.h"; then
  cat >> "$PREFIX/include/jconfig.h" <<'EOH'

/* tavorline: boolean inside JUCE's namespace even after windows.h */
#ifdef __RPCNDR_H__
typedef unsigned char boolean;
#endif
EOH
fi

touch "$STAMP"
echo "build-windows-libs: installed libpng and libjpeg-turbo into $PREFIX"
