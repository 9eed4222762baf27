#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks of server ledgers.
#
#   pg-cluster.sh start DIR   makes a cluster in DIR (which must not exist), starts it on a
#                             private socket in DIR and on 127.0.0.1 at a free port, and writes
#                             the administrator's URI to DIR/uri (also printed)
#   pg-cluster.sh stop DIR    stops it and removes DIR
#
# The administrator "corvan" connects through the socket without a password; over TCP every
# role needs its password (scram-sha-256). The server refuses to run as root: as root the
# cluster belongs to the "postgres" system user that Debian's package creates.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server programs not found (install the postgresql package)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$command" in
start)
  # A cluster left by an interrupted run is stopped and replaced.
  if [ -d "$dir" ]; then
    bash "$0" stop "$dir"
  fi
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  # A free port: the first of a few random ones that nothing listens on.
  port=
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      port=$p
      break
    fi
  done
  [ -n "$port" ] || { echo "no free port found" >&2; exit 1; }
  as_owner "$bindir/initdb" -D "$dir/data" -U corvan --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -p $port -h 127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  uri="postgresql://corvan@/postgres?host=$dir&port=$port"
  echo "$uri" >"$dir/uri"
  echo "$uri"
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
