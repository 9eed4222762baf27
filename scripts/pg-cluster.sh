#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A throwaway PostgreSQL cluster for the tests and benchmarks of server ledgers.
#
#   pg-cluster.sh start DIR   makes a cluster in a new folder under /tmp (the server's owner must
#                             reach it, whatever the permissions on the way to DIR), starts it on
#                             a private socket there and on 127.0.0.1 at a free port, and writes
#                             the administrator's URI to DIR/uri (also printed)
#   pg-cluster.sh stop DIR    stops it and removes both folders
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
  home=$(mktemp -d /tmp/corvan-pg.XXXXXX)
  chmod 755 "$home"
  echo "$home" >"$dir/cluster"
  [ "$(id -u)" -eq 0 ] && chown postgres "$home"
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
  as_owner "$bindir/initdb" -D "$home/data" -U corvan --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$home/initdb.log" 2>&1 \
    || { cat "$home/initdb.log" >&2; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 \
    -o "-k $home -p $port -h 127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null \
    || { cat "$home/server.log" >&2; exit 1; }
  uri="postgresql://corvan@/postgres?host=$home&port=$port"
  echo "$uri" >"$dir/uri"
  echo "$uri"
  ;;
stop)
  home=$(cat "$dir/cluster" 2>/dev/null || true)
  if [ -n "$home" ] && [ -d "$home/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$home/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$home" in /tmp/corvan-pg.*) rm -rf "$home" ;; esac
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
