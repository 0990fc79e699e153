#!/usr/bin/env bash
# The program without the PostgreSQL client library and the ODBC driver
# manager: in a private mount namespace the files of libpq.so.5 and
# libodbc.so.2 are covered by /dev/null (so loading them fails as if they were
# broken or gone), then
#   (a) the real program starts and is still running after two seconds;
#   (b) the probe shows that an export from SQLite works and that a PG and an
#       MSSQL connection each fail naming the library.
# Usage: hidden-client-libraries.sh PROGRAM PROBE
# Exit 77 (skipped) when not root or without unshare; a failure where CI is set.
set -euo pipefail

program=${1:?program}
probe=${2:?probe}

# A case that cannot run here is skipped (77) with its reason; where CI is
# set it fails instead, as the test helpers' cases do (tests/support/CannotRun.h).
cannot_run() {
  if [ -n "${CI+set}" ]; then
    echo "FAILED: CI is set, but this cannot run: $1"
    exit 1
  fi
  echo "SKIPPED: $1"
  exit 77
}

if [ "${3:-}" != --inside ]; then
  if [ "$(id -u)" != 0 ]; then
    cannot_run "a private mount namespace needs root"
  fi
  if ! command -v unshare >/dev/null 2>&1; then
    cannot_run "unshare (util-linux) is not installed"
  fi
  exec unshare -m bash "$0" "$program" "$probe" --inside
fi

# Mounts made here must not reach the rest of the system.
mount --make-rprivate /
for library in libpq.so.5 libodbc.so.2; do
  paths=$(ldconfig -p | awk -v name="$library" '$1 == name { print $NF }')
  if [ -z "$paths" ]; then
    echo "FAILED: the system has no $library to hide (ldconfig -p)"
    exit 1
  fi
  for path in $paths; do
    mount --bind /dev/null "$(readlink -f "$path")"
    echo "hidden: $path -> $(readlink -f "$path")"
  done
done

# (a) The program comes up. It runs from a folder of its own, where it looks
# for its settings file.
work=$(mktemp -d /tmp/tramovix-hidden.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/TRAMOVIX"
(cd "$work" && QT_QPA_PLATFORM=offscreen exec ./TRAMOVIX >"$work/program.log" 2>&1) &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAILED: the program ended within two seconds:"
  cat "$work/program.log"
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "the program was still running after two seconds"

# (b) The data access without the two libraries.
"$probe"
