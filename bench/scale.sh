#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The growth table: makes ledgers of 1,000,000 and 10,000,000 movements (a file
# and a server ledger of each), runs every corvan-bench operation on both sizes
# side by side, best of three, and writes docs/PERFORMANCE.md with a chart of
# each operation's time against the ledger's size (docs/performance.png, drawn
# with gnuplot).
#
#   bench/scale.sh [--bench PATH] [--old PATH] [--data DIR] [--server URI] [--runs N]
#                  [--sizes "1000000 10000000"] [--reuse] [--out DOC]
#
#   --bench   the corvan-bench to measure (default build/bench/corvan-bench)
#   --old     an earlier corvan-bench: its 1M figures are measured in the same
#             run and shown beside the others
#   --data    where the ledgers go (default /tmp/scale-data; never the repository)
#   --server  the administrator's URI of a PostgreSQL cluster (database part
#             "postgres"); without it a throwaway cluster is made with
#             scripts/pg-cluster.sh and stopped at the end
#   --reuse   keeps ledgers already made by an earlier run (the times of their
#             making are kept from it, in DIR/generate.tsv)
#   --generate-only  makes the ledgers and stops
#   --report-only    writes the document and chart again from DIR/results.tsv
#   --engines "file server"  the ledgers to measure (default both)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=$here/build/bench/corvan-bench
old=
data=/tmp/scale-data
server=
runs=3
sizes="1000000 10000000"
reuse=0
generate_only=0
report_only=0
engines="file server"
out=$here/docs/PERFORMANCE.md
while [ $# -gt 0 ]; do
  case "$1" in
  --bench) bench=$2; shift 2 ;;
  --old) old=$2; shift 2 ;;
  --data) data=$2; shift 2 ;;
  --server) server=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --sizes) sizes=$2; shift 2 ;;
  --reuse) reuse=1; shift ;;
  --generate-only) generate_only=1; shift ;;
  --report-only) report_only=1; shift ;;
  --engines) engines=$2; shift 2 ;;
  --out) out=$2; shift 2 ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$data" in
"$here"/*) echo "the ledgers never go into the repository: $data" >&2; exit 2 ;;
esac
command -v gnuplot >/dev/null || { echo "gnuplot is needed (apt-get install gnuplot-nox)" >&2; exit 1; }
command -v psql >/dev/null || { echo "psql is needed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no corvan-bench at $bench" >&2; exit 1; }
mkdir -p "$data"
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")
reports=$here/resources/reports
results=$data/results.tsv
made=$data/generate.tsv
[ "$reuse" -eq 1 ] && [ -f "$made" ] || : >"$made"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
[ "$report_only" -eq 1 ] || [ "$generate_only" -eq 1 ] || echo "$load_before" >>"$data/load"

if [ "$report_only" -eq 1 ]; then
  sizes=$(cut -f3 "$results" | sort -n | uniq | tr '\n' ' ' | sed 's/ $//')
  load_before="(not measured again)"
  [ -f "$data/load" ] && load_before=$(paste -sd';' "$data/load" | sed 's/;/; /g')
fi
if [ -z "$server" ]; then
  server=$(bash "$here/scripts/pg-cluster.sh" start "$data/pg" | tail -1)
  trap 'bash "$here/scripts/pg-cluster.sh" stop "$data/pg"' EXIT
fi
# The URI of database $1 on the cluster.
db_uri() { echo "$server" | sed -E "s#(postgresql://[^/]*/)[^?]*#\1$1#"; }

label() { # 1000000 -> 1M
  local n=$1
  if [ $((n % 1000000)) -eq 0 ]; then echo "$((n / 1000000))M"; else echo "$((n / 1000))k"; fi
}

# The time one run of the bench prints for `name` ("name: 12.3 ms, ...").
figure() { sed -n "s/^$1: \([0-9.]*\) ms.*/\1/p" | tail -1; }

# run BIN ENGINE SIZE NAME OP ARGS...: best of $runs, recorded in the results.
run() {
  local bin=$1 engine=$2 size=$3 name=$4 op=$5
  shift 5
  local best= t output rss=0 m
  for _ in $(seq "$runs"); do
    output=$(cd "$data" && "$bin" "$op" "$@" 2>&1) || true
    t=$(echo "$output" | figure "$name")
    m=$(echo "$output" | sed -n "s/^$name: .*peak RSS \([0-9.]*\) MB.*/\1/p" | tail -1)
    [ -n "$t" ] || continue
    if awk "BEGIN{exit !(${m:-0} > $rss)}"; then rss=$m; fi
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$engine" "$size" "${best:-NA}" \
    "$([ "$bin" = "$bench" ] && echo new || echo old)" "$rss" >>"$results"
  echo "  $name ($engine, $(label "$size")): ${best:-failed} ms" >&2
}

# Making the ledgers (timed once each).
[ "$report_only" -eq 1 ] && sizes_made="" || sizes_made=$sizes
for size in $sizes_made; do
  file=$data/ledger-$(label "$size").mdb
  dbname=scale_$(label "$size" | tr 'M' 'm')
  if [[ " $engines " == *" file "* ]] && { [ "$reuse" -eq 0 ] || [ ! -f "$file" ]; }; then
    t=$(cd "$data" && nice "$bench" generate --customers 10000 --movements "$size" --seed 1 \
      "$file" 2>&1 | figure generate)
    printf 'generate\tfile\t%s\t%s\tnew\n' "$size" "${t:-NA}" >>"$made"
    echo "  generate (file, $(label "$size")): ${t:-failed} ms" >&2
  fi
  exists=$(psql -qtA "$server" -c "SELECT 1 FROM pg_database WHERE datname = '$dbname'")
  if [[ " $engines " == *" server "* ]] && { [ "$reuse" -eq 0 ] || [ -z "$exists" ]; }; then
    psql -q "$server" -c "DROP DATABASE IF EXISTS $dbname" -c "CREATE DATABASE $dbname" >/dev/null
    t=$(cd "$data" && nice "$bench" generate --customers 10000 --movements "$size" --seed 1 \
      "$(db_uri "$dbname")" 2>&1 | figure generate)
    printf 'generate\tserver\t%s\t%s\tnew\n' "$size" "${t:-NA}" >>"$made"
    echo "  generate (server, $(label "$size")): ${t:-failed} ms" >&2
  fi
done

[ "$generate_only" -eq 1 ] && exit 0
# With --reuse the figures of an earlier run stay (a later one of the same
# operation and ledger takes their place in the document).
if [ "$report_only" -eq 0 ]; then
  if [ "$reuse" -eq 1 ] && [ -f "$results" ]; then cat "$made" >>"$results"; else cp "$made" "$results"; fi
fi

# plain ENGINE SIZE NAME COMMAND...: the wall time of a command of the
# engine's own client (sqlite3, psql), best of $runs, recorded as NAME.
plain() {
  local engine=$1 size=$2 name=$3
  shift 3
  local best= t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    (cd "$data" && "$@" >/dev/null 2>&1) || continue
    t1=$(date +%s%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$engine" "$size" "${best:-NA}" plain 0 >>"$results"
  echo "  $name ($engine, $(label "$size")): ${best:-failed} ms" >&2
}

# The plainest SQL of each engine for the work of the heavy operations, to
# measure them against: the export's rows in the export's order written by the
# engine's client, and the balance column set by one correlated UPDATE.
measure_plain() { # ENGINE SIZE LEDGER
  local engine=$1 size=$2 ledger=$3
  local balance='coalesce((SELECT sum(TokenPlus - TokenMinus) FROM History h WHERE h.RifCliente = Customers.Codice), 0)'
  if [ "$engine" = file ]; then
    plain "$engine" "$size" export-plain sqlite3 "$ledger" \
      ".once $data/export-plain.txt" \
      "SELECT RifCliente, Data, Descrizione, TokenMinus, TokenPlus FROM History ORDER BY RifCliente, Data, Indice"
    plain "$engine" "$size" refresh-balances-plain sqlite3 "$ledger" \
      "UPDATE Customers SET RiepilogoGettoni = $balance"
  else
    local order='(lower(CAST("RifCliente" AS TEXT) COLLATE "und-x-icu") COLLATE "C"), "Data", "Indice"'
    plain "$engine" "$size" export-plain psql -qX "$ledger" -c \
      "\\copy (SELECT \"RifCliente\", \"Data\", \"Descrizione\", \"TokenMinus\", \"TokenPlus\" FROM \"History\" ORDER BY $order) TO '$data/export-plain.txt'"
    plain "$engine" "$size" refresh-balances-plain psql -qX "$ledger" -c \
      "UPDATE \"Customers\" SET \"RiepilogoGettoni\" = coalesce((SELECT sum(\"TokenPlus\" - \"TokenMinus\") FROM \"History\" h WHERE h.\"RifCliente\" = \"Customers\".\"Codice\"), 0)"
  fi
  rm -f "$data/export-plain.txt"
}

# Every operation on every ledger, the sizes side by side.
measure() { # BIN ENGINE SIZE LEDGER
  local bin=$1 engine=$2 size=$3 ledger=$4 code
  if [ "$engine" = file ]; then
    code=$(sqlite3 "$ledger" "SELECT Codice FROM Customers WHERE Indice = 101")
  else
    code=$(psql -qtA "$ledger" -c 'SELECT "Codice" FROM "Customers" WHERE "Indice" = 101')
  fi
  local r=(--reports "$reports")
  run "$bin" "$engine" "$size" startup startup "$ledger"
  run "$bin" "$engine" "$size" open-connection open-connection "$ledger" --runs 1
  run "$bin" "$engine" "$size" archive-open archive-open "$ledger"
  run "$bin" "$engine" "$size" archive-last archive-last "$ledger"
  run "$bin" "$engine" "$size" archive-search archive-search "$ledger"
  run "$bin" "$engine" "$size" balance balance "$ledger"
  run "$bin" "$engine" "$size" lookup lookup "$ledger"
  run "$bin" "$engine" "$size" calldesk-save calldesk "$ledger"
  run "$bin" "$engine" "$size" statement-first-page statement "$ledger" --code "$code" "${r[@]}"
  run "$bin" "$engine" "$size" movement-list-first-page movement-list-first-page "$ledger" "${r[@]}"
  run "$bin" "$engine" "$size" movement-list-count movement-list-first-page "$ledger" "${r[@]}"
  run "$bin" "$engine" "$size" refresh-balances refresh-balances "$ledger" --runs 1
  run "$bin" "$engine" "$size" period-totals period-totals "$ledger"
  run "$bin" "$engine" "$size" export export "$ledger" "$data/export.txt"
  if [ "$bin" = "$bench" ]; then measure_plain "$engine" "$size" "$ledger"; fi
  run "$bin" "$engine" "$size" movement-list-pdf-100k movement-list-pdf-100k "$ledger" \
    "${r[@]}" --out "$data/list.pdf"
}
ledger() { # ENGINE SIZE
  if [ "$1" = file ]; then echo "$data/ledger-$(label "$2").mdb"; else
    db_uri "scale_$(label "$2" | tr 'M' 'm')"; fi
}
for size in $sizes_made; do
  for engine in $engines; do
    measure "$bench" "$engine" "$size" "$(ledger "$engine" "$size")"
    if [ -n "$old" ] && [ "$size" = "$(echo "$sizes" | cut -d' ' -f1)" ]; then
      measure "$old" "$engine" "$size" "$(ledger "$engine" "$size")"
    fi
  done
done

# The document.
small=$(echo "$sizes" | cut -d' ' -f1)
large=$(echo "$sizes" | awk '{print $NF}')
chart=$(dirname "$out")/performance.png
goal() { # OPERATION ENGINE
  case "$1:$2" in
  generate:file) echo "10M in under 5 min" ;;
  generate:server) echo "10M in under 10 min" ;;
  movement-list-first-page:file) echo "≤ 150 ms at 1M, ≤ 1.2×" ;;
  movement-list-first-page:server) echo "≤ 300 ms at 1M, ≤ 1.2×" ;;
  movement-list-count | refresh-balances* | period-totals* | export* | movement-list-pdf*) echo "≤ 10.5× (linear)" ;;
  movement-list-count:*) echo "≤ 10.5× (linear)" ;;
  *) echo "≤ 1.5×" ;;
  esac
}
{
  echo "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->"
  echo "# Performance: 1,000,000 and 10,000,000 movements"
  echo
  echo "Written by \`bench/scale.sh\` on $started. Every figure is the best of $runs runs of"
  echo "\`corvan-bench\` in milliseconds (the making of a ledger: one run); the two sizes were"
  echo "measured in the same run, one after the other. The ledgers have 10,000 customers."
  echo
  echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores,"
  echo "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo) of memory,"
  echo "$(. /etc/os-release && echo "$PRETTY_NAME"), SQLite $(sqlite3 --version | cut -d' ' -f1),"
  echo "$(psql -qtA "$server" -c 'SHOW server_version' | cut -d' ' -f1) (PostgreSQL, local socket)."
  echo "Load average (1, 5, 15 min) when each measuring run started: $load_before. The machine"
  echo "is shared: figures taken under load are slower than on a quiet machine, both sizes alike."
  echo
  echo "| Operation | Ledger | $(label "$small") | $(label "$large") | Ratio | Goal |"
  echo "|---|---|---:|---:|---:|---|"
  awk -F'\t' '$5 == "new" {print $1 "\t" $2}' "$results" | awk '!seen[$0]++' |
    while IFS=$'\t' read -r op engine; do
      a=$(awk -F'\t' -v o="$op" -v e="$engine" -v s="$small" \
        '$1 == o && $2 == e && $3 == s && $5 == "new" {print $4}' "$results" | tail -1)
      b=$(awk -F'\t' -v o="$op" -v e="$engine" -v s="$large" \
        '$1 == o && $2 == e && $3 == s && $5 == "new" {print $4}' "$results" | tail -1)
      ratio=$(awk -v a="${a:-NA}" -v b="${b:-NA}" \
        'BEGIN { if (a + 0 > 0 && b != "NA") printf "%.2f×", b / a; else print "–" }')
      echo "| $op | $engine | ${a:-–} | ${b:-–} | $ratio | $(goal "$op" "$engine") |"
    done
  echo
  if awk -F'\t' '$5 == "plain" {found = 1} END {exit !found}' "$results"; then
    echo "Against the plainest SQL of the same engine, the same work done by the engine's own"
    echo "client (\`sqlite3\`, \`psql\`): the export's rows in its order written to a file"
    echo "(\`.once\`, \`\\copy\`), the balance column set by one correlated UPDATE:"
    echo
    echo "| Operation | Ledger | Size | corvan-bench | plain SQL | Ratio | Goal |"
    echo "|---|---|---|---:|---:|---:|---|"
    for op in export refresh-balances; do
      for engine in file server; do
        for size in $small $large; do
          a=$(awk -F'\t' -v o="$op" -v e="$engine" -v s="$size" \
            '$1 == o && $2 == e && $3 == s && $5 == "new" {print $4}' "$results" | tail -1)
          b=$(awk -F'\t' -v o="$op-plain" -v e="$engine" -v s="$size" \
            '$1 == o && $2 == e && $3 == s && $5 == "plain" {print $4}' "$results" | tail -1)
          [ -n "$a$b" ] || continue
          ratio=$(awk -v a="${a:-NA}" -v b="${b:-NA}" \
            'BEGIN { if (b + 0 > 0 && a != "NA") printf "%.2f×", a / b; else print "–" }')
          case "$op:$engine" in
          export:file) g="≤ 0.25×" ;;
          export:server) g="≤ 0.5×" ;;
          *) g="≤ 1.0×" ;;
          esac
          echo "| $op | $engine | $(label "$size") | ${a:-–} | ${b:-–} | $ratio | $g |"
        done
      done
    done
    echo
  fi
  echo "Peak memory (resident) of the export, the highest of its runs:"
  awk -F'\t' '$1 == "export" && $5 == "new" {mb[$2 " " $3] = $6; if (!(($2 " " $3) in seen)) order[n++] = $2 " " $3; seen[$2 " " $3] = 1}
    END {for (i = 0; i < n; i++) printf "%s movements: %s MB; ", order[i], mb[order[i]]}' "$results"
  echo
  echo
  echo "![Each operation's time against the ledger's size](performance.png)"
  echo
  if [ -n "$old" ]; then
    echo "The same operations at $(label "$small") with the build before this change, measured"
    echo "in the same run:"
    echo
    echo "| Operation | Ledger | before | now |"
    echo "|---|---|---:|---:|"
    awk -F'\t' -v s="$small" '$5 == "old" && $3 == s && $4 != "NA" {print $1 "\t" $2 "\t" $4}' "$results" |
      while IFS=$'\t' read -r op engine before; do
        now=$(awk -F'\t' -v o="$op" -v e="$engine" -v s="$small" \
          '$1 == o && $2 == e && $3 == s && $5 == "new" {print $4}' "$results" | tail -1)
        echo "| $op | $engine | $before | ${now:-–} |"
      done
    echo
  fi
} >"$out"

# The chart: one line per operation, the file ledgers and the server ledgers
# side by side, both axes logarithmic.
plot=$data/performance.dat
awk -F'\t' '$5 == "new" && $4 != "NA" {print $1 "\t" $2 "\t" $3 / 1e6 "\t" $4}' "$results" |
  sort -k1,1 -k2,2 -k3,3n >"$plot"
xmin=$(awk -v s="$small" 'BEGIN{print s / 1e6 * 0.7}')
xmax=$(awk -v s="$large" 'BEGIN{print s / 1e6 * 1.4}')
{
  echo "set terminal pngcairo size 1500,750 font 'DejaVu Sans,9'"
  echo "set output '$chart'"
  echo "set multiplot layout 1,2 title 'corvan-bench: time against the ledger size (best of $runs)'"
  echo "set logscale xy"
  echo "set xlabel 'movements (millions)'"
  echo "set ylabel 'milliseconds'"
  echo "set xtics ($(for s in $sizes; do printf "'%s' %s," "$(label "$s")" "$(awk -v s="$s" 'BEGIN{print s/1e6}')"; done | sed 's/,$//'))"
  echo "set xrange [$xmin:$xmax]"
  echo "set key outside right font ',8'"
  echo "set grid"
  for engine in file server; do
    echo "set title '$engine ledgers'"
    printf 'plot '
    sep=
    n=0
    for op in $(awk -F'\t' -v e="$engine" '$2 == e {print $1}' "$plot" | awk '!seen[$0]++'); do
      n=$((n + 1))
      printf "%s'%s' using 3:((strcol(1) eq '%s' && strcol(2) eq '%s') ? \$4 : 1/0) with linespoints lw 2 dt %d title '%s'" \
        "$sep" "$plot" "$op" "$engine" $(((n - 1) / 8 + 1)) "$op"
      sep=', '
    done
    echo
  done
  echo "unset multiplot"
} >"$data/performance.gp"
gnuplot "$data/performance.gp"
echo "wrote $out and $chart" >&2
