#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the tests and the program need. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev libqt6svg6
  libjpeg62-turbo-dev libjpeg-turbo-progs
  googletest libgtest-dev libbenchmark-dev
  fonts-ipafont-gothic fonts-liberation2
  xvfb xauth xdotool x11-utils
  cups printer-driver-cups-pdf poppler-utils
  clang libclang-rt-14-dev clang-format
  libspng-dev libtiff-dev libtiff-tools libcups2-dev libqpdf-dev libpoppler-cpp-dev
  openbox parallel openssh-server openssh-client rsync
  imagemagick
)

# Ubuntu names the libjpeg-turbo development package libjpeg-turbo8-dev; libjpeg-dev points to it everywhere.
if ! apt-cache show libjpeg62-turbo-dev >/dev/null 2>&1; then
  packages=("${packages[@]/libjpeg62-turbo-dev/libjpeg-dev}")
fi
if ! apt-cache show libclang-rt-14-dev >/dev/null 2>&1; then
  packages=("${packages[@]/libclang-rt-14-dev/}")
fi

missing=()
for p in "${packages[@]}"; do
  [ -n "$p" ] || continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
