#!/usr/bin/env bash
# Installs the Debian packages ZQR needs. Idempotent; runs as root or through sudo. Nothing is
# fetched from outside Debian's archive.
#   install-deps.sh        what building the plug-ins, the tools and the Debian package needs
#   install-deps.sh test   that, plus what the test suite and the benchmarks need
set -euo pipefail

build_packages=(
  cmake ninja-build pkg-config g++ ccache juce-modules-source juce-tools dpf-source
  libfreetype-dev libfontconfig-dev libcurl4-openssl-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev
  # JUCE draws no text at all without an installed font
  fonts-dejavu-core
  # the LV2 TTL writer runs in its own /dev/shm (unshare); the .deb's dependencies (dpkg-shlibdeps)
  util-linux dpkg-dev
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils qtractor imagemagick
  # the LV2 bundles through Debian's LV2 tools: lv2_validate (and its schemas), sord_validate,
  # lv2apply, lv2file and lv2bench; jalv on JACK's dummy driver (jackd2: jackd, jack_wait,
  # jack_transport)
  lv2-dev sordi lilv-utils jalv lv2file jackd2
  # the headless DAW session test of the LV2 and VST3 bundles (ardour7-lua)
  ardour
  # the session benchmark's baseline: a plain stereo compressor (CLAP, LV2, VST3), and lilv,
  # its host for LV2 bundles
  zam-plugins liblilv-dev
  # sanitizers and fuzzing
  clang-14 libclang-rt-14-dev
)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update
  "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
