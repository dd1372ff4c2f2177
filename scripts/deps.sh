#!/usr/bin/env bash
# Installs the Debian packages Corvane needs, only those that are missing.
# Idempotent and quick when everything is present; refreshes the package lists
# only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3 strace libexpat1-dev zlib1g-dev juce-modules-source
  libpango1.0-dev fonts-dejavu-core fontconfig imagemagick python3-pil
  librtaudio-dev librtmidi-dev libasound2-dev libjack-jackd2-dev libcairo2-dev bison
  sox libsox-fmt-all libxml2-utils jackd2 xdg-utils locales python3-numpy
  pandoc weasyprint poppler-utils
  libx11-dev xvfb xauth xdotool xclip x11-utils unrtf openbox
  amsynth dpf-plugins-vst dragonfly-reverb-vst lsp-plugins-vst ardour
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to enable real-time scheduling; answer it ahead of time.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Tests prove that numbers as text ignore the process locale by switching to a
# comma-decimal locale first; make sure one exists.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
