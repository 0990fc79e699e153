#!/usr/bin/env bash
# The run command: installs what is missing, builds the program (Release, no
# sanitizers, in its own build folder), makes a demo playout database and a
# settings file beside the program that points at it (an existing settings
# file is kept), and starts the window.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMOVIX_RUN_BUILD:-$root/build-run}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAMOVIX_SANITIZE=OFF >/dev/null
cmake --build "$build" --target TRAMOVIX

exe=$build/app/TRAMOVIX
db=$build/demo/orvella-demo.db
"$root/scripts/make-demo-db.sh" "$db"
echo "Demo database: $db"

ini=$(dirname "$exe")/TRAMOVIX.ini
if [ -e "$ini" ]; then
  echo "Settings file kept: $ini"
else
  # The settings file holds the connection string: owner only.
  (umask 077 && printf '[Database]\r\nConnectionString=DriverID=SQLite;Database=%s;OpenMode=ReadOnly\r\n[Parameters]\r\nSNDMELD=DEMOMLD\r\nSENDER=DEMO1\r\n' \
    "$db" >"$ini")
  echo "Settings file written: $ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! command -v xvfb-run >/dev/null 2>&1; then
  # No screen: a virtual one lets the window start all the same.
  echo "No DISPLAY: installing a virtual screen (xvfb)."
  (export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null) || true
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "No DISPLAY: starting the window on a virtual screen (xvfb-run); stop it with Ctrl+C."
    exec xvfb-run -a "$exe"
  fi
  echo "No DISPLAY: there is no screen to show the window on." >&2
  echo "Start it from a desktop session, or install xvfb and run: xvfb-run -a $exe" >&2
  exit 1
fi
exec "$exe"
