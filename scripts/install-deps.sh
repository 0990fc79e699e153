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
