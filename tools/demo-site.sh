#!/usr/bin/env bash
# ./run demo-site calls this with the build folder. Two stations push into one
# site database: a throwaway PostgreSQL 15 cluster in a temporary folder
# (Unix socket only; as root the server runs as the postgres user), the schema
# made with `qvx db init`, a login of role qvx_station per station and one of
# qvx_viewer for the site view (passwords in a pgpass file, PGPASSFILE). Each
# station is a program folder (demo-site/hall-1, demo-site/hall-2) with a
# simulated logger on TCP; `qvx download` fetches its month and pushes after
# its run, `qvx monitor --passes 1` stores its live values. With a screen,
# QVX_202 opens with the site view; without one, the site report of the first
# channel is printed beside the file report of the same month. The
# simulators and the server stop at the end.
set -euo pipefail
build="${1:?usage: tools/demo-site.sh BUILD_DIR}"
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$top/demo-site"
qvx="$build/cli/qvx"
sim="$build/tools/qvx-sim"
pgbin=/usr/lib/postgresql/15/bin

rm -rf "$out"
mkdir -p "$out"
pgdir="$(mktemp -d /tmp/qvx-demo-site-XXXXXX)"
as_pg=()
if [ "$(id -u)" = 0 ]; then
    chown postgres: "$pgdir"
    as_pg=(runuser -u postgres --)
fi

# shellcheck source=tools/demo-sims.sh
. "$top/tools/demo-sims.sh"
server=0
stop_all() {
    stop_sims
    if [ "$server" = 1 ]; then
        "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$pgdir"
}
trap stop_all EXIT

echo "site database: a throwaway PostgreSQL 15 cluster in $pgdir"
"${as_pg[@]}" "$pgbin/initdb" -D "$pgdir/data" -U postgres -A trust -N -E UTF8 --locale=C >/dev/null
printf 'local all postgres trust\nlocal all all scram-sha-256\n' | "${as_pg[@]}" tee "$pgdir/data/pg_hba.conf" >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w \
    -o "-k $pgdir -c listen_addresses= -p 5432" start >/dev/null
server=1
psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$pgdir" -p 5432 -U postgres)
"${psql[@]}" -d postgres -c "CREATE DATABASE site"
url() { echo "postgresql:///site?host=$pgdir&port=5432&user=$1"; }
"$qvx" db init --db "$(url postgres)"
"${psql[@]}" -d site <<'SQL'
CREATE ROLE hall1 LOGIN PASSWORD 'demo-hall1' IN ROLE qvx_station;
CREATE ROLE hall2 LOGIN PASSWORD 'demo-hall2' IN ROLE qvx_station;
CREATE ROLE inspector LOGIN PASSWORD 'demo-inspector' IN ROLE qvx_viewer;
SQL
export PGPASSFILE="$out/pgpass"
printf '*:*:*:hall1:demo-hall1\n*:*:*:hall2:demo-hall2\n*:*:*:inspector:demo-inspector\n' > "$PGPASSFILE"
chmod 600 "$PGPASSFILE"

read -r y m d < <("$qvx" shamsi "$(date -d '30 days ago' +%F)")
station() { # number address id device-name channel-names...
    local n="$1" address="$2" id="$3" name="$4"; shift 4
    local root="$out/hall-$n" types="" line="" k=0
    mkdir -p "$root"
    for _ in "$@"; do types+="T"; done
    start_sim "$root/sim.log" --tcp "$address" --id "$id" --name "$name" --types "$types" --days 45
    line="$name,$address"
    for c in "$@"; do line+=",$c"; done
    for ((k = $#; k < 4; k++)); do line+=","; done
    printf '%s\r\n' "timeout = 500,300,1000" "trycnt = 3" "refresh = 20" "online = 0" \
        "Comment0 = Demo site, hall $n" "database = $(url "hall$n")" "station = Hall $n" \
        "device  =$line,$id,T,LAN," > "$root/DeviceStatus.txt"
    {
        printf '%s\r\n' "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute"
        for ((k = 0; k < $#; k++)); do printf '%s,T,%s,0,%s,%s,%s,1,1,\r\n' "$id" "$k" "$y" "$m" "$d"; done
    } > "$root/Last_refresh.txt"
}
station 1 127.23.1.1 a "Cold store" Air Door
station 2 127.23.1.2 b "Hall" Temp Hum Wall

for n in 1 2; do
    echo "station Hall $n: qvx download (pushes after its run), then one monitor pass (live values)"
    "$qvx" download --root "$out/hall-$n" || echo "qvx download of hall $n ended with $?"
    "$qvx" monitor --root "$out/hall-$n" --passes 1 >/dev/null || true
done
"${psql[@]}" -d site -c "SELECT station, count(*) AS readings, min(hour), max(hour) FROM qvx.readings GROUP BY station ORDER BY station"
"${psql[@]}" -d site -c "SELECT station, device, channel, name, value, at FROM qvx.live_values ORDER BY 1, 2, 3"

viewer="$(url inspector)"
rep="$(cd "$out/hall-1" && find . -name 'a1_*.rep' | head -n 1)"
year="$(basename "$(dirname "$rep")")"
echo "the site report of Hall 1, a1, month $m equals the file report (qvx report --db ... --json):"
"$qvx" report --db "$viewer" --station "Hall 1" --device a --channel 1 --month "$m" --year "$year" --json > "$out/site.json"
"$qvx" report "$out/hall-1/${rep#./}" --month "$m" --json > "$out/file.json"
if cmp -s "$out/site.json" "$out/file.json"; then echo "  equal"; else echo "  DIFFERENT"; diff "$out/file.json" "$out/site.json" | head; fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "starting QVX_202 with the site view (viewer login inspector)"
    QVX202_HOME="$out/hall-1" "$build/app/QVX_202" --site "$viewer" || true
else
    echo "no display: the site report as JSON"
    head -n 20 "$out/site.json"
fi
