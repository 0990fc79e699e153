#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing. Run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  unixodbc unixodbc-dev tdsodbc odbc-postgresql libsqliteodbc
  libicu-dev
  qt6-base-dev
  fonts-dejavu-core
  # The window's font: a free Tahoma made to Tahoma's metrics.
  fonts-wine
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales the tests run under: the code page follows the user's locale
# (Cyrillic for ru, Western for de, en and fr), and the code-page tests run
# once under a Cyrillic and once under a German locale.
for name in ru_RU de_DE en_US fr_FR; do
  if ! locale -a 2>/dev/null | grep -qix "$name.utf-\?8"; then
    echo "Generating the locale $name.UTF-8"
    localedef -i "$name" -c -f UTF-8 "$name.UTF-8"
  fi
done
