#!/usr/bin/env bash
# Installs the Debian packages and the locale the project needs, skipping what is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk locales
  xvfb xdotool libx11-dev wmctrl openbox dbus at-spi2-core
  nginx zlib1g-dev curl
  desktop-file-utils appstream dpkg-dev file lintian man-db
  libproxy-dev python3-pyatspi clang libclang-rt-14-dev libsqlite3-dev
  libarchive-dev libssl-dev libuchardet-dev libzip-dev p7zip-full epubcheck
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -ne 0 ]; then
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that numbers are read and written the same
# whatever the process locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
