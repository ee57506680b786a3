#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  libmariadb-dev mariadb-server mariadb-client
  zlib1g-dev
  libsndfile1-dev libmpg123-dev libogg-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libpulse-dev libasound2-dev pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox
  libtag1-dev
  libcurl4-openssl-dev libssl-dev
  7zip cron
  fonts-dejavu-core fonts-noto-color-emoji adwaita-icon-theme
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev locales
  # the format check of the test command; .clang-format is set for its version 14
  clang-format
  sox lame ffmpeg vorbis-tools mpg123 flac openssl python3
  # desktop services: mail through xdg-email, notifications over a session bus
  xdg-utils dbus dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Stored value formats are tested under a "," and a "." decimal locale.
for loc in de_DE.UTF-8 ru_RU.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}\.utf-\?8$"; then
    [[ $(id -u) -ne 0 ]] && SUDO="sudo" || SUDO=""
    $SUDO sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    $SUDO locale-gen >/dev/null
  fi
done
