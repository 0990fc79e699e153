#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, starts a throwaway PostgreSQL server on
# loopback, runs every test, runs the tests that depend on the ANSI code page
# again under a Cyrillic and a German locale, and stops the server on every
# exit path. CI, when set, passes through to the tests unchanged: there a case
# that cannot run fails instead of being skipped.
set -euo pipefail

# One locale for the run, whatever the caller's (the tests pin theirs too).
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LANGUAGE

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMOVIX_TEST_BUILD:-$root/build-test}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAMOVIX_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

pgdir=$(mktemp -d /tmp/tramovix-pg.XXXXXX)
cleanup() {
  "$root/scripts/pg-test-server.sh" stop "$pgdir" || true
  rm -rf "$pgdir"
}
trap cleanup EXIT INT TERM

port=$("$root/scripts/pg-test-server.sh" start "$pgdir")
export TRAMOVIX_TEST_PG_HOST=127.0.0.1
export TRAMOVIX_TEST_PG_PORT=$port
export TRAMOVIX_TEST_PG_USER=postgres
export TRAMOVIX_TEST_PG_DIR=$pgdir
# A password-protected login for the refused-login cases (pg-test-server.sh
# makes this role give its password). The password holds the characters a
# connection string treats specially, so the tests also show they get through.
export TRAMOVIX_TEST_PG_LOCKED_USER=tramovix
export TRAMOVIX_TEST_PG_LOCKED_PASSWORD='se;cr}et{=x'
psql -h 127.0.0.1 -p "$port" -U postgres -q -v ON_ERROR_STOP=1 \
  -c "CREATE ROLE tramovix LOGIN PASSWORD '$TRAMOVIX_TEST_PG_LOCKED_PASSWORD'" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

cd "$build"
ctest --output-on-failure -j "$(nproc)"
# The code page follows the user's locale: the tests that depend on it set
# the one they need, and must pass whatever the run's locale is.
for locale in ru_RU.UTF-8 de_DE.UTF-8; do
  echo "== the code-page tests under LANG=LC_ALL=$locale"
  LANG=$locale LC_ALL=$locale ctest --output-on-failure -j "$(nproc)" -L codepage
done
