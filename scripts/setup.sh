#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need. Idempotent and
# non-interactive: packages already present are not fetched again.
#   scripts/setup.sh             what the regular build and tests need
#   scripts/setup.sh sanitizers  that, and the compiler and run-times of scripts/sanitize.sh
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    googletest libgtest-dev libbenchmark-dev
    juce-modules-source
    libmysofa-dev libmysofa1 zlib1g-dev
    libfftw3-dev libsoxr-dev libcurl4-openssl-dev
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libxcomposite-dev libgl-dev libxtst-dev
    xvfb xauth x11-utils fonts-liberation
    libebur128-dev openssl python3 python3-numpy python3-netcdf4 ardour
    libzita-convolver-dev  # the renderer benchmark's reference only
    liblilv-dev x42-plugins  # the limiter benchmark's reference only
)

case "${1:-}" in
    "") ;;
    sanitizers) packages+=(clang-14 libclang-rt-14-dev llvm-14) ;;
    *) echo "usage: $0 [sanitizers]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections 2>/dev/null || true
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
