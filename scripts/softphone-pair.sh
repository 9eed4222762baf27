#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND beside a pair of baresip softphones on the loopback, in a
# network namespace of its own (unshare -n, only the loopback up), so the
# calls' packets never leave 127.0.0.1:
#   the desk's softphone    sip:desk@127.0.0.1:5060, control port 127.0.0.1:4444
#   the caller              sip:+390212345678@127.0.0.1:5080, control port 127.0.0.1:4445
# e.g.  scripts/softphone-pair.sh build/bench/corvan-bench softphone-call big.mdb --address 127.0.0.1:4444
# A server ledger is reached through its socket folder (host=/path in the URI).
set -euo pipefail
if [ -z "${CORVAN_PAIR_NETNS:-}" ]; then
  export CORVAN_PAIR_NETNS=1
  exec unshare -n bash -c 'ip link set lo up && ip route add default dev lo && exec "$0" "$@"' "$0" "$@"
fi
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$dir"' EXIT
for who in desk caller; do
  if [ $who = desk ]; then sip=5060; ctl=4444; user=desk; else sip=5080; ctl=4445; user=+390212345678; fi
  mkdir -p "$dir/$who"
  cat >"$dir/$who/config" <<CONF
poll_method epoll
sip_listen 127.0.0.1:$sip
audio_player aubridge,nil
audio_source ausine,440
audio_alert aubridge,nil
module_path /usr/lib/baresip/modules
module account.so
module opus.so
module ausine.so
module aubridge.so
module menu.so
module ctrl_tcp.so
ctrl_tcp_listen 127.0.0.1:$ctl
CONF
  echo "<sip:$user@127.0.0.1:$sip>;regint=0" >"$dir/$who/accounts"
  : >"$dir/$who/contacts"
  baresip -f "$dir/$who" >"$dir/$who.log" 2>&1 &
done
for port in 4444 4445; do
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
    sleep 0.1
  done
done
"$@"
