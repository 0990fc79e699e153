#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL server on loopback for the tests.
#   pg-test-server.sh start DIR   -> prints "PORT" on success
#   pg-test-server.sh stop DIR
# DIR holds the data folder, the socket and the log; the server runs as the
# postgres user, listens on 127.0.0.1 on a free port and trusts local logins,
# except for the role "tramovix", which must give its password (SCRAM), so
# that a wrong password is really refused.
set -euo pipefail

cmd=${1:?start|stop}
dir=${2:?directory}
bin=/usr/lib/postgresql/$(ls /usr/lib/postgresql | sort -V | tail -n 1)/bin

case "$cmd" in
  start)
    mkdir -p "$dir"
    chown postgres: "$dir"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    runuser -u postgres -- "$bin/initdb" -D "$dir/data" --auth=trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    # The first matching line wins: put the password rule for the locked role
    # before initdb's trust lines.
    hba="$dir/data/pg_hba.conf"
    { printf 'host all tramovix 127.0.0.1/32 scram-sha-256\nhost all tramovix ::1/128 scram-sha-256\n'; cat "$hba"; } >"$hba.new"
    mv "$hba.new" "$hba"
    chown postgres: "$hba"
    runuser -u postgres -- "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
      -o "-k $dir -c listen_addresses=127.0.0.1 -p $port -c fsync=off -c full_page_writes=off" start >/dev/null
    echo "$port"
    ;;
  stop)
    if [ -d "$dir/data" ]; then
      runuser -u postgres -- "$bin/pg_ctl" -D "$dir/data" -w -m fast stop >/dev/null 2>&1 || true
    fi
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
