#!/usr/bin/env bash
# Installs the build and test dependencies from Debian packages. Does nothing when all are present.
set -euo pipefail

packages=(
  g++ clang clang-format cmake ninja-build pkg-config ccache
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libgtest-dev libgmock-dev googletest
  g++-multilib locales
  libfreetype-dev fonts-dejavu-core libpng-dev libjpeg62-turbo-dev zlib1g-dev libogg-dev libvorbis-dev
  libsdl2-mixer-dev
  libclang-rt-14-dev
  libx11-dev libxi-dev xvfb libxtst-dev xfonts-base
  zenity xdg-utils
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The locale tests need a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
