#!/usr/bin/env bash
# Installs what building and testing Tessellon needs on Debian 12. Safe to run again: it installs
# only what is missing and says nothing when everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source
    libminizip-dev zlib1g-dev libboost-dev librubberband-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
    libcurl4-gnutls-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libfluidsynth-dev timgm6mb-soundfont
    xvfb xauth zip unzip
)

# The build fetches the Montserrat fonts with npm; Debian's packages serve when no npm is installed.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
